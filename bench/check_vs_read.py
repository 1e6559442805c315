#!/usr/bin/env python3
"""Times "bidloom-cli check TEMPLATE --ad AD" on templates whose ad is 1 and 16 MiB of the
shapes that make a markup scanner slow or fall over (end-tags: end tags that close nothing under
deep nesting, which a parser that walks its stack of open elements for each takes square time
for), against reading the same file (dd with 128 KiB blocks) and against "bidloom-cli generate"
of the same ad (read, expand, write).

Prints, for each shape and size, the median wall time of each, the check's ratios to both, and
its peak memory and its rate; the last column is the check's time per MiB at 16 MiB over that at
1 MiB, which stays near 1 when the check is linear. With --baseline OTHER_BUILD_DIR, the check of
that build runs beside it, the two in turn, run for run, and its time and the ratio of the two
are shown too. With --pinned CPUS, the same check pinned to those processors (taskset's list) runs
beside it, its findings checked to be the same, and "free/pinned" is the ratio of their times:
below 1, the check's threads pay on this machine at its load. --shapes picks some shapes only.
Usage: bench/check_vs_read.py BUILD_DIR [--runs 5] [--dir DIR] [--baseline OTHER_BUILD_DIR]
[--pinned CPUS] [--shapes ad,noise]
"""
import argparse
import os
import random
import statistics
import subprocess
import tempfile

MIB = 1 << 20


def shapes():
    ad = (b"<div style=\"max-width:680px; margin:0 auto\"><font size=\"5\" color=\"#8B1A1A\">"
          b"<b>{ITEM.TITLE.TEXT}</b></font><br>{IF IMAGE1.TEXT}<img src=\"{IMAGE1.TEXT}\" "
          b"style=\"max-width:100%; height:auto\">{ENDIF}<p>{ITEM.DESCRIPTION.TEXT}</p>"
          b"<a href=\"mailto:{EMAIL.TEXT}\">{EMAIL.TEXT}</a></div>\n")
    noise = random.Random(1).randbytes(MIB)
    return {
        "ad": lambda n: ad * (n // len(ad) + 1),
        "less-than": lambda n: b"<" * n,
        "noise": lambda n: noise * (n // MIB + 1),
        "long-tag": lambda n: b"<p title=" + b"x" * n,
        "tags": lambda n: b"<b>" * (n // 3 + 1),
        "attributes": lambda n: b"<a " + b"b " * (n // 2),
        "comment": lambda n: b"<!--" + b"-" * n,
        "scripts": lambda n: b"<script>" * (n // 8 + 1),
        "raw-text": lambda n: b"<style>" + b"<p>" * (n // 3),
        "end-tags": lambda n: b"<b>" * 5000 + b"</i>" * (n // 4),
        "addresses": lambda n: b"a@b.cc " * (n // 7 + 1),
    }


def write_template(path, body, size):
    with open(path, "wb") as f:
        f.write(b"<html>" + body[: size - 13] + b"</html>")


def timed_in_turn(measure, argvs, runs):
    """Runs each command of argvs once in turn, runs times over, so that a drift of the
    machine's speed falls on all of them alike; the median time and peak memory of each."""
    times = [[] for _ in argvs]
    peaks = [[] for _ in argvs]
    for _ in range(runs):
        for argv, its_times, its_peaks in zip(argvs, times, peaks):
            result = subprocess.run([measure, os.devnull, *argv], capture_output=True, text=True)
            seconds, peak = result.stdout.split()[:2]
            its_times.append(float(seconds))
            its_peaks.append(int(peak))
    return [(statistics.median(t), max(p)) for t, p in zip(times, peaks)]


def timed(measure, argv, runs):
    return timed_in_turn(measure, [argv], runs)[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--dir", default=None, help="where the templates are written")
    parser.add_argument("--baseline", default=None, help="another build, timed beside this one")
    parser.add_argument("--pinned", default=None, help="processors to run the check on alone")
    parser.add_argument("--shapes", default=None, help="only these shapes, comma-separated")
    args = parser.parse_args()
    build = os.path.abspath(args.build_dir)
    measure = os.path.join(build, "bench", "measure")
    cli = os.path.join(build, "program", "bidloom-cli")
    ad_file = os.path.join(build, "program", "samples", "kettle.bdl")
    base_cli = (os.path.join(os.path.abspath(args.baseline), "program", "bidloom-cli")
                if args.baseline else None)

    print(f"{'shape':<12}{'MiB':>5}{'dd s':>8}{'generate s':>11}{'check s':>9}{'/dd':>7}"
          f"{'/generate':>10}{'check KiB':>10}{'MB/s':>7}{'per MiB 16/1':>13}"
          + (f"{'before s':>10}{'before KiB':>11}{'before/after':>13}" if base_cli else "")
          + (f"{'pinned s':>10}{'free/pinned':>12}" if args.pinned else ""))
    wanted = args.shapes.split(",") if args.shapes else None
    with tempfile.TemporaryDirectory(dir=args.dir) as tmp:
        templ = os.path.join(tmp, "t.tem")
        for name, make in shapes().items():
            if wanted and name not in wanted:
                continue
            per_mib = {}
            for mib in (1, 16):
                write_template(templ, make(mib * MIB), mib * MIB)
                timed(measure, ["cat", templ], 1)  # warm the page cache
                dd, _ = timed(measure, ["dd", f"if={templ}", "bs=128K", "status=none"], args.runs)
                gen, _ = timed(measure, [cli, "generate", ad_file, "-t", templ], args.runs)
                checks = [[cli, "check", templ, "--ad", ad_file]]
                if base_cli:
                    checks.append([base_cli, "check", templ, "--ad", ad_file])
                if args.pinned:
                    checks.append(["taskset", "-c", args.pinned, *checks[0]])
                    found = [subprocess.run(c, capture_output=True).stdout
                             for c in (checks[0], checks[-1])]
                    if found[0] != found[1]:
                        raise SystemExit("check free and pinned found different things")
                timings = timed_in_turn(measure, checks, args.runs)
                check, peak = timings[0]
                before = ""
                if base_cli:
                    old, old_peak = timings[1]
                    before = f"{old:>10.3f}{old_peak:>11}{old / check:>13.1f}"
                per_mib[mib] = check / mib
                linear = f"{per_mib[16] / per_mib[1]:>13.2f}" if mib == 16 else f"{'':>13}"
                rate = mib * MIB / check / 1e6
                pinned = ""
                if args.pinned:
                    alone = timings[-1][0]
                    pinned = f"{alone:>10.3f}{check / alone:>12.2f}"
                print(f"{name:<12}{mib:>5}{dd:>8.3f}{gen:>11.3f}{check:>9.3f}{check / dd:>7.0f}"
                      f"{check / gen:>10.1f}{peak:>10}{rate:>7.0f}{linear}{before}{pinned}",
                      flush=True)


if __name__ == "__main__":
    main()
