#!/usr/bin/env python3
"""bidloom-cli check --ad against generate of the same ad, as a ratio of runs side by side.

The template is `<html>`, 16 MiB (--mib) of the real ad of bench/check_vs_read.py, `</html>`,
with the kettle sample. Each round runs `generate AD -t TEMPLATE` (the ad to standard output,
sent to a file) and `check TEMPLATE --ad AD` in turn, the order swapped every round so that a
drift of the machine's speed falls on both alike; the ratio is taken round by round, and its
median reported. With --before, an earlier bidloom-cli's check runs in each round too and must
print the same, byte for byte, with the same exit status. With --callgrind, each command also
runs once under valgrind's callgrind, whose count of instructions (all threads together) does
not depend on the load, unlike the times.

Usage: bench/check_vs_generate.py CLI [--before CLI] [--measure build/dev/bench/measure]
[--mib 16] [--runs 20] [--callgrind] [--dir FOLDER] [--results bench/CHECK_VS_GENERATE.md]
"""
import argparse
import filecmp
import os
import re
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(HERE))
from check_vs_read import MIB, shapes, write_template  # noqa: E402
from conditions import Conditions, write_rounds  # noqa: E402

FIELDS = ["round", "tool", "wall_s", "user_s", "sys_s", "peak_kib", "status"]


def measured(measure, out, argv):
    # What the command writes on standard error is its own, and may be no UTF-8.
    result = subprocess.run([measure, str(out), *argv], capture_output=True)
    wall, peak, user, system = result.stdout.decode().split()[:4]
    return {"wall_s": float(wall), "peak_kib": int(peak), "user_s": user, "sys_s": system,
            "status": result.returncode}


def instructions(argv, tmp):
    """Instructions of the whole run, every thread's, as callgrind counts them."""
    out = Path(tmp) / "callgrind.out"
    result = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=%s" % out,
                             *argv], capture_output=True)
    log = result.stderr.decode(errors="replace")
    match = re.search(r"Collected : (\d+)", log)
    if not match:
        raise SystemExit("callgrind gave no count: %s" % log[-400:])
    return int(match.group(1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("--before", help="an earlier bidloom-cli, its check run the same way")
    parser.add_argument("--measure", default=str(ROOT / "build" / "dev" / "bench" / "measure"),
                        help="bench/measure, built")
    parser.add_argument("--ad", default=str(ROOT / "samples" / "kettle.bdl"))
    parser.add_argument("--mib", type=int, default=16)
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--callgrind", action="store_true")
    parser.add_argument("--dir", default=None, help="where the template is written")
    parser.add_argument("--results", default=str(HERE / "CHECK_VS_GENERATE.md"))
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)
    before = os.path.abspath(args.before) if args.before else None

    conditions = Conditions()
    rounds = []
    ratios = []
    before_ratios = []
    counts = {}
    with tempfile.TemporaryDirectory(dir=args.dir) as tmp:
        templ = Path(tmp) / "t.tem"
        write_template(templ, shapes()["ad"](args.mib * MIB), args.mib * MIB)
        commands = {"generate": [cli, "generate", args.ad, "-t", str(templ)],
                    "check": [cli, "check", str(templ), "--ad", args.ad]}
        if before:
            commands["before check"] = [before, "check", str(templ), "--ad", args.ad]
        subprocess.run(["cat", str(templ)], stdout=subprocess.DEVNULL)  # the page cache
        for turn in range(args.runs):
            order = list(commands) if turn % 2 == 0 else list(reversed(commands))
            walls = {}
            for tool in order:
                out = Path(tmp) / ("%s.out" % tool.replace(" ", "-"))
                row = measured(args.measure, out, commands[tool])
                row.update(round=turn + 1, tool=tool)
                rounds.append(row)
                walls[tool] = row["wall_s"]
            if before and not filecmp.cmp(Path(tmp) / "check.out", Path(tmp) / "before-check.out",
                                          shallow=False):
                raise SystemExit("round %d: the two builds' checks print otherwise" % (turn + 1))
            if before and rounds[-1]["status"] != rounds[-2]["status"] and \
                    {rounds[-1]["tool"], rounds[-2]["tool"]} == {"check", "before check"}:
                raise SystemExit("round %d: the two builds' checks end otherwise" % (turn + 1))
            ratios.append(walls["check"] / walls["generate"])
            if before:
                before_ratios.append(walls["before check"] / walls["generate"])
        if args.callgrind:
            for tool, argv in commands.items():
                counts[tool] = instructions(argv, tmp)
    conditions.finish()

    def median_of(tool):
        return statistics.median(r["wall_s"] for r in rounds if r["tool"] == tool)

    lines = ["# check --ad against generate of the same ad", "",
             "Made by `bench/check_vs_generate.py`, %s. A template of %d MiB of the real ad of "
             "`bench/check_vs_read.py`, with `%s`; %d rounds, each running `generate AD -t "
             "TEMPLATE` and `check TEMPLATE --ad AD`%s in turn (the order swapped each round). "
             "The times are wall times of the whole process and depend on the machine's load; "
             "the ratios are of runs side by side. Raw rounds: `%s`." % (
                 conditions.line(), args.mib, os.path.relpath(args.ad, ROOT), args.runs,
                 " and the check of the build given with --before, whose output was the same, "
                 "byte for byte, in every round" if before else "",
                 Path(args.results).stem + "-rounds.csv"), "",
             "| run | median wall s |", "|---|---|"]
    for tool in commands:
        lines.append("| %s | %.3f |" % (tool, median_of(tool)))
    lines += ["", "check / generate: median %.2f (rounds from %.2f to %.2f)" % (
        statistics.median(ratios), min(ratios), max(ratios))]
    if before:
        lines.append("before check / generate: median %.2f" % statistics.median(before_ratios))
    if counts:
        lines += ["", "Instructions (callgrind, all threads, independent of the load):", "",
                  "| run | instructions | / generate |", "|---|---|---|"]
        for tool, count in counts.items():
            lines.append("| %s | %d | %.2f |" % (tool, count, count / counts["generate"]))
    text = "\n".join(lines) + "\n"
    Path(args.results).write_text(text)
    write_rounds(Path(args.results).with_name(Path(args.results).stem + "-rounds.csv"), FIELDS,
                 rounds)
    print(text, flush=True)


if __name__ == "__main__":
    main()
