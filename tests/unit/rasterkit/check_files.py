#!/usr/bin/env python3
"""Checks the files that a toolkit test wrote (FileCases.cpp) with the readers
of the build machine: every page decoded by PIL and, where ffmpeg reads the
format, by ffmpeg too, compared with the pixels the test expects; the depth
and coding the header declares; kept palettes; GIF delays and looping marks.

Usage: check_files.py DIRECTORY  (holding manifest.jsonl)"""
import io
import json
import os
import struct
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import image_readers  # noqa: E402

LOSSY_MEAN_ERROR = 4.0  # per channel, 0-255, for default and better qualities

BMP_FORMATS = {6, 14, 74, 84}
TIFF_FORMATS = {3, 17, 87}
TGA_FORMATS = {4, 262}
JPEG_FORMATS = {10, 21, 23}
PNM_MAGIC = {102: b"P1", 103: b"P4", 104: b"P2", 105: b"P5", 106: b"P3", 107: b"P6"}

directory = sys.argv[1]
failures = []


def fail(entry, text):
    failures.append(f"{entry['file']}: {text}")


def read(name):
    with open(os.path.join(directory, name), "rb") as f:
        return f.read()


def mean_error(a, b):
    return sum(abs(x - y) for x, y in zip(a, b)) / max(1, len(a))


def compare(entry, page_number, reader, got, expected):
    """Whether the decoded RGB bytes match; reports the first difference."""
    where = f"page {page_number} by {reader}"
    if len(got) != len(expected):
        fail(entry, f"{where}: {len(got)} bytes of RGB, expected {len(expected)}")
        return False
    mode = entry["compare"]
    if mode == "order":
        return True  # judged with its sequence by check_quality_order
    if mode == "lossy":
        error = mean_error(got, expected)
        if error > LOSSY_MEAN_ERROR:
            fail(entry, f"{where}: mean error {error:.2f} over {LOSSY_MEAN_ERROR}")
            return False
        return True
    mask = 0xF8 if mode == "rgb555" else 0xFF
    for i, (g, e) in enumerate(zip(got, expected)):
        if g & mask != e & mask:
            width = entry["pages"][page_number - 1]["width"]
            pixel = i // 3
            fail(entry, f"{where}: pixel ({pixel % width}, {pixel // width}) channel {i % 3} is {g}, expected {e}")
            return False
    return True


# ---------------------------------------------------------------- decoders

def icon_images(data):
    """Each image of an icon or cursor file as a file of its own, so that
    PIL decodes them in file order (it sorts the images of a file by size)."""
    kind, count = struct.unpack_from("<HH", data, 2)
    images = []
    for i in range(count):
        entry = bytearray(data[6 + 16 * i:22 + 16 * i])
        size, offset = struct.unpack_from("<II", entry, 8)
        struct.pack_into("<I", entry, 12, 22)
        images.append(struct.pack("<HHH", 0, kind, 1) + bytes(entry) + data[offset:offset + size])
    return images


def pil_pages(entry, data):
    """(RGB bytes, alpha bytes or None) of every page."""
    if entry["format"] in (91, 92):
        sources = [Image.open(io.BytesIO(image)) for image in icon_images(data)]
        return [(im.convert("RGB").tobytes(), im.convert("RGBA").tobytes()[3::4]) for im in sources]
    pages = []
    for number in range(image_readers.page_count(data)):
        im = image_readers.pil_page(data, number)
        alpha = im.convert("RGBA").tobytes()[3::4] if "A" in im.mode else None
        pages.append((im.convert("RGB").tobytes(), alpha))
    return pages


def ffmpeg_frames(entry, path):
    """Every frame ffmpeg decodes, or None where ffmpeg has no reader: it
    takes no plain (ASCII) Netpbm files and no cursors. Of a TIFF file it
    reads the first page only; each image of an icon is a stream of its own."""
    if entry["format"] in (92, 102, 104, 106):
        return None
    streams = len(entry["pages"]) if entry["format"] == 91 else 1
    frames = []
    for stream, page in enumerate(entry["pages"][:streams]):
        got, complaint = image_readers.ffmpeg_rgb_frames(path, page["width"] * page["height"] * 3, stream)
        if got is None:
            fail(entry, f"ffmpeg cannot decode it: {complaint}")
            return []
        frames += got
    return frames


# ------------------------------------------------------- the header's claims

def jpeg_depth(data):
    at = 2
    while at + 4 <= len(data):
        marker, length = data[at + 1], struct.unpack_from(">H", data, at + 2)[0]
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            return data[at + 4] * data[at + 9]
        at += 2 + length
    return None


