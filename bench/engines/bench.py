#!/usr/bin/env python3
"""Runs every engine on every input of the benchmark, checks each output byte for byte, and
writes the table: median whole-process wall time, output MB/s, ratios to cat and to
bidloom-cli, and peak memory (the process's maximum resident set, from GNU time)."""
import argparse
import filecmp
import json
import os
import platform
import shutil
import statistics
import subprocess
import threading
import time
from datetime import datetime, timezone
from pathlib import Path

import document

KIB, MIB, GIB = 1 << 10, 1 << 20, 1 << 30
SIZES = {"1KiB": KIB, "64KiB": 64 * KIB, "1MiB": MIB, "10MiB": 10 * MIB, "100MiB": 100 * MIB,
         "1GiB": GIB}
# Engines that stream their template run at 1 GiB too; the others hold it whole in memory.
STREAMING = {"cat", "dd", "bidloom-cli", "envsubst"}
# cat copies within the kernel (copy_file_range); dd passes every byte through user space, as
# an engine must.
BASELINES = ["cat", "dd"]
ENGINES = BASELINES + ["bidloom-cli", "envsubst", "ctemplate", "mustache", "jinja2", "handlebars"]
PEERS = ENGINES[3:]


def commands(engine, template, work, tools):
    """The command and standard input of one engine."""
    if engine == "cat":
        return ["cat", str(template)], None
    if engine == "dd":
        return ["dd", "if=" + str(template), "bs=256K", "status=none"], None
    if engine == "bidloom-cli":
        return [tools["cli"], "generate", str(work / "ad.bdl"), "-t", str(template)], None
    if engine == "envsubst":
        names = " ".join("$" + n for n in document.VALUES)
        return ["envsubst", names], template
    if engine == "ctemplate":
        return [tools["ctemplate"], str(template), str(work / "values.tsv")], None
    if engine == "mustache":
        return [tools["mustache"], str(template), str(work / "values.tsv")], None
    if engine == "jinja2":
        return ["/usr/bin/python3", tools["jinja2"], str(template), str(work / "values.json")], None
    return ["node", tools["handlebars"], str(template), str(work / "values.json")], None


def run_once(argv, stdin_path, out_path, env, timeout):
    """Wall seconds and peak resident KiB of one run, or raises on failure or timeout."""
    # GNU time starts the engine from its own small process: a child forked from Python would
    # count Python's pages in its peak.
    peak_file = out_path.with_suffix(".peak")
    argv = ["/usr/bin/time", "-f", "%M", "-o", str(peak_file)] + argv
    with open(out_path, "wb") as out, open(stdin_path or os.devnull, "rb") as stdin:
        start = time.perf_counter()
        proc = subprocess.Popen(argv, stdin=stdin, stdout=out, stderr=subprocess.PIPE, env=env)
        timer = threading.Timer(timeout, proc.kill)
        timer.start()
        errors = proc.stderr.read().decode(errors="replace").strip()
        proc.wait()
        wall = time.perf_counter() - start
        timer.cancel()
    if wall >= timeout:
        raise RuntimeError("timeout after %d s" % timeout)
    if proc.returncode != 0:
        raise RuntimeError("exit %d: %s" % (proc.returncode, errors[-200:]))
    peak = int(peak_file.read_text().split()[-1])
    peak_file.unlink()
    return wall, peak


def measure(engine, template, expected, work, tools, env, args):
    out = work / ("%s.out" % engine)
    argv, stdin = commands(engine, template, work, tools)
    try:
        first, peak = run_once(argv, stdin, out, env, args.timeout)
        if engine not in BASELINES and not filecmp.cmp(out, expected, shallow=False):
            return {"status": "WRONG OUTPUT"}
        size = out.stat().st_size
        runs = args.runs if first < 5 else (3 if first < 30 else 1)
        times = [first] if runs == 1 else []
        for _ in range(runs if runs > 1 else 0):
            wall, rss = run_once(argv, stdin, out, env, args.timeout)
            times.append(wall)
            peak = max(peak, rss)
        return {"status": "ok", "median": statistics.median(times), "runs": len(times),
                "out_bytes": size, "peak_kib": peak}
    except (RuntimeError, OSError) as error:
        return {"status": str(error)}
    finally:
        out.unlink(missing_ok=True)


