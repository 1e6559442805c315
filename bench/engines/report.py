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


def goals(cases):
    lines = []
    big = [label for label, size in bench.SIZES.items() if size >= bench.MIB]
    worst = None
    for (kind, label), engines in cases.items():
        cli = engines.get("bidloom-cli", {})
        if label not in big or cli.get("status") != "ok":
            continue
        peers = [e for e in bench.PEERS if engines.get(e, {}).get("status") == "ok"]
        if not peers:
            continue
        fastest = min(peers, key=lambda e: engines[e]["median"])
        ratio = engines[fastest]["median"] / cli["median"]
        if worst is None or ratio < worst[0]:
            worst = (ratio, kind, label, fastest)
        if label == "100MiB":
            lines.append("- %s, 100 MiB: bidloom-cli %.1fx faster than the fastest peer "
                         "(%s)" % (kind, ratio, fastest))
    if worst:
        lines.insert(0, "- Closest race at 1 MiB and more: %.1fx ahead of %s (%s, %s)"
                     % (worst[0], worst[3], worst[1], worst[2]))
    for (kind, label), engines in cases.items():
        cli, cat, dd = (engines.get(e, {}) for e in ("bidloom-cli", "cat", "dd"))
        if kind == "literal" and all(r.get("status") == "ok" for r in (cli, cat, dd)):
            lines.append("- literal, %s: bidloom-cli takes %.2fx the time of cat, %.2fx that of dd"
                         % (label, cli["median"] / cat["median"], cli["median"] / dd["median"]))
    peaks = {label: engines["bidloom-cli"]["peak_kib"] for (kind, label), engines in cases.items()
             if engines.get("bidloom-cli", {}).get("status") == "ok" and label in big}
    if peaks:
        lines.append("- bidloom-cli peak memory from 1 MiB to 1 GiB: %.1f to %.1f MiB"
                     % (min(peaks.values()) / 1024, max(peaks.values()) / 1024))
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
        out.append("| %s | %s | %.0f | %s | %s | %.1f | ok (%d runs) |" % (
            engine, bench.fmt(row["median"]), mbps, to_cat, to_cli, row["peak_kib"] / 1024,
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