def jpeg_sampling(data):
    """The sampling factors of each component, as in "22 11 11"."""
    at = 2
    while at + 4 <= len(data):
        marker, length = data[at + 1], struct.unpack_from(">H", data, at + 2)[0]
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            count = data[at + 9]
            return " ".join(f"{data[at + 11 + 3 * i]:02x}" for i in range(count))
        at += 2 + length
    return None


def check_header(entry, data):
    """The file is of the format the id names, at the depth asked."""
    fmt, bits = entry["format"], entry["bits"]
    if fmt in BMP_FORMATS:
        header = struct.unpack_from("<I", data, 14)[0]
        wanted = {14: 12, 74: 64}.get(fmt, 40)
        depth = struct.unpack_from("<H", data, 24 if header == 12 else 28)[0]
        compression = 0 if header == 12 else struct.unpack_from("<I", data, 30)[0]
        wanted_compression = {4: 2, 8: 1}[bits] if fmt == 84 else 0
        claims = (data[:2], header, depth, compression)
        expected = (b"BM", wanted, bits, wanted_compression)
    elif fmt in (91, 92):
        offset = struct.unpack_from("<I", data, 18)[0]
        claims = (struct.unpack_from("<HH", data, 0), struct.unpack_from("<IH", data, offset)[0],
                  struct.unpack_from("<H", data, offset + 14)[0])
        expected = ((0, 1 if fmt == 91 else 2), 40, bits)
    elif fmt == 75:
        depth, kind = data[24], data[25]
        claims = (data[1:4], depth * {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[kind], kind == 3)
        expected = (b"PNG", bits, bits <= 8)
    elif fmt in JPEG_FORMATS:
        claims, expected = (data[:2], jpeg_depth(data)), (b"\xff\xd8", bits)
    elif fmt in TIFF_FORMATS:
        tags = image_readers.pil_page(data, 0).tag_v2
        claims = (sum(tags[258]) if isinstance(tags[258], tuple) else tags[258], tags[259])
        expected = (bits, {3: 1, 17: 5, 87: 32773}[fmt])
    elif fmt == 2:
        claims = (data[:6], (data[10] & 7) + 1)
        expected = (b"GIF89a", bits)
    elif fmt in TGA_FORMATS:
        claims = (data[2] & 8, data[16], data[-18:])
        expected = (8 if fmt == 262 else 0, bits, b"TRUEVISION-XFILE.\0")
    else:
        claims, expected = data[:2], PNM_MAGIC[fmt]
    if claims != expected:
        fail(entry, f"header says {claims}, expected {expected}")


def tiff_lzw_strip(code, expected_size):
    """Decodes one LZW strip as strictly as the code allows: it starts with
    a clear code, widens one code early, and ends with the end code at the
    width then in force. Answers a complaint, or None."""
    position, width, table, previous, out = 0, 9, None, None, bytearray()

    def next_code():
        nonlocal position
        if position + width > len(code) * 8:
            return None
        value = int.from_bytes(code[position // 8:position // 8 + 3].ljust(3, b"\0"), "big")
        value = (value >> (24 - position % 8 - width)) & ((1 << width) - 1)
        position += width
        return value

    while True:
        value = next_code()
        if value is None:
            return "the code runs out before its end code"
        if value == 256:
            table, previous, width = [bytes([i]) for i in range(256)] + [b"", b""], None, 9
            continue
        if table is None:
            return "the code does not start with a clear code"
        if value == 257:
            break
        if value < len(table):
            string = table[value]
        elif value == len(table) and previous is not None:
            string = previous + previous[:1]
        else:
            return f"code {value} is not in the table"
        out += string
        if previous is not None:
            table.append(previous + string[:1])
        previous = string
        if len(table) + 1 >= (1 << width) and width < 12:
            width += 1
    if len(out) != expected_size:
        return f"{len(out)} bytes decoded, expected {expected_size}"
    if len(code) * 8 - position >= 8:
        return "bytes after the end code"
    return None


def check_tiff_lzw(entry, data):
    pages = getattr(Image.open(io.BytesIO(data)), "n_frames", 1)
    for number in range(pages):
        tags = image_readers.pil_page(data, number).tag_v2
        if tags.get(259) != 5:
            continue
        width, height, rows = tags[256], tags[257], tags.get(278, tags[257])
        bits = sum(tags[258]) if isinstance(tags[258], tuple) else tags[258]
        row_bytes = (width * bits + 7) // 8
        for strip, (offset, count) in enumerate(zip(tags[273], tags[279])):
            size = row_bytes * min(rows, height - strip * rows)
            complaint = tiff_lzw_strip(data[offset:offset + count], size)
            if complaint:
                fail(entry, f"page {number + 1} strip {strip}: {complaint}")
                return


def check_palette(entry, data):
    palette, indexes = read(entry["palette"]), read(entry["indexes"])
    first = image_readers.pil_page(data, 0)
    if first.mode != "P":
        fail(entry, f"a kept palette, but PIL reads mode {first.mode}")
        return
    stored = bytes(first.getpalette()[:len(palette)])
    if stored != palette:
        fail(entry, "the picture's own palette is not the file's")
    elif first.tobytes() != indexes:
        fail(entry, "the picture's own indexes are not the file's")


def gif_marks(entry, data):
    has_mark = b"NETSCAPE2.0" in data
    if has_mark != bool(entry["loop"]):
        fail(entry, f"looping mark {'present' if has_mark else 'absent'}, expected the other")
    im = Image.open(io.BytesIO(data))
    if ("loop" in im.info) != bool(entry["loop"]):
        fail(entry, "PIL disagrees about the looping mark")
    for number, page in enumerate(entry["pages"], 1):
        if page["delay"] >= 0 and number <= getattr(im, "n_frames", 1):
            im.seek(number - 1)
            if im.info.get("duration") != page["delay"]:
                fail(entry, f"page {number} shows {im.info.get('duration')} ms, expected {page['delay']}")


# -------------------------------------------------------------------- checks

def check(entry):
    path = os.path.join(directory, entry["file"])
    data = read(entry["file"])
    expected = [read(page["expect"]) for page in entry["pages"]]
    try:
        pages = pil_pages(entry, data)
    except Exception as error:  # any failure of the reader is a finding
        fail(entry, f"PIL cannot decode it: {error}")
        return
    if len(pages) != len(expected):
        fail(entry, f"{len(pages)} pages, expected {len(expected)}")
    for number, ((rgb, alpha), wanted) in enumerate(zip(pages, expected), 1):
        compare(entry, number, "PIL", rgb, wanted)
        if entry["opaque"] and (alpha is None or alpha != b"\xff" * len(alpha)):
            fail(entry, f"page {number}: not an opaque alpha channel")
    frames = ffmpeg_frames(entry, path)
    if frames is not None:
        if entry["format"] in TIFF_FORMATS:
            expected = expected[:1]
        if len(frames) != len(expected):
            fail(entry, f"ffmpeg decodes {len(frames)} frames, expected {len(expected)}")
        for number, (got, wanted) in enumerate(zip(frames, expected), 1):
            compare(entry, number, "ffmpeg", got, wanted)
    if entry["bits"]:
        check_header(entry, data)
    if entry["palette"]:
        check_palette(entry, data)
    if entry["format"] in TIFF_FORMATS:
        check_tiff_lzw(entry, data)
    if entry["loop"] >= 0:
        gif_marks(entry, data)
    if entry.get("sampling") and jpeg_sampling(data) != entry["sampling"]:
        fail(entry, f"sampling {jpeg_sampling(data)}, expected {entry['sampling']}")


def check_quality_order(entries):
    """Quality factors from best to smallest: files shrink, errors grow."""
    order = sorted((int(e["file"].split("_order_q")[1].split(".")[0]), e) for e in entries if "_order_q" in e["file"])
    if not order:
        return
    results = []
    for q, e in order:
        im = Image.open(os.path.join(directory, e["file"])).convert("RGB")
        results.append((q, os.path.getsize(os.path.join(directory, e["file"])),
                        mean_error(im.tobytes(), read(e["pages"][0]["expect"]))))
    for (q1, size1, error1), (q2, size2, error2) in zip(results, results[1:]):
        if not (size1 > size2 and error1 <= error2):
            failures.append(f"quality {q1} gives {size1} bytes with error {error1:.2f}, "
                            f"quality {q2} {size2} bytes with error {error2:.2f}")


def main():
    with open(os.path.join(directory, "manifest.jsonl")) as f:
        entries = [json.loads(line) for line in f if line.strip()]
    if not entries:
        failures.append("the manifest lists no files")
    for entry in entries:
        check(entry)
    check_quality_order(entries)
    for line in failures:
        print("FAIL", line)
    print(f"{len(entries)} files, {len(failures)} failures")
    return 1 if failures else 0


sys.exit(main())
