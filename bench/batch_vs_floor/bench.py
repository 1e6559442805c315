#!/usr/bin/env python3
"""bidloom-cli batch against the floor (a program that only creates and writes files of the same
names and sizes) and against the same job done with Jinja2, on the disk and on tmpfs.

For each place and number of rows: one run of each checks that batch and Jinja2 write the same
files byte for byte (diff -r) and gives the floor its manifest; then --runs rounds run the three
side by side, in turn, each into an empty folder after a sync. Printed: the median wall, user and
system time, the peak resident memory, the median of the rounds' ratios, and batch's user and
system time per ad. Then batch alone with the CSV streamed from a pipe, for the peak memory.
"""
import argparse
import ctypes
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))
from conditions import Conditions, write_rounds  # noqa: E402
TOOLS = ["batch", "floor", "floor+sync", "jinja2"]
NEW_FOLDER = False  # --new-folder: batch writes into a folder that does not exist yet
COLUMNS = ("ITEM.TITLE.TEXT", "ITEM.SUBTITLE.TEXT", "ITEM.DESCRIPTION.TEXT", "ITEM.TITLE.COLOR",
           "IMAGE1.TEXT", "EMAIL.TEXT")


def csv_rows(count):
    """The header and count rows of six columns, about 260 bytes a row: a quoted description of
    three lines, a few characters outside ASCII that Windows-1252 holds and one it does not."""
    yield ",".join(COLUMNS) + "\r\n"
    for i in range(1, count + 1):
        yield ('"Brass desk lamp no. %d, 1950s",Working – original shade,"Solid brass, café '
               'finish, rewired in 2024 with a new plug and switch.\nShips insured from Köln '
               'in a double box.\nAsk for more pictures ✓",#%06X,https://img.example.com/lots/'
               '%d/front.jpg,seller@example.com\r\n' % (i, (i * 2654435761) & 0xFFFFFF, i))


def write_csv(path, count):
    with open(path, "w", encoding="utf-8", newline="") as f:
        for row in csv_rows(count):
            f.write(row)


def creation_order(entry):
    """Row-numbered names by their number, any other name after them by its time."""
    stem = entry.name.split(".")[0]
    return (int(stem) if stem.isdigit() else float("inf"), entry.stat().st_mtime_ns, entry.name)


def measure(tools, argv, stderr_path, stdin=None, feed=None):
    """Wall, user and system seconds and peak KiB of one run, through the measure program."""
    with open(stderr_path, "wb") as err:
        proc = subprocess.Popen([tools["measure"], os.devnull, *argv], stdout=subprocess.PIPE,
                                stderr=err, stdin=stdin)
        writer = None
        if feed is not None:
            writer = threading.Thread(target=feed, args=(proc.stdin,))
            writer.start()
        out = proc.stdout.read().decode()
        proc.wait()
        if writer:
            writer.join()
    if proc.returncode != 0:
        raise SystemExit("%s failed (%d): %s" % (argv[0], proc.returncode,
                                                 Path(stderr_path).read_text()[-400:]))
    wall, peak, user, system = out.split()[:4]
    return {"wall": float(wall), "peak": int(peak), "user": float(user), "sys": float(system)}


def commands(tools, csv_path, manifest, out):
    batch = ["batch", str(csv_path), "-t", tools["template"], "-o", str(out)]
    argv = {"batch": [tools["cli"], *batch],
            "floor": [tools["floor"], str(manifest), str(out)],
            "floor+sync": [tools["floor"], str(manifest), str(out), "--sync"],
            "jinja2": ["/usr/bin/python3", str(HERE / "jinja2_batch.py"), str(csv_path),
                       tools["template"], str(out)]}
    if tools.get("before"):
        argv["before"] = [tools["before"], *batch]
    if tools.get("pinned"):
        argv["pinned"] = ["taskset", "-c", tools["pinned"], tools["cli"], *batch]
    return argv


def fresh(folder, make=True):
    """An empty folder, or with make False none at all, after a sync of its file system."""
    shutil.rmtree(folder, ignore_errors=True)
    if make:
        folder.mkdir()
    # The folder's file system only: a sync of all of them would wait for other programs' work.
    fd = os.open(folder if make else folder.parent, os.O_RDONLY)
    try:
        ctypes.CDLL(None, use_errno=True).syncfs(fd)
    finally:
        os.close(fd)


