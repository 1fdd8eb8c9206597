#!/usr/bin/env python3
"""Multi-page files written by another program (PIL), for the tests that
add frames to a file the filter did not make: a 3-page TIFF, a 3-page GIF
and a 1-page TIFF, 32 x 24 pixels, every page different in every pixel.

Usage: make_foreign_pages.py DIRECTORY"""
import os
import sys

from PIL import Image

WIDTH, HEIGHT = 32, 24


def page(k):
    im = Image.new("RGB", (WIDTH, HEIGHT))
    im.putdata([(200 - 60 * k, (x * 7 + 50 * k) % 256, (y * 9 + 90 * k) % 256)
                for y in range(HEIGHT) for x in range(WIDTH)])
    return im


def main():
    directory = sys.argv[1]
    os.makedirs(directory, exist_ok=True)
    pages = [page(k) for k in range(3)]
    pages[0].save(os.path.join(directory, "pages.tif"), save_all=True, append_images=pages[1:])
    pages[0].save(os.path.join(directory, "single.tif"))
    gif = [p.quantize(colors=256) for p in pages]
    gif[0].save(os.path.join(directory, "pages.gif"), save_all=True, append_images=gif[1:], duration=80,
                loop=0, optimize=False, disposal=1)
    for name, count in (("pages.tif", 3), ("single.tif", 1), ("pages.gif", 3)):
        frames = getattr(Image.open(os.path.join(directory, name)), "n_frames", 1)
        if frames != count:
            print(f"{name}: {frames} pages written, wanted {count}")
            return 1
    return 0


sys.exit(main())
