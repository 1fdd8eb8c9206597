#!/usr/bin/env python3
"""Image files written by other programs (PIL, ffmpeg, and a big-endian TIFF
put together here), for the toolkit tests that describe or change files of
any origin. The pixels of the multi-page files' pages go beside them as raw
RGB (NAME_pN.rgb, rows top-down)."""
import os
import shutil
import struct
import subprocess
import sys

from PIL import Image

out = sys.argv[1]
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)


def path(name):
    return os.path.join(out, name)


def picture(width, height, shift):
    """A picture that differs from the pictures of other shifts at every
    pixel, so that no writer stores a page as a difference."""
    im = Image.new("RGB", (width, height))
    im.putdata([((x * 11 + shift * 80) % 256, (y * 23 + shift * 50) % 256, (x * y + shift * 120) % 256)
                for y in range(height) for x in range(width)])
    return im


def dump_pages(name, stem):
    im = Image.open(path(name))
    for i in range(im.n_frames):
        im.seek(i)
        with open(path(f"{stem}_p{i + 1}.rgb"), "wb") as f:
            f.write(im.convert("RGB").tobytes())


# Multi-page TIFF of PIL (libtiff), LZW, little-endian.
pages = [picture(20, 10, k) for k in range(3)]
pages[0].save(path("pil3.tif"), save_all=True, append_images=pages[1:], compression="tiff_lzw")
dump_pages("pil3.tif", "pil3_tif")


def big_endian_tiff(name, pages):
    """Uncompressed RGB pages, big-endian, sizes as SHORT values."""
    data = bytearray(b"MM\0*\0\0\0\0")
    link = 4
    for im in pages:
        width, height = im.size
        strip = len(data)
        data += im.tobytes()
        if len(data) % 2:
            data += b"\0"
        bits = len(data)
        data += struct.pack(">3H", 8, 8, 8)
        ifd = len(data)
        entries = [(256, 3, 1, width << 16), (257, 3, 1, height << 16), (258, 3, 3, bits),
                   (259, 3, 1, 1 << 16), (262, 3, 1, 2 << 16), (273, 4, 1, strip),
                   (277, 3, 1, 3 << 16), (278, 3, 1, height << 16), (279, 4, 1, width * height * 3)]
        data += struct.pack(">H", len(entries))
        for tag, kind, count, value in entries:
            data += struct.pack(">HHII", tag, kind, count, value)
        struct.pack_into(">I", data, link, ifd)
        link = len(data)
        data += b"\0\0\0\0"
    with open(path(name), "wb") as f:
        f.write(data)


big_endian_tiff("be3.tif", [picture(20, 10, k + 3) for k in range(3)])
dump_pages("be3.tif", "be3_tif")

# Animated GIF of ffmpeg (looping), every frame whole.
subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=48x32:rate=5", "-frames:v", "3",
                "-gifflags", "-offsetting-transdiff", "-loop", "0", path("ffmpeg3.gif")], check=True)
dump_pages("ffmpeg3.gif", "ffmpeg3_gif")

# Animated GIF of PIL, not looping (no NETSCAPE2.0 extension).
frames = [picture(48, 32, k + 6).quantize(64) for k in range(3)]
frames[0].save(path("pil3.gif"), save_all=True, append_images=frames[1:], duration=60, optimize=False)
dump_pages("pil3.gif", "pil3_gif")

# The same with a looping mark that carries a second sub-block (buffering),
# longer than the plain mark.
with open(path("pil3.gif"), "rb") as f:
    data = f.read()
table_end = 13 + 3 * (2 << (data[10] & 7))
mark = b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x05\x02\x00\x10\x00\x00\x00"
with open(path("long_mark.gif"), "wb") as f:
    f.write(data[:table_end] + mark + data[table_end:])
dump_pages("long_mark.gif", "long_mark_gif")

# Single images.
photo = picture(30, 20, 9)
photo.save(path("pil.png"))
photo.quantize(16).save(path("pil4.png"), bits=4)
photo.save(path("pil.bmp"))
photo.quantize(200).save(path("pil8.bmp"))
photo.save(path("pil.jpg"), quality=90)
photo.convert("L").save(path("pil_grey.jpg"))
photo.save(path("pil.tga"))
photo.save(path("pil_rle.tga"), compression="tga_rle")
picture(32, 32, 10).save(path("pil.ico"), sizes=[(16, 16), (32, 32)])
photo.convert("L").save(path("pil.pgm"))
photo.save(path("pil.ppm"))
photo.convert("1").save(path("pil.pbm"))
for name in ("ffmpeg.bmp", "ffmpeg.tga", "ffmpeg.png"):
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", path("pil.png"), "-pix_fmt",
                    "bgr24" if name.endswith(".bmp") else "rgb24", path(name)], check=True)

open(path("empty.bin"), "wb").close()
with open(path("notes.txt"), "w") as f:
    f.write("Not a picture at all.\n")
