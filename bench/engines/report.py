#!/usr/bin/env python3
"""Turns the benchmark's JSON into the Markdown of bench/RESULTS.md: the goals first, then one
table per input kind. Usage: report.py RESULTS_JSON > RESULTS.md"""
import json
import sys

import bench
import document


def by_case(rows):
    cases = {}
    for row in rows:
        cases.setdefault((row["kind"], row["size"]), {})[row["engine"]] = row
    return cases


def ok(engines, engine):
    return engines.get(engine, {}).get("status") == "ok"


def goals(cases):
    """Per kind and size from 1 MiB: the fastest peer's time over bidloom-cli's, bidloom-cli's
    time over cat's and dd's, and bidloom-cli's peak memory."""
    big = [label for label, size in bench.SIZES.items() if size >= bench.MIB]
    lines = ["| input | size | fastest peer | its time / bidloom-cli's | bidloom-cli / cat | "
             "bidloom-cli / dd | bidloom-cli peak MiB |", "|---|---|---|---|---|---|---|"]
    for kind in document.KINDS:
        for label in big:
            engines = cases.get((kind, label), {})
            if not ok(engines, "bidloom-cli"):
                continue
            cli = engines["bidloom-cli"]["median"]
            peers = [e for e in bench.PEERS if ok(engines, e)]
            fastest = min(peers, key=lambda e: engines[e]["median"]) if peers else None
            lines.append("| %s | %s | %s | %s | %s | %s | %.1f |" % (
                kind, label, fastest or "none ran",
                "%.2f" % (engines[fastest]["median"] / cli) if fastest else "",
                "%.2f" % (cli / engines["cat"]["median"]) if ok(engines, "cat") else "",
                "%.2f" % (cli / engines["dd"]["median"]) if ok(engines, "dd") else "",
                engines["bidloom-cli"]["peak_kib"] / 1024))
    return lines


def table(engines):
    cat = engines.get("cat", {})
    cli = engines.get("bidloom-cli", {})
    out = []
    for engine in bench.ENGINES:
        row = engines.get(engine)
        if row is None:
            continue
        if row["status"] != "ok":
            out.append("| %s | | | | | | %s |" % (engine, row["status"]))
            continue
        mbps = row["out_bytes"] / row["median"] / 1e6
        to_cat = ("%.2f" % (row["median"] / cat["median"])) if cat.get("status") == "ok" else ""
        to_cli = ("%.1f" % (row["median"] / cli["median"])) if cli.get("status") == "ok" else ""
        out.append("| %s | %s | %s | %s | %s | %.1f | ok (%d runs) |" % (
            engine, bench.fmt(row["median"]), ("%.0f" if mbps >= 10 else "%.2f") % mbps, to_cat, to_cli, row["peak_kib"] / 1024,
            row["runs"]))
    return out


def main():
    results = json.loads(open(sys.argv[1]).read())
    m = results["machine"]
    cases = by_case(results["rows"])
    print("# Template engines: the last run\n")
    print("Made by `bench/engines/run`, %s, on %d cores of %s, %.1f GiB memory, Linux %s.\n"
          % (m["when"], m["nproc"], m["cpu"], m["memory_gib"], m["kernel"]))
    print("Every engine expands the same ad into the same output from its own form of one "
          "abstract document (plain values, a section that vanishes when its value is empty, "
          "HTML values with escaping off); every output was compared byte for byte with the "
          "expected one (but for the baselines cat and dd, which copy the template; cat copies "
          "within the kernel with copy_file_range, dd through user space as an engine must). "
          "Time is the whole process's median wall time, output written to a file; MB/s is output bytes (10^6) per second; \"x cat\" is the time over cat's; "
          "\"x bidloom-cli\" is the time over bidloom-cli's (how many times bidloom-cli is "
          "faster); peak is the maximum resident set.\n")
    print("Inputs: **literal** one placeholder per 64 KiB; **kib** one per KiB; **dense** one "
          "per 64 bytes; **hidden** a section with an empty value hides nine tenths of every "
          "64 KiB; **boundary** a placeholder across every %d-byte chunk boundary of Bidloom's "
          "reader.\n" % document.CHUNK)
    print("## Goals\n")
    print("\n".join(goals(cases)) + "\n")
    for kind in document.KINDS:
        labels = [label for label in bench.SIZES if (kind, label) in cases]
        if not labels:
            continue
        print("## %s\n" % kind)
        for label in labels:
            print("### %s\n" % label)
            print("| engine | median | MB/s | x cat | x bidloom-cli | peak MiB | status |")
            print("|---|---|---|---|---|---|---|")
            print("\n".join(table(cases[(kind, label)])) + "\n")


if __name__ == "__main__":
    main()
