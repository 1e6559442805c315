#!/usr/bin/env python3
"""bidloom-cli check --ad's peak memory against the ad's size.

Each template is `<html>`, 1, 16 and 64 MiB of one shape of bench/check_vs_read.py (the real ad
repeated by default), `</html>`, checked with the kettle sample (`check TEMPLATE --ad AD`). The
peak resident set (file pages of the mapped template included) and the times come from the
kernel's account of the process (wait4, through bench/measure). With --before, an earlier
bidloom-cli runs beside it, the two in turn, round for round, and what the two print (standard
output, exit status) must be the same byte for byte. The peak does not depend on the load; the
times, which do, are only in the rounds file.

Usage: bench/check_memory.py CLI [--before CLI] [--measure build/dev/bench/measure]
[--sizes 1,16,64] [--shapes ad] [--runs 3] [--dir FOLDER] [--results bench/CHECK_MEMORY.md]
"""
import argparse
import filecmp
import os
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(HERE))
from check_vs_read import MIB, shapes, write_template  # noqa: E402
from conditions import Conditions, write_rounds  # noqa: E402

FIELDS = ["tool", "shape", "mib", "round", "peak_kib", "wall_s", "user_s", "sys_s", "status"]


def measured(measure, out, argv):
    # What the command writes on standard error is its own, and may be no UTF-8.
    result = subprocess.run([measure, str(out), *argv], capture_output=True)
    wall, peak, user, system = result.stdout.decode().split()[:4]
    return {"peak_kib": int(peak), "wall_s": wall, "user_s": user, "sys_s": system,
            "status": result.returncode}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("--before", help="an earlier bidloom-cli, run the same way")
    parser.add_argument("--measure", default=str(ROOT / "build" / "dev" / "bench" / "measure"),
                        help="bench/measure, built")
    parser.add_argument("--ad", default=str(ROOT / "samples" / "kettle.bdl"))
    parser.add_argument("--sizes", default="1,16,64")
    parser.add_argument("--shapes", default="ad", help="shapes of bench/check_vs_read.py")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--dir", default=None, help="where the templates are written")
    parser.add_argument("--results", default=str(HERE / "CHECK_MEMORY.md"))
    args = parser.parse_args()
    sizes = [int(n) for n in args.sizes.split(",")]
    tools = [("check", os.path.abspath(args.cli))]
    if args.before:
        tools.append(("before", os.path.abspath(args.before)))
    makers = shapes()

    conditions = Conditions()
    rounds = []
    peaks = {}
    with tempfile.TemporaryDirectory(dir=args.dir) as tmp:
        templ = Path(tmp) / "t.tem"
        for shape in args.shapes.split(","):
            for mib in sizes:
                write_template(templ, makers[shape](mib * MIB), mib * MIB)
                for turn in range(args.runs):
                    outs = []
                    for tool, cli in tools:
                        out = Path(tmp) / ("%s.out" % tool)
                        row = measured(args.measure, out,
                                       [cli, "check", str(templ), "--ad", args.ad])
                        row.update(tool=tool, shape=shape, mib=mib, round=turn + 1)
                        rounds.append(row)
                        key = (tool, shape, mib)
                        peaks[key] = max(peaks.get(key, 0), row["peak_kib"])
                        outs.append((out, row["status"]))
                    if len(outs) == 2 and (outs[0][1] != outs[1][1] or
                                           not filecmp.cmp(outs[0][0], outs[1][0], shallow=False)):
                        raise SystemExit("%s at %d MiB: the two builds print otherwise" % (
                            shape, mib))
    conditions.finish()

    before = bool(args.before)
    lines = ["# check --ad's peak memory against the ad's size", "",
             "Made by `bench/check_memory.py`, %s. Templates of 1 to %d MiB of each shape of "
             "`bench/check_vs_read.py`, checked with `%s` (`check TEMPLATE --ad AD`), %d rounds; "
             "the highest peak resident set of the rounds, the mapped template's pages "
             "included, from the kernel's account of the process (wait4). It does not depend on "
             "the load; wall times, which do, are only in the rounds file (`%s`).%s" % (
                 conditions.line(), max(sizes), os.path.relpath(args.ad, ROOT), args.runs,
                 Path(args.results).stem + "-rounds.csv",
                 " before is the bidloom-cli given with --before, run in turn with it round for "
                 "round; the two printed the same, byte for byte, and exited alike in every "
                 "round." if before else ""), "",
             "| shape | MiB | peak MiB |%s" % (" before, MiB |" if before else ""),
             "|---|---|---|" + ("---|" if before else "")]
    for shape in args.shapes.split(","):
        for mib in sizes:
            row = "| %s | %d | %.1f |" % (shape, mib, peaks[("check", shape, mib)] / 1024)
            if before:
                row += " %.1f |" % (peaks[("before", shape, mib)] / 1024)
            lines.append(row)
    lines += ["", "What the check keeps of a large ad: a window of the expansion (the expanding "
              "thread waits while it is `GrowingText::kAhead` past what the reading released), "
              "the template's pages that each reading has not yet given back, and the findings. "
              "A shape that is one token, a tag of many attributes (attributes), one long value "
              "(long-tag), one run of text (addresses), is held whole while it is read, as the "
              "rules read a token at once."]
    text = "\n".join(lines) + "\n"
    Path(args.results).write_text(text)
    write_rounds(Path(args.results).with_name(Path(args.results).stem + "-rounds.csv"), FIELDS,
                 rounds)
    print(text, flush=True)


if __name__ == "__main__":
    main()
