#!/usr/bin/env python3
"""INI files written on the Linux side, as another program or an editor
leaves them (line feeds only), for the imports of the settings tests: one in
plain ASCII, one in UTF-16LE after a byte order mark with a name beyond
ASCII. Both hold the stand-in's distinct values: 1000 + i for the i-th
number, 0 for the loop flag.

Usage: make_ini_files.py DIRECTORY"""
import os
import shutil
import sys

NUMBERS = ["FileTypeFormat", "FileTypeIndex", "FileSubTypeIndex", "SavedBPP", "EnableMultiPageFile", "QFactor",
           "NumberingDigits", "HandleExistingFile", "PromptToOverWrite", "UseTempFileName", "IsMultipageSupported",
           "IsQFactorSupported", "EnableMessageBoxes"]
SECTION = "KOVA Framekeep (2)"


def keys(name):
    pairs = [("_kv_ser_ver_", "1")] + [(key, str(1000 + i)) for i, key in enumerate(NUMBERS)]
    return pairs + [("FileName", name), ("EnableLoopMultiPageFile", "0")]


out = sys.argv[1]
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)

ansi = ["; written on the Linux side", "[Other]", "QFactor=1", ""]
ansi += [f"[{SECTION}]"] + [f"{key}={value}" for key, value in keys(r"C:\frames\shot.bmp")]
with open(os.path.join(out, "linux-ansi.ini"), "wb") as f:
    f.write(("\n".join(ansi) + "\n").encode("ascii"))

# Keys in another order and case, the section's name in lower case.
name = "C:\\Bilder\\\u5199\u771f\U0001F4F7 \u00e9.bmp"
wide = [f"[{SECTION.lower()}]"] + [f"{key.upper()}={value}" for key, value in reversed(keys(name))]
with open(os.path.join(out, "linux-utf16.ini"), "wb") as f:
    f.write(b"\xff\xfe" + ("\n".join(wide) + "\n").encode("utf-16-le"))
