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
With --pinned CPUS (taskset's list, given again for more), the same bidloom-cli pinned to those
processors runs in the same rounds too, its output checked the same way: pinned to one, whether the
threads pay on this machine at its load; pinned to two, on a machine of two cores. With
--callgrind, each bidloom-cli's instructions are counted once per template under valgrind's
callgrind (every thread's, run one at a time), a count that does not depend on the load.
The cores and the load are said with the figures, and each run's figures (wall time, peak,
context switches) go beside the results file (RESULTS-generate_vs_floor-rounds.csv).
Usage: bench/generate_vs_floor.py BUILD_DIR [--before CLI] [--pinned CPUS]... [--callgrind]
[--runs 15] [--dir /dev/shm] [--results bench/RESULTS.md --label WORD]; BUILD_DIR is a build with
BIDLOOM_BUILD_BENCH=ON (bidloom-cli, measure and copy_floor).
"""
import argparse
import filecmp
import os
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from expand_vs_cat import dense, literal_heavy, write_template  # noqa: E402
from results_section import replace_section  # noqa: E402
from conditions import Conditions, write_rounds  # noqa: E402

MIB = 1 << 20


def if_heavy(size):
    """A condition in every 125 bytes, its key shown inside it."""
    unit = (b"<p>Quality item, carefully packed and sent within one work day.</p>"
            b"{IF ITEM.SUBTITLE.TEXT}<i>{ITEM.SUBTITLE.TEXT}</i>{ENDIF}\n")
    assert len(unit) == 125
    return unit, size


TEMPLATES = ((dense, 64), (if_heavy, 64), (literal_heavy, 128))


def measure(tool, argv):
    """Wall seconds, peak KiB and voluntary and involuntary context switches of one run."""
    result = subprocess.run([tool, os.devnull, *argv], capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit("%s failed (%d): %s" % (argv[0], result.returncode, result.stderr[-400:]))
    wall, peak, _, _, voluntary, involuntary = result.stdout.split()[:6]
    return float(wall), int(peak), int(voluntary), int(involuntary)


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


def instructions(command, out):
    """The instructions callgrind counts in one run of command (every thread's)."""
    if os.path.exists(out):
        os.remove(out)
    result = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                             *command], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            text=True)
    if result.returncode != 0:
        raise SystemExit("callgrind of %s failed: %s" % (command[0], result.stderr[-400:]))
    for line in result.stderr.splitlines():
        if "Collected :" in line:
            return int(line.split(":")[-1])
    raise SystemExit("callgrind gave no count: %s" % result.stderr[-400:])


def spread(ratios):
    return "%.2f (%.2f–%.2f)" % (statistics.median(ratios), min(ratios), max(ratios))


def ratios(samples, a, b):
    return [x[0] / y[0] for x, y in zip(samples[a], samples[b])]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir")
    parser.add_argument("--before", help="an earlier bidloom-cli, run beside this one")
    parser.add_argument("--pinned", action="append", default=[],
                        help="processors to run bidloom-cli on alone, beside it free (again for more)")
    parser.add_argument("--callgrind", action="store_true",
                        help="count each bidloom-cli's instructions once a template (valgrind)")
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
    conditions = Conditions()
    rounds = []
    pinned = ["on " + cpus for cpus in args.pinned]
    pairs = ["generate / floor"] + (["before / floor", "generate / before"] if args.before else []) \
        + ["generate / " + name for name in pinned]
    counted = []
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
            for cpus, name in zip(args.pinned, pinned):
                commands[name] = ["taskset", "-c", cpus, tools["cli"], *generate]
            for other in ["before", *pinned]:
                if other not in commands:
                    continue
                if os.path.exists(out):
                    os.remove(out)
                measure(tools["measure"], commands[other])
                os.rename(out, out + ".other")
                measure(tools["measure"], commands["generate"])
                if not filecmp.cmp(out, out + ".other", shallow=False):
                    raise SystemExit("generate and %s wrote different bytes" % other)
                os.remove(out + ".other")
            samples = run_template(tools, commands, out, args.runs)
            for name, s in samples.items():
                for round_, (wall, peak, voluntary, involuntary) in enumerate(s):
                    rounds.append({"template": kind.__name__, "mib": mib, "tool": name,
                                   "round": round_, "wall_s": "%.6f" % wall, "peak_kib": peak,
                                   "voluntary_cs": voluntary, "involuntary_cs": involuntary})
            for name, s in samples.items():
                lines.append("| %s | %d | %s | %.3f | %.1f |" % (
                    kind.__name__, mib, name, statistics.median(x[0] for x in s),
                    max(x[1] for x in s) / 1024))
            cells = [spread(ratios(samples, "generate", "floor"))]
            if args.before:
                cells += [spread(ratios(samples, "before", "floor")),
                          spread(ratios(samples, "generate", "before"))]
            for name in pinned:
                cells.append(spread(ratios(samples, "generate", name)))
            summary.append("| %s | %d | %s |" % (kind.__name__, mib, " | ".join(cells)))
            print("\n".join(lines[-len(samples):] + summary[-1:]), flush=True)
            if args.callgrind:
                counts = {name: instructions(commands[name], out)
                          for name in ("generate", "before") if name in commands}
                counted.append("| %s | %d | %s |" % (kind.__name__, mib, " | ".join(
                    "%.3f" % (counts[name] / 1e9) for name in counts)) + (
                    " %.3f |" % (counts["generate"] / counts["before"]) if "before" in counts
                    else ""))
                print(counted[-1], flush=True)

    conditions.finish()
    text = "\n".join([
        "# generate -o against the floor%s" % (": " + args.label if args.label else ""), "",
        "Made by `bench/generate_vs_floor.py`, %s, %d paired rounds, template and output on tmpfs, "
        "the ad `%s`. The floor (`bench/copy_floor`) reads the template and writes it into a new "
        "file beside the output with 1 MiB buffers; every run writes a file that did not exist%s. "
        "Wall time and peak memory of the whole process; ratios are the median over the rounds "
        "of each pair's, lowest and highest in brackets." % (
            conditions.line(), args.runs, os.path.relpath(args.ad, HERE.parent),
            "; before is an earlier bidloom-cli in the same rounds, its output checked to be the "
            "same bytes" if args.before else "") + (
            " \"On CPUS\" is the same bidloom-cli on those processors alone (taskset), its output "
            "checked the same way." if args.pinned else "") + (
            "" if conditions.quiet() else " The machine was busy (load above a quarter of its "
            "cores): these times wait for a run on a quiet machine."), "",
        *lines, "", *summary] + ([
            "", "Instructions (valgrind --tool=callgrind, every thread's, one run a template), in "
            "billions:", "",
            "| template | MiB | generate |" + (" before | generate / before |" if args.before
                                              else ""),
            "|---|---|---|" + ("---|---|" if args.before else ""), *counted] if counted else []))
    section = "generate_vs_floor" + ("-" + args.label if args.label else "")
    if args.results:
        replace_section(args.results, section, text)
        write_rounds(Path(args.results).with_name("RESULTS-%s-rounds.csv" % section),
                     ["template", "mib", "tool", "round", "wall_s", "peak_kib", "voluntary_cs",
                      "involuntary_cs"], rounds)
    else:
        print("\n" + text)


if __name__ == "__main__":
    main()
