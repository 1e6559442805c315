#!/usr/bin/env python3
"""Expands generated templates with the engine and copies the same files with cat and with dd.

Prints, for each template, the median wall time of each, the engine's ratio to both copies, and
the peak memory (maximum resident set) of each process. cat copies inside the kernel
(copy_file_range) and never brings the bytes into its own memory; dd with 128 KiB blocks reads and
writes them, as any program must that looks at every byte. Usage: bench/expand_vs_cat.py BUILD_DIR [--sizes 1,16,64,256]
[--runs 5] [--dir DIR] [--stream]

With --stream a template of any size, 2 GiB and more, flows through a pipe and is never stored:
the engine's peak memory must stay what it is for 1 MiB.
"""
import argparse
import os
import statistics
import subprocess
import tempfile
import threading

BLOCK = 1 << 20


def literal_heavy(size):
    """Mostly text: one placeholder and one condition in every 4 KiB."""
    unit = (b"<p style=\"margin:0\">" + b"Quality item, carefully packed. " * 124 + b"</p>\n"
            + b"{ITEM.TITLE.TEXT}{IF ITEM.SUBTITLE.TEXT}<i>{ITEM.SUBTITLE.TEXT}</i>{ENDIF}\n")
    return unit, size


def sparse(size):
    """Text with one placeholder in every 64 KiB."""
    unit = b"Quality item, carefully packed. " * 2047 + b"{ITEM.TITLE.TEXT}!\n"
    return unit, size


def dense(size):
    """A placeholder in every 64 bytes or so, a third of them conditional."""
    unit = (b"<td>{ITEM.TITLE.TEXT}</td><td>{ITEM.TITLE.COLOR}</td>"
            b"{IF IMAGE2.TEXT}<img>{ENDIF}<b>{ITEM.TITLE.SIZE}</b>\n")
    return unit, size


def write_template(path, kind, size):
    unit, size = kind(size)
    block = unit * (BLOCK // len(unit) + 1)
    with open(path, "wb") as f:
        written = 0
        while written < size:
            part = block[: min(len(block), size - written)]
            # Never end inside a placeholder: cut the last block at a unit boundary.
            if written + len(part) >= size:
                part = part[: len(part) - len(part) % len(unit)] or unit
            f.write(part)
            written += len(part)


def run(measure, argv, stdout):
    result = subprocess.run([measure, stdout, *argv], capture_output=True, text=True, check=True)
    seconds, peak = result.stdout.split()[:2]
    return float(seconds), int(peak)


def measure(tool, argv, out, runs, feed=None):
    times, peaks = [], []
    for _ in range(runs):
        writer = feed() if feed else None
        t, peak = run(tool, argv, out)
        if writer:
            writer.join()
        times.append(t)
        peaks.append(peak)
    return statistics.median(times), max(peaks)


def feeder(path, kind, size):
    """Writes the template into the named pipe at path while a reader takes it."""
    def feed():
        writer = threading.Thread(target=write_template, args=(path, kind, size))
        writer.start()
        return writer
    return feed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--sizes", default="1,16,64,256", help="template sizes in MiB")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--dir", default=None, help="where the templates are written")
    parser.add_argument("--stream", action="store_true",
                        help="feed each template through a named pipe as it is generated, output"
                             " to /dev/null: sizes past the disk's room, nothing stored (times"
                             " then include the generator's)")
    args = parser.parse_args()
    bench = os.path.join(os.path.abspath(args.build_dir), "bench")
    expand = os.path.join(bench, "expand_file")
    tool = os.path.join(bench, "measure")

    print(f"{'template':<14}{'MiB':>5}{'cat s':>8}{'dd s':>8}{'expand s':>10}{'/cat':>6}"
          f"{'/dd':>6}{'cat KiB':>9}{'dd KiB':>8}{'expand KiB':>11}")
    with tempfile.TemporaryDirectory(dir=args.dir) as tmp:
        templ = os.path.join(tmp, "t.tem")
        out = os.devnull if args.stream else os.path.join(tmp, "out.htm")
        if args.stream:
            os.mkfifo(templ)
        for kind in (sparse, literal_heavy, dense):
            for mib in (int(s) for s in args.sizes.split(",")):
                feed = feeder(templ, kind, mib * BLOCK) if args.stream else None
                if not args.stream:
                    write_template(templ, kind, mib * BLOCK)
                    measure(tool, ["cat", templ], out, 1)  # warm the page cache
                cat_t, cat_peak = measure(tool, ["cat", templ], out, args.runs, feed)
                dd_t, dd_peak = measure(tool, ["dd", f"if={templ}", "bs=128K", "status=none"],
                                        out, args.runs, feed)
                exp_t, exp_peak = measure(tool, [expand, templ, "/dev/stdout"], out, args.runs,
                                          feed)
                print(f"{kind.__name__:<14}{mib:>5}{cat_t:>8.3f}{dd_t:>8.3f}{exp_t:>10.3f}"
                      f"{exp_t / cat_t:>6.2f}{exp_t / dd_t:>6.2f}{cat_peak:>9}{dd_peak:>8}"
                      f"{exp_peak:>11}", flush=True)


if __name__ == "__main__":
    main()
