#!/usr/bin/env python3
"""The batch job done with Jinja2, for the benchmark: one ad per CSV row, byte for byte what
bidloom-cli batch writes for well-formed rows. The template's placeholders become Jinja2's; its
conditions must not nest (the shipped templates' do not). usage: jinja2_batch.py CSV TEMPLATE DIR"""
import csv
import os
import re
import sys

import jinja2

csv_path, template_path, out_dir = sys.argv[1:4]
# The window's initial values.
INITIAL = {k: "" for k in (
    "ITEM.TITLE.TEXT ITEM.SUBTITLE.TEXT ITEM.DESCRIPTION.TEXT HOMEPAGE.TEXT AUCTIONID.TEXT "
    "IMAGE1.TEXT IMAGE2.TEXT AUCTIONLINK.TEXT BACKGROUNDIMAGE.TEXT NAME.TEXT EMAIL.TEXT").split()}
INITIAL.update({k: "000000" for k in (
    "ITEM.TITLE.COLOR ITEM.SUBTITLE.COLOR ITEM.DESCRIPTION.COLOR HOMEPAGE.COLOR AUCTIONID.COLOR "
    "NAME.FONT.COLOR EMAIL.FONT.COLOR").split()})
INITIAL.update({k: "3" for k in (
    "ITEM.DESCRIPTION.SIZE HOMEPAGE.SIZE AUCTIONID.SIZE NAME.FONT.SIZE EMAIL.FONT.SIZE").split()})
INITIAL.update({"ITEM.TITLE.SIZE": "5", "ITEM.SUBTITLE.SIZE": "4", "ADFONT.TEXT": "Arial",
                "BACKGROUND.COLOR": "FFFFFF"})


def placeholder(match):
    name = match.group(1)
    if name == "ENDIF":
        return "{% endif %}"
    key = name[3:] if name.startswith("IF ") else name
    if key not in INITIAL:
        return ""
    return "{%% if v[%r] %%}" % key if key != name else "{{ v[%r] }}" % key


def cell_value(key, cell):
    if key.endswith(".COLOR"):
        return "%06X" % int(cell.removeprefix("#"), 16) if cell else INITIAL[key]
    text = cell.encode("cp1252", "xmlcharrefreplace").decode("latin-1")
    if key == "ITEM.DESCRIPTION.TEXT":
        text = re.sub(r"\r\n|\r|\n", "\r\n", text).replace("\r", "<br>")
    return text


with open(template_path, encoding="latin-1") as f:
    source = re.sub(r"\{([^}]*)\}", placeholder, f.read())
template = jinja2.Environment(autoescape=False, keep_trailing_newline=True).from_string(source)
with open(csv_path, encoding="utf-8-sig", newline="") as f:
    rows = csv.reader(f)
    header = next(rows)
    for number, row in enumerate(rows, 1):
        values, name = dict(INITIAL), "%d.htm" % number
        for key, cell in zip(header, row):
            if key == "FILE":
                name = cell or name
            else:
                values[key] = cell_value(key, cell)
        with open(os.path.join(out_dir, name), "wb") as out:
            out.write(template.render(v=values).encode("latin-1"))
