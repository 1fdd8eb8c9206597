#!/usr/bin/env python3
"""Checks the files that the frame-road tests (frames_files) wrote, with the
readers of the build machine. Each case directory of the group holds out/
(what the filter wrote), expect/ (pixels a reader must find, copies of the
files that were there before) and manifest.json:

  untouched  names in out/ that must be byte for byte what they were
  listing    the exact set of names out/ must hold (or null)
  images     per file: its format, the comparison, the GIF looping mark
             (-1: not checked) and its pages in order, each the raw RGB
             dump of a frame sent or frame k of a sample video (decoded
             here by ffmpeg), with the GIF delay it must carry (-1: any)

Every page is decoded by PIL; the single-page formats, the first page of a
TIFF file and every frame of a GIF file by ffmpeg too.

Usage: check_frames.py GROUP_DIRECTORY MEDIA_DIRECTORY"""
import io
import json
import os
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import image_readers  # noqa: E402  (found through the path above)

group, media = sys.argv[1], sys.argv[2]
failures = []
videos = {}

MAGIC = {"bmp": [b"BM"], "png": [b"\x89PNG"], "tif": [b"II*\0", b"MM\0*"], "gif": [b"GIF89a", b"GIF87a"]}


def level(i, levels):
    return (i * 255 + (levels - 1) // 2) // (levels - 1)


# The fixed 8-bit palette: a 6x6x6 colour cube and 40 greys between black
# and white.
FIXED8 = [(level(r, 6), level(g, 6), level(b, 6)) for r in range(6) for g in range(6) for b in range(6)]
FIXED8 += [(level(i + 1, 42),) * 3 for i in range(40)]
FIXED8_SET = set(FIXED8)
nearest_cache = {}


def nearest_distance(colour):
    if colour not in nearest_cache:
        nearest_cache[colour] = min(sum((a - b) ** 2 for a, b in zip(colour, entry)) for entry in FIXED8)
    return nearest_cache[colour]


def video_frames(name, size):
    """Every frame of a sample video as RGB bytes, by ffmpeg."""
    if name not in videos:
        videos[name] = image_readers.video_rgb_frames(os.path.join(media, name), size)
    return videos[name]


def compare(where, mode, got, expected, width):
    if len(got) != len(expected):
        return f"{where}: {len(got)} bytes of RGB, expected {len(expected)}"
    pixels = lambda data: [tuple(data[i:i + 3]) for i in range(0, len(data), 3)]
    if mode == "reduce8" and len(set(pixels(expected))) > 256:
        for i, (g, e) in enumerate(zip(pixels(got), pixels(expected))):
            distance = sum((a - b) ** 2 for a, b in zip(g, e))
            if g not in FIXED8_SET or distance != nearest_distance(e):
                return f"{where}: pixel ({i % width}, {i // width}) is {g}, not the nearest fixed colour of {e}"
        return None
    if got != expected:
        for i in range(0, len(got), 3):
            if got[i:i + 3] != expected[i:i + 3]:
                p = i // 3
                return f"{where}: pixel ({p % width}, {p // width}) is {tuple(got[i:i + 3])}, " \
                       f"expected {tuple(expected[i:i + 3])}"
    return None


def check_image(case, out, image):
    label = f"{os.path.basename(case)}: {image['file']}"
    path = os.path.join(out, image["file"])
    if not os.path.isfile(path):
        failures.append(f"{label}: not written")
        return
    with open(path, "rb") as f:
        data = f.read()
    if not any(data.startswith(m) for m in MAGIC[image["format"]]):
        failures.append(f"{label}: not a {image['format']} file (starts {data[:6]!r})")
        return
    try:
        pages = image_readers.pil_rgb_pages(data)
        looping = "loop" in Image.open(io.BytesIO(data)).info
    except Exception as error:  # any failure of the reader is a finding
        failures.append(f"{label}: PIL cannot decode it: {error}")
        return
    wanted = image["pages"]
    if len(pages) != len(wanted):
        failures.append(f"{label}: {len(pages)} pages, expected {len(wanted)}")
    expected = []
    for number, (page, (rgb, size, duration)) in enumerate(zip(wanted, pages), 1):
        width, height = size
        if "video" in page:
            frames = video_frames(page["video"], width * height * 3)
            truth = frames[page["frame"]] if page["frame"] < len(frames) else b""
        else:
            with open(os.path.join(case, page["rgb"]), "rb") as f:
                truth = f.read()
            if (width, height) != (page["width"], page["height"]):
                failures.append(f"{label}: page {number} is {width}x{height}, expected {page['width']}x{page['height']}")
                continue
        expected.append((truth, width))
        problem = compare(f"{label}: page {number} by PIL", image["compare"], rgb, truth, width)
        if problem:
            failures.append(problem)
        if image["format"] == "gif" and page["delay"] >= 0 and duration != page["delay"]:
            failures.append(f"{label}: page {number} shows {duration} ms, expected {page['delay']}")
    if image["loop"] >= 0:
        marked = b"NETSCAPE2.0" in data
        if marked != bool(image["loop"]) or looping != marked:
            failures.append(f"{label}: looping mark {'present' if marked else 'absent'} (PIL: {looping}), "
                            f"expected {'present' if image['loop'] else 'absent'}")
    # The second reader: one frame of a single-page file or of a TIFF file,
    # every frame of a GIF file.
    if expected:
        width = expected[0][1]
        decoded, error = image_readers.ffmpeg_rgb_frames(path, len(expected[0][0]))
        if decoded is None:
            failures.append(f"{label}: ffmpeg cannot decode it: {error}")
            return
        if image["format"] != "gif":
            expected = expected[:1]
        if len(decoded) != len(expected):
            failures.append(f"{label}: ffmpeg decodes {len(decoded)} frames, expected {len(expected)}")
        for number, (got, (truth, width)) in enumerate(zip(decoded, expected), 1):
            problem = compare(f"{label}: page {number} by ffmpeg", image["compare"], got, truth, width)
            if problem:
                failures.append(problem)


def check_case(case):
    with open(os.path.join(case, "manifest.json")) as f:
        manifest = json.load(f)
    out = os.path.join(case, "out")
    label = os.path.basename(case)
    present = sorted(os.listdir(out))
    if manifest["listing"] is not None and present != sorted(manifest["listing"]):
        failures.append(f"{label}: out/ holds {present}, expected {sorted(manifest['listing'])}")
    for name in manifest["untouched"]:
        with open(os.path.join(case, "expect", "existing", name), "rb") as f:
            before = f.read()
        path = os.path.join(out, name)
        if not os.path.isfile(path):
            failures.append(f"{label}: {name} was there before and is gone")
            continue
        with open(path, "rb") as f:
            if f.read() != before:
                failures.append(f"{label}: {name} was there before and has changed")
    for image in manifest["images"]:
        check_image(case, out, image)


def main():
    cases = sorted(os.path.join(group, d) for d in os.listdir(group)
                   if os.path.isfile(os.path.join(group, d, "manifest.json")))
    if not cases:
        failures.append(f"no case directories in {group}")
    images = 0
    for case in cases:
        check_case(case)
        with open(os.path.join(case, "manifest.json")) as f:
            images += len(json.load(f)["images"])
    for line in failures:
        print("FAIL", line)
    print(f"{len(cases)} cases, {images} files, {len(failures)} failures")
    return 1 if failures else 0


sys.exit(main())
