#!/usr/bin/env python3
"""bidloom-cli batch's peak memory and system calls a row, with and without a FILE column.

Peak memory: batch of a CSV streamed from a pipe into a new folder on the disk, at each --rows,
once with the rows numbered (1.htm, 2.htm, ...) and once with a FILE column naming each ad
(lamp-1.htm, ...); the peak resident set and the context switches come from the kernel's
account of the process (wait4). The check: each run wrote one ad a row, and the named run's
ads are the numbered run's, byte for byte; with --before, an earlier bidloom-cli runs the same
and its folders must hold the same files.

System calls: with strace installed, --strace-rows rows of each kind into a new folder and into
an existing one, counted by strace -c -f; printed a row. Counts of calls and peak memory do not
depend on the machine's load; the wall times in the rounds file do, and are kept only as raw
figures.

Usage: bench/batch_memory.py CLI [--before CLI] [--measure build/dev/bench/measure] [--rows 100000,300000,1000000]
[--dir FOLDER_ON_DISK] [--strace-rows 10000] [--results bench/BATCH_MEMORY.md]
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(HERE))
from conditions import Conditions, write_rounds  # noqa: E402

FIELDS = ["tool", "rows", "named", "peak_kib", "wall_s", "user_s", "sys_s", "voluntary_cs",
          "involuntary_cs"]
CALLS = ["openat", "write", "close", "newfstatat", "fstat", "statx", "linkat", "renameat2",
         "futex", "syncfs"]


def csv_rows(count, named):
    yield "ITEM.TITLE.TEXT,ITEM.DESCRIPTION.TEXT,EMAIL.TEXT%s\r\n" % (",FILE" if named else "")
    for i in range(1, count + 1):
        yield ('"Brass desk lamp no. %d, 1950s","Solid brass, rewired.\nShips insured.",'
               'seller@example.com%s\r\n' % (i, ",lamp-%d.htm" % i if named else ""))


def feed(pipe, count, named):
    block = []
    for row in csv_rows(count, named):
        block.append(row)
        if len(block) == 4096:
            pipe.write("".join(block).encode())
            block = []
    pipe.write("".join(block).encode())
    pipe.close()


def run_batch(measure, cli, template, out, count, named, prefix=()):
    """One batch from a pipe into out, through the measure program (a small process of its own,
    so that the peak is the command's, not this script's): its figures."""
    argv = [measure, os.devnull, *prefix, cli, "batch", "/dev/stdin", "-t", template, "-o",
            str(out)]
    proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    writer = threading.Thread(target=feed, args=(proc.stdin, count, named))
    writer.start()
    # Standard error first, to its end: measure writes its one line only after the command.
    err = proc.stderr.read()
    out_text = proc.stdout.read()
    proc.wait()
    writer.join()
    if proc.returncode != 0:
        raise SystemExit("%s failed (%d): %s" % (cli, proc.returncode, err[-400:].decode()))
    wall, peak, user, system, voluntary, involuntary = out_text.decode().split()[:6]
    return {"peak_kib": int(peak), "wall_s": wall, "user_s": user, "sys_s": system,
            "voluntary_cs": int(voluntary), "involuntary_cs": int(involuntary)}


def ad_name(i, named):
    return "lamp-%d.htm" % i if named else "%d.htm" % i


def check_count(out, count):
    written = sum(1 for _ in os.scandir(out))
    if written != count:
        raise SystemExit("%s holds %d ads for %d rows" % (out, written, count))


CHECKED = 10000  # ads read back a run, spread evenly over the rows, the first and last among them


def checked_rows(count):
    step = max(1, count // CHECKED)
    return sorted(set(range(1, count + 1, step)) | {count})


def digests(out, named, count):
    """The hashes of the ads of checked_rows(), read as the run ends: reading a million files back
    from a busy disk takes longer than writing them."""
    result = []
    for i in checked_rows(count):
        with open(out / ad_name(i, named), "rb") as f:
            result.append(hashlib.sha1(f.read()).digest())
    return result


def check_same(a, b, what):
    if a != b:
        row = next(i for i, (x, y) in enumerate(zip(a, b), 1) if x != y)
        raise SystemExit("%s differ at row %d" % (what, row))


def remove_later(folder, removals):
    """A folder of ads removed on a thread of its own: a million files take minutes to remove on
    a busy disk, and neither the peaks nor the counts depend on what the disk is doing."""
    gone = folder.with_name(folder.name + ".gone-%d" % len(removals))
    folder.rename(gone)
    thread = threading.Thread(target=shutil.rmtree, args=(gone,), kwargs={"ignore_errors": True})
    thread.start()
    removals.append(thread)


def memory(args, work, rounds, removals):
    table = []
    for count in args.rows:
        peaks = {}
        ads = {}
        for tool, cli in [("batch", args.cli)] + ([("before", args.before)] if args.before else []):
            for named in (False, True):
                out = work / ("%s-%s" % (tool, "named" if named else "numbered"))
                r = run_batch(args.measure, cli, args.template, out, count, named)
                check_count(out, count)
                ads[(tool, named)] = digests(out, named, count)
                remove_later(out, removals)
                rounds.append({"tool": tool, "rows": count, "named": int(named), **r})
                print(rounds[-1], flush=True)
                peaks[(tool, named)] = r["peak_kib"]
            check_same(ads[(tool, False)], ads[(tool, True)],
                       "%s's numbered and named ads" % tool)
        if args.before:
            for named in (False, True):
                check_same(ads[("batch", named)], ads[("before", named)],
                           "batch's and before's ads")
        table.append((count, peaks))
    return table


def strace_counts(args, work):
    """{(tool, named, existing): {call: count}} for --strace-rows rows."""
    if shutil.which("strace") is None or not args.strace_rows:
        return {}
    counts = {}
    tools = [("batch", args.cli)] + ([("before", args.before)] if args.before else [])
    for tool, cli in tools:
        for named in (False, True):
            for existing in (False, True):
                out = work / "strace-out"
                shutil.rmtree(out, ignore_errors=True)
                if existing:
                    out.mkdir()
                log = work / "strace.txt"
                # The folder must not exist for a new one: run_batch's out is made only when
                # existing; strace follows the writing thread too.
                run_batch(args.measure, cli, args.template, out, args.strace_rows, named,
                          prefix=("strace", "-f", "-c", "-o", str(log)))
                check_count(out, args.strace_rows)
                calls = {}
                for line in log.read_text().splitlines():
                    parts = line.split()
                    if len(parts) >= 5 and parts[-1].isidentifier() and parts[3].isdigit():
                        calls[parts[-1]] = int(parts[3])
                counts[(tool, named, existing)] = calls
                shutil.rmtree(out)
    return counts


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("cli")
    parser.add_argument("--before", help="an earlier bidloom-cli, run the same way")
    parser.add_argument("--measure", default=str(ROOT / "build" / "dev" / "bench" / "measure"),
                        help="bench/measure, built")
    parser.add_argument("--template", default=str(ROOT / "templates" / "classic.tem"))
    parser.add_argument("--rows", default="100000,300000,1000000")
    parser.add_argument("--dir", default=str(ROOT / "build" / "bench-memory"),
                        help="a folder on the disk for the ads")
    parser.add_argument("--strace-rows", type=int, default=10000)
    parser.add_argument("--results", default=str(HERE / "BATCH_MEMORY.md"))
    args = parser.parse_args()
    args.rows = [int(n) for n in args.rows.split(",")]

    conditions = Conditions()
    Path(args.dir).mkdir(parents=True, exist_ok=True)
    rounds = []
    work = Path(tempfile.mkdtemp(prefix="batch-memory-", dir=args.dir))
    removals = []
    table = memory(args, work, rounds, removals)
    counts = strace_counts(args, work)
    conditions.finish()

    before = bool(args.before)
    lines = ["# batch's peak memory and system calls a row", "",
             "Made by `bench/batch_memory.py`, %s. `%s`, a CSV of three columns (and FILE) "
             "streamed from a pipe into a new folder on the disk; one ad a row checked, and up to "
             "%d ads of each run, spread evenly over the rows, checked to be the same bytes in the "
             "numbered and the named run%s. Peak resident "
             "memory from the kernel's account of the process (wait4). It does not depend on the "
             "load; wall times, which do, are only in the rounds file "
             "(`bench/BATCH_MEMORY-rounds.csv`)." % (
                 conditions.line(), os.path.relpath(args.template, ROOT), CHECKED,
                 "; before is the bidloom-cli given with --before, its ads checked the same way"
                 if before else ""), "",
             "| rows | numbered, MiB | FILE column, MiB |%s" % (
                 " before numbered, MiB | before FILE, MiB |" if before else ""),
             "|---|---|---|" + ("---|---|" if before else "")]
    for count, peaks in table:
        row = "| %d | %.1f | %.1f |" % (count, peaks[("batch", False)] / 1024,
                                         peaks[("batch", True)] / 1024)
        if before:
            row += " %.1f | %.1f |" % (peaks[("before", False)] / 1024,
                                       peaks[("before", True)] / 1024)
        lines.append(row)
    lines += ["", "With a FILE column batch keeps, for each ad written, what finds a later row whose "
              "name reaches the same file (`FileTags` in core/io): an index of four bytes a slot "
              "(the place of the ad's record and eight bits of its file number's hash, the slots "
              "at most 85 % full, grown by a quarter and built again from the records), and a "
              "record of 24 bytes (the file's number and the row's line) in an unnamed file in "
              "the system's temporary folder, read back to confirm a match. So memory grows by "
              "about five bytes an ad, not by the names, and the temporary file by 24."]
    if counts:
        lines += ["", "## System calls a row (strace -c -f, %d rows)" % args.strace_rows, "",
                  "Counted over the whole run and divided by the rows: the start's few calls "
                  "are in them. futex depends on how the two threads meet, and so on the load.",
                  "", "| tool | FILE | folder | " + " | ".join(CALLS) + " |",
                  "|---|---|---|" + "---|" * len(CALLS)]
        for (tool, named, existing), calls in counts.items():
            lines.append("| %s | %s | %s | %s |" % (
                tool, "yes" if named else "no", "existing" if existing else "new",
                " | ".join("%.2f" % (calls.get(c, 0) / args.strace_rows) for c in CALLS)))
    text = "\n".join(lines) + "\n"
    Path(args.results).write_text(text)
    write_rounds(Path(args.results).with_name(Path(args.results).stem + "-rounds.csv"), FIELDS,
                 rounds)
    print(text, flush=True)
    # The folders of ads go last: a million files take minutes to remove on a busy disk.
    for thread in removals:
        thread.join()
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
