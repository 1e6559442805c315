#!/usr/bin/env python3
"""Jinja2's side of the engine benchmark: expands TEMPLATE with the values of VALUES (JSON) to
standard output, escaping off, streaming the output."""
import json
import sys

import jinja2

template_path, values_path = sys.argv[1:3]
env = jinja2.Environment(autoescape=False, keep_trailing_newline=True)
with open(template_path, encoding="latin-1") as f:
    template = env.from_string(f.read())
with open(values_path, encoding="utf-8") as f:
    values = json.load(f)
out = sys.stdout.buffer
for piece in template.generate(**values):
    out.write(piece.encode("latin-1"))
