#!/usr/bin/env python3
"""Checks the settings files that the export cases wrote (SettingsExportsTest)
with the readers of the build machine: xmllint must find each well-formed and
read the title and the number of values from it, and Python's XML parser must
find exactly the structure of a settings file (a root `doc` with its `title`,
one `PARAMETERS`, the values in order, each holding its text and nothing
else, no blank text anywhere) with the texts that NAME.json lists; a block's
text is its Base64 with a line feed after every 72 characters.

Usage: check_exports.py DIRECTORY"""
import base64
import glob
import json
import os
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

directory = sys.argv[1]
failures = []


def fail(name, text):
    failures.append(f"{name}: {text}")


def xmllint(*arguments):
    return subprocess.run(["xmllint", *arguments], capture_output=True, text=True)


def block_text(hex_digits):
    text = base64.b64encode(bytes.fromhex(hex_digits)).decode("ascii")
    lines = [text[i:i + 72] for i in range(0, len(text), 72)]
    return "\n".join(lines) + ("\n" if len(text) % 72 == 0 and text else "")


def check(expected):
    name = expected["file"]
    path = os.path.join(directory, name)
    values = expected["values"]
    well_formed = xmllint("--noout", path)
    if well_formed.returncode != 0:
        fail(name, f"xmllint: {well_formed.stderr.strip()}")
        return
    title = xmllint("--xpath", "string(/doc/@title)", path).stdout.removesuffix("\n")
    if title != expected["title"]:
        fail(name, f"xmllint reads the title {title!r}, expected {expected['title']!r}")
    count = xmllint("--xpath", "count(/doc/PARAMETERS/*)", path).stdout.strip()
    if count != str(len(values)):
        fail(name, f"xmllint counts {count} values, expected {len(values)}")

    root = ElementTree.parse(path).getroot()
    if root.tag != "doc" or root.attrib != {"title": expected["title"]}:
        fail(name, f"root {root.tag} {root.attrib}")
    if [child.tag for child in root] != ["PARAMETERS"]:
        fail(name, f"under the root: {[child.tag for child in root]}")
        return
    parameters = root[0]
    if parameters.attrib or (root.text or "") or (parameters.text or "") or (parameters.tail or ""):
        fail(name, "text or attributes beside the values")
    found = []
    for element in parameters:
        if element.attrib or len(element) or (element.tail or ""):
            fail(name, f"{element.tag} holds more than its text")
        found.append([element.tag, element.text or ""])
    wanted = [[key, block_text(expected["blocks"][key]) if key in expected["blocks"] else text]
              for key, text in values]
    if found != wanted:
        fail(name, f"values {found}, expected {wanted}")


manifests = sorted(glob.glob(os.path.join(directory, "*.json")))
if not manifests:
    fail(directory, "no exported files")
for manifest in manifests:
    with open(manifest, encoding="utf-8") as f:
        check(json.load(f))

for failure in failures:
    print(failure)
print(f"{len(manifests)} exported files, {len(failures)} failures")
sys.exit(1 if failures else 0)