def too_big(last, size, args):
    """Why the engine is not run at this size, judged by its last run, or None."""
    # Below 1 MiB the start of the process outweighs the work: nothing to scale from.
    if last is None or last[0] < MIB:
        return None
    last_size, label, result = last
    grow = size / last_size
    seconds = result["median"] * grow
    gib = result["peak_kib"] * grow / (1 << 20)
    if seconds > args.timeout:
        return "would take about %.0f s (%s at %s)" % (seconds, fmt(result["median"]), label)
    if gib > args.memory:
        return "would need about %.0f GiB (%.0f MiB at %s)" % (
            gib, result["peak_kib"] / 1024, label)
    return None


def fmt(seconds):
    return "%.1f ms" % (seconds * 1e3) if seconds < 1 else "%.2f s" % seconds


def machine():
    cpu = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo")
                if line.startswith("model name")), platform.processor())
    mem = next(int(line.split()[1]) for line in open("/proc/meminfo")
               if line.startswith("MemTotal"))
    return {"nproc": os.cpu_count(), "cpu": cpu, "memory_gib": round(mem / (1 << 20), 1),
            "kernel": platform.release(), "when": datetime.now(timezone.utc).isoformat(
                timespec="minutes")}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--tools", required=True, help="JSON with the paths of the drivers")
    parser.add_argument("--work", required=True, type=Path)
    parser.add_argument("--kinds", default=",".join(document.KINDS))
    parser.add_argument("--sizes", default=",".join(SIZES))
    parser.add_argument("--engines", default=",".join(ENGINES))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--timeout", type=int, default=120,
                        help="seconds; an engine expected to take longer is skipped")
    parser.add_argument("--memory", type=float, default=6,
                        help="GiB; an engine expected to need more is skipped")
    parser.add_argument("--results", type=Path, required=True, help="the JSON to write")
    args = parser.parse_args()

    tools = json.loads(Path(args.tools).read_text())
    args.work.mkdir(parents=True, exist_ok=True)
    env = dict(os.environ, **document.write_values(args.work))
    engines = args.engines.split(",")
    results = {"machine": machine(), "rows": []}
    for kind in args.kinds.split(","):
        # An engine that failed at one size is not run at the larger ones, nor one whose time or
        # memory, grown with the size, would pass the limits.
        given_up = {}
        last = {}
        for label in args.sizes.split(","):
            size = SIZES[label]
            if kind == "boundary" and size < 2 * document.CHUNK:
                continue
            folder = args.work / ("%s-%s" % (kind, label))
            folder.mkdir(exist_ok=True)
            wanted = [e for e in engines if size < GIB or e in STREAMING]
            syntaxes = [e for e in wanted if e not in BASELINES] + ["bidloom-cli"]
            templates = document.write_inputs(kind, size, set(syntaxes), folder)
            for baseline in BASELINES:
                templates[baseline] = templates["bidloom-cli"]
            for engine in engines:
                if engine not in wanted:
                    result = {"status": "skipped: holds the whole template in memory"}
                elif templates[engine] is None:
                    result = {"status": "skipped: has no sections"}
                elif engine in given_up:
                    result = {"status": "skipped: " + given_up[engine]}
                elif reason := too_big(last.get(engine), size, args):
                    result = {"status": "skipped: " + reason}
                else:
                    result = measure(engine, templates[engine], folder / "expected.out",
                                     args.work, tools, env, args)
                    if result["status"] == "ok":
                        last[engine] = (size, label, result)
                    elif result["status"] != "WRONG OUTPUT":
                        given_up[engine] = "%s at %s" % (result["status"], label)
                row = dict(kind=kind, size=label, engine=engine, **result)
                results["rows"].append(row)
                print(json.dumps(row), flush=True)
            shutil.rmtree(folder)
            args.results.write_text(json.dumps(results, indent=1))


if __name__ == "__main__":
    main()