def makes_folder(tool):
    """With --new-folder, bidloom-cli makes the output folder itself; the others are given it."""
    return not (NEW_FOLDER and tool in ("batch", "before", "pinned"))


def run_place(tools, place, rows, runs):
    results = []
    with tempfile.TemporaryDirectory(prefix="batch-vs-floor-", dir=place) as tmp:
        work = Path(tmp)
        for count in rows:
            csv_path, manifest = work / "rows.csv", work / "manifest"
            write_csv(csv_path, count)
            out, ref = work / "out", work / "jinja2-out"
            argv = commands(tools, csv_path, manifest, out)
            # The check: both write the same files, byte for byte.
            fresh(out, makes_folder("batch"))
            measure(tools, argv["batch"], work / "err")
            fresh(ref)
            measure(tools, commands(tools, csv_path, manifest, ref)["jinja2"], work / "err")
            subprocess.run(["diff", "-r", "-q", str(out), str(ref)], check=True)
            for other in ("before", "pinned"):
                if other not in TOOLS:
                    continue
                fresh(ref, makes_folder(other))
                measure(tools, commands(tools, csv_path, manifest, ref)[other], work / "err")
                subprocess.run(["diff", "-r", "-q", str(out), str(ref)], check=True)
            shutil.rmtree(ref)
            # In the order batch made them: the order of creation changes what a directory
            # costs the file system.
            files = sorted(os.scandir(out), key=creation_order)
            with open(manifest, "w") as f:
                for entry in files:
                    f.write("%d %s\n" % (entry.stat().st_size, entry.name))
            per_tool = {tool: [] for tool in TOOLS}
            for round_ in range(runs):
                turn = round_ % len(TOOLS)
                order = TOOLS[turn:] + TOOLS[:turn]
                for tool in order:
                    fresh(out, makes_folder(tool))
                    per_tool[tool].append(measure(tools, argv[tool], work / "err"))
            shutil.rmtree(out)
            results.append((count, per_tool))
    return results


def median(samples, field):
    return statistics.median(s[field] for s in samples)


def paired(per_tool, a, b):
    """The median over the rounds of a's wall time over b's."""
    return statistics.median(x["wall"] / y["wall"] for x, y in zip(per_tool[a], per_tool[b]))


def place_table(name, results, runs):
    lines = ["## %s (%d paired rounds)" % (name, runs), "",
             "| rows | tool | wall s | user s | sys s | peak MiB |", "|---|---|---|---|---|---|"]
    for count, per_tool in results:
        for tool in TOOLS:
            s = per_tool[tool]
            lines.append("| %d | %s | %.3f | %.3f | %.3f | %.1f |" % (
                count, tool, median(s, "wall"), median(s, "user"), median(s, "sys"),
                max(x["peak"] for x in s) / 1024))
    before = "before" in TOOLS
    pinned = "pinned" in TOOLS
    lines += ["", "| rows | batch / floor | batch / floor+sync | jinja2 / batch |%s%s batch user "
              "us/ad | batch sys us/ad | batch ads/s |" % (
                  " before / batch |" if before else "", " batch / pinned |" if pinned else ""),
              "|---|---|---|---|---|---|---|" + ("---|" if before else "")
              + ("---|" if pinned else "")]
    for count, per_tool in results:
        b = per_tool["batch"]
        lines.append("| %d | %.2f | %.2f | %.2f |%s%s %.2f | %.2f | %.0f |" % (
            count, paired(per_tool, "batch", "floor"), paired(per_tool, "batch", "floor+sync"),
            paired(per_tool, "jinja2", "batch"),
            " %.2f |" % paired(per_tool, "before", "batch") if before else "",
            " %.2f |" % paired(per_tool, "batch", "pinned") if pinned else "",
            median(b, "user") / count * 1e6, median(b, "sys") / count * 1e6,
            count / median(b, "wall")))
    return lines


