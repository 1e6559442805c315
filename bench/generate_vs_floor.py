#!/usr/bin/env python3
"""bidloom-cli generate -o against the floor: a program that reads the template and writes its
bytes into a new file in the same folder, 1 MiB at a time, and does nothing else (copy_floor).

Whole processes, each through the measure program: a dense template of 64 MiB and a
literal-heavy one of 128 MiB (the shapes of expand_vs_cat.py), output into a folder on tmpfs.
Every run writes a file that does not exist yet: the one of the run before is removed first, so
that no run pays for freeing another's pages. Rounds run the commands side by side, in an order
that turns from round to round; printed are the medians of wall time and the peak memory, and
the median over the rounds of each pair's ratio with its lowest and highest. With --before, an
earlier bidloom-cli runs in the same rounds, and its output is checked to be the same bytes.
Usage: bench/generate_vs_floor.py BUILD_DIR [--before CLI] [--runs 15] [--dir /dev/shm]
[--results bench/RESULTS.md --label WORD]; BUILD_DIR is a build with BIDLOOM_BUILD_BENCH=ON
(bidloom-cli, measure and copy_floor).
"""
import argparse
import filecmp
import os
import statistics
import subprocess
import sys
import tempfile
from datetime import datetime, timezone
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from expand_vs_cat import dense, literal_heavy, write_template  # noqa: E402
from results_section import replace_section  # noqa: E402

MIB = 1 << 20
TEMPLATES = ((dense, 64), (literal_heavy, 128))


def measure(tool, argv):
    """Wall seconds and peak KiB of one run."""
    result = subprocess.run([tool, os.devnull, *argv], capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit("%s failed (%d): %s" % (argv[0], result.returncode, result.stderr[-400:]))
    wall, peak = result.stdout.split()[:2]
    return float(wall), int(peak)


def run_template(tools, commands, out, runs):
    """{name: [(wall, peak), ...]} over the rounds, each command in turn."""
    names = list(commands)
    samples = {name: [] for name in names}
    for round_ in range(runs):
        turn = round_ % len(names)
        for name in names[turn:] + names[:turn]:
            if os.path.exists(out):
                os.remove(out)
            samples[name].append(measure(tools["measure"], commands[name]))
    return samples


def spread(ratios):
    return "%.2f (%.2f–%.2f)" % (statistics.median(ratios), min(ratios), max(ratios))


def ratios(samples, a, b):
    return [x[0] / y[0] for x, y in zip(samples[a], samples[b])]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir")
    parser.add_argument("--before", help="an earlier bidloom-cli, run beside this one")
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--dir", default="/dev/shm", help="a folder on tmpfs")
    parser.add_argument("--ad", default=str(HERE.parent / "samples" / "lamp.bdl"))
    parser.add_argument("--results", help="the RESULTS.md to write the figures into")
    parser.add_argument("--label", default="", help="a word on what was measured")
    args = parser.parse_args()
    build = Path(args.build_dir).resolve()
    tools = {"cli": str(build / "program" / "bidloom-cli"),
             "measure": str(build / "bench" / "measure"),
             "floor": str(build / "bench" / "copy_floor")}

    header = "| template | MiB | tool | wall s | peak MiB |"
    lines = [header, "|---|---|---|---|---|"]
    pairs = ["generate / floor"] + (["before / floor", "generate / before"] if args.before else [])
    summary = ["| template | MiB | " + " | ".join(pairs) + " |",
               "|---|---|" + "---|" * len(pairs)]
    with tempfile.TemporaryDirectory(prefix="generate-vs-floor-", dir=args.dir) as tmp:
        templ, out = os.path.join(tmp, "t.tem"), os.path.join(tmp, "out.htm")
        for kind, mib in TEMPLATES:
            write_template(templ, kind, mib * MIB)
            generate = ["generate", args.ad, "-t", templ, "-o", out]
            commands = {"generate": [tools["cli"], *generate],
                        "floor": [tools["floor"], templ, out]}
            if args.before:
                commands["before"] = [args.before, *generate]
                measure(tools["measure"], commands["before"])
                os.rename(out, out + ".before")
                measure(tools["measure"], commands["generate"])
                if not filecmp.cmp(out, out + ".before", shallow=False):
                    raise SystemExit("generate and before wrote different bytes")
                os.remove(out + ".before")
            samples = run_template(tools, commands, out, args.runs)
            for name, s in samples.items():
                lines.append("| %s | %d | %s | %.3f | %.1f |" % (
                    kind.__name__, mib, name, statistics.median(x[0] for x in s),
                    max(x[1] for x in s) / 1024))
            cells = [spread(ratios(samples, "generate", "floor"))]
            if args.before:
                cells += [spread(ratios(samples, "before", "floor")),
                          spread(ratios(samples, "generate", "before"))]
            summary.append("| %s | %d | %s |" % (kind.__name__, mib, " | ".join(cells)))
            print("\n".join(lines[-len(samples):] + summary[-1:]), flush=True)

    text = "\n".join([
        "# generate -o against the floor%s" % (": " + args.label if args.label else ""), "",
        "Made by `bench/generate_vs_floor.py`, %s, %d paired rounds, template and output on tmpfs, "
        "the ad `%s`. The floor (`bench/copy_floor`) reads the template and writes it into a new "
        "file beside the output with 1 MiB buffers; every run writes a file that did not exist%s. "
        "Wall time and peak memory of the whole process; ratios are the median over the rounds "
        "of each pair's, lowest and highest in brackets." % (
            datetime.now(timezone.utc).strftime("%Y-%m-%dT%H:%M+00:00"), args.runs,
            os.path.relpath(args.ad, HERE.parent),
            "; before is an earlier bidloom-cli in the same rounds, its output checked to be the "
            "same bytes" if args.before else ""), "",
        *lines, "", *summary])
    if args.results:
        replace_section(args.results, "generate_vs_floor" + ("-" + args.label if args.label else ""),
                        text)
    else:
        print("\n" + text)


if __name__ == "__main__":
    main()
