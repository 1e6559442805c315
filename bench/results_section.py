#!/usr/bin/env python3
"""Puts standard input into bench/RESULTS.md as the section NAME, in place of the last one of
that name (or at the end), so that each benchmark rewrites only its own figures.
usage: results_section.py NAME RESULTS_MD < MARKDOWN"""
import re
import sys
from pathlib import Path


def replace_section(path, name, text):
    begin, end = "<!-- begin %s -->" % name, "<!-- end %s -->" % name
    block = "%s\n%s\n%s\n" % (begin, text.strip("\n"), end)
    path = Path(path)
    old = path.read_text() if path.exists() else ""
    pattern = re.compile(re.escape(begin) + r".*?" + re.escape(end) + r"\n?", re.S)
    if pattern.search(old):
        new = pattern.sub(lambda _: block, old)
    else:
        new = old + ("\n" if old and not old.endswith("\n\n") else "") + block
    path.write_text(new)


if __name__ == "__main__":
    replace_section(sys.argv[2], sys.argv[1], sys.stdin.read())