def stream(tools, place, rows):
    """batch's peak memory with the CSV streamed from a pipe, one run for each count."""
    lines = ["## CSV from a pipe (disk, one run each)", "",
             "| rows | wall s | user s | sys s | peak MiB |", "|---|---|---|---|---|"]
    with tempfile.TemporaryDirectory(prefix="batch-vs-floor-", dir=place) as tmp:
        out = Path(tmp) / "out"
        for count in rows:
            fresh(out)

            def feed(pipe, count=count):
                block = []
                for row in csv_rows(count):
                    block.append(row)
                    if len(block) == 4096:
                        pipe.write("".join(block).encode())
                        block = []
                pipe.write("".join(block).encode())
                pipe.close()

            r = measure(tools, [tools["cli"], "batch", "/dev/stdin", "-t", tools["template"], "-o",
                                str(out)], Path(tmp) / "err", stdin=subprocess.PIPE, feed=feed)
            if sum(1 for _ in os.scandir(out)) != count:
                raise SystemExit("batch from a pipe wrote the wrong number of ads")
            shutil.rmtree(out)
            lines.append("| %d | %.3f | %.3f | %.3f | %.1f |" % (
                count, r["wall"], r["user"], r["sys"], r["peak"] / 1024))
            print(lines[-1], flush=True)
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cli", required=True)
    parser.add_argument("--measure", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--template", required=True)
    parser.add_argument("--rows", default="1000,10000,100000")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--disk", required=True, help="a folder on the disk")
    parser.add_argument("--tmpfs", default="/dev/shm", help="a folder on tmpfs")
    parser.add_argument("--stream-rows", default="1000,10000,100000,1000000")
    parser.add_argument("--places", default="disk,tmpfs")
    parser.add_argument("--label", default="", help="a word on what was measured")
    parser.add_argument("--results", help="the RESULTS.md to write the figures into")
    parser.add_argument("--before", help="an earlier bidloom-cli, run beside batch in every round")
    parser.add_argument("--pinned", help="processors (taskset's list) to run the same bidloom-cli"
                                         " on alone, beside it free in every round")
    parser.add_argument("--new-folder", action="store_true",
                        help="bidloom-cli writes into a folder that does not exist yet (the floor"
                             " and Jinja2 are given an empty one, made before they start)")
    args = parser.parse_args()
    global NEW_FOLDER
    NEW_FOLDER = args.new_folder

    tools = {"cli": args.cli, "measure": args.measure, "floor": args.floor,
             "template": args.template, "before": args.before, "pinned": args.pinned}
    if args.before:
        TOOLS.append("before")
    if args.pinned:
        TOOLS.append("pinned")
    rows = [int(n) for n in args.rows.split(",")]
    places = {"disk": args.disk, "tmpfs": args.tmpfs}
    conditions = Conditions()
    rounds = []

    body = []
    for name in args.places.split(","):
        results = run_place(tools, places[name], rows, args.runs)
        for count, per_tool in results:
            for tool, samples in per_tool.items():
                for round_, sample in enumerate(samples):
                    rounds.append({"place": name, "rows": count, "tool": tool, "round": round_,
                                   **sample})
        table = place_table(name, results, args.runs)
        print("\n".join(table) + "\n", flush=True)
        body += table + [""]
    if args.stream_rows:
        body += stream(tools, args.disk, [int(n) for n in args.stream_rows.split(",")])
    conditions.finish()
    lines = ["# Batch against the floor%s" % (": " + args.label if args.label else ""), "",
             "Made by `bench/batch_vs_floor/run`, %s. `templates/classic.tem`, a generated "
             "CSV of six columns (about 260 bytes a row); the floor only creates and writes the "
             "same files (open, write, close), floor+sync then waits until they are on disk "
             "(syncfs), as batch does before it reports success; Jinja2 (Debian's python3-jinja2) does the whole "
             "job and writes the same bytes (checked with diff -r)%s." % (
                 conditions.line(),
                 "; before is the bidloom-cli given with --before, run in the same rounds and "
                 "checked the same way" if args.before else "") + (
                 " Pinned is the same bidloom-cli on processors %s alone (taskset), run in the "
                 "same rounds and checked the same way." % args.pinned if args.pinned else "") + (
                 " bidloom-cli (batch, before) writes into a folder that does not exist yet, the "
                 "others into an empty one made before they start." if args.new_folder else ""),
             ""]
    lines += body
    if not conditions.quiet():
        lines += ["", "The machine was busy (load above a quarter of its cores): the times wait for "
                  "a run on a quiet machine; peak memory and the outputs' check stand."]
    if args.results:
        sys.path.insert(0, str(HERE.parent))
        from results_section import replace_section
        section = "batch_vs_floor" + ("-" + args.label if args.label else "")
        replace_section(args.results, section, "\n".join(lines))
        write_rounds(Path(args.results).with_name("RESULTS-%s-rounds.csv" % section),
                     ["place", "rows", "tool", "round", "wall", "user", "sys", "peak"], rounds)


if __name__ == "__main__":
    main()
