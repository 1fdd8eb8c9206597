#!/usr/bin/env python3
"""Frame sizes as ffmpeg lays them out, for the Wine tests to compare with.

Writes one line per pixel format and size: "name width height bytes". For
the formats that are DIBs on Windows (RGB and grey) the bytes are the pixel
array of the BMP that ffmpeg's encoder writes, whose rows are padded to
four bytes; for the others, one raw video frame.
"""
import concurrent.futures
import os
import struct
import subprocess
import sys

DIB_SIZES = [(640, 480), (641, 481), (33, 16), (1, 1), (1279, 719)]
PLANAR_SIZES = [(640, 480), (352, 288), (1280, 720), (720, 576)]

# (name, how ffmpeg writes it, sizes)
FORMATS = [
    ("bgr24", "bmp", DIB_SIZES),
    ("rgb555le", "bmp", DIB_SIZES),
    ("rgb565le", "bmp", DIB_SIZES),
    ("gray", "bmp", DIB_SIZES),
    # 32-bit rows are DWORD-aligned as they are.
    ("bgr0", "raw", DIB_SIZES),
    ("yuyv422", "raw", PLANAR_SIZES),
    ("uyvy422", "raw", PLANAR_SIZES),
    ("yuv420p", "raw", PLANAR_SIZES),
    ("nv12", "raw", PLANAR_SIZES),
    ("yuv410p", "raw", PLANAR_SIZES),
    ("p010le", "raw", PLANAR_SIZES),
]


def frame_bytes(name, kind, width, height):
    output = ["-c:v", "bmp", "-f", "image2pipe"] if kind == "bmp" else ["-f", "rawvideo"]
    # A grey frame of exactly this size (lavfi sources round odd sizes).
    command = ["ffmpeg", "-nostdin", "-v", "error", "-f", "rawvideo", "-pix_fmt", "gray", "-s", f"{width}x{height}",
               "-i", "/dev/zero", "-frames:v", "1", "-pix_fmt", name, *output, "-"]
    data = subprocess.run(command, check=True, capture_output=True).stdout
    if kind == "raw":
        return len(data)
    if data[:2] != b"BM":
        raise RuntimeError(f"{name} {width}x{height}: not a BMP")
    file_size, pixels_at = struct.unpack_from("<I", data, 2)[0], struct.unpack_from("<I", data, 10)[0]
    if file_size != len(data):
        raise RuntimeError(f"{name} {width}x{height}: BMP of {len(data)} bytes says {file_size}")
    return len(data) - pixels_at


def main():
    out = sys.argv[1]
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    jobs = [(name, kind, w, h) for name, kind, sizes in FORMATS for w, h in sizes]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        sizes = list(pool.map(lambda job: frame_bytes(*job), jobs))
    with open(out + ".part", "w") as table:
        for (name, _, w, h), size in zip(jobs, sizes):
            table.write(f"{name} {w} {h} {size}\n")
    os.replace(out + ".part", out)


if __name__ == "__main__":
    main()
