#!/usr/bin/env python3
"""What a benchmark ran on and at: the cores it could use, the load before and after, the
machine, so that every figure in bench/ carries the conditions it was taken in; and the raw
rounds kept beside a summary, one line a run."""
import csv
import os
import platform
from datetime import datetime, timezone


def loadavg():
    """The 1, 5 and 15 minute load averages, as /proc/loadavg gives them."""
    try:
        with open("/proc/loadavg") as f:
            return " ".join(f.read().split()[:3])
    except OSError:
        return "unknown"


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


class Conditions:
    """Taken when a benchmark starts; finish() when it ends."""

    def __init__(self):
        self.started = datetime.now(timezone.utc)
        self.cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") \
            else os.cpu_count()
        self.load_before = loadavg()
        self.load_after = None

    def finish(self):
        self.load_after = loadavg()
        return self

    def line(self):
        """One sentence for a results file."""
        return ("%s, %d cores usable (nproc) of %s, Linux %s; load average (1, 5, 15 min) %s "
                "before and %s after" % (
                    self.started.strftime("%Y-%m-%dT%H:%M+00:00"), self.cores, cpu_model(),
                    platform.release(), self.load_before, self.load_after or loadavg()))

    def quiet(self):
        """Whether the machine was quiet enough for times to stand: a 1-minute load under a
        quarter of the cores, before and after."""
        def first(load):
            try:
                return float(load.split()[0])
            except (ValueError, IndexError):
                return float("inf")
        return max(first(self.load_before), first(self.load_after or loadavg())) < self.cores / 4


def write_rounds(path, fields, rows):
    """The raw rounds: a CSV with one line a run."""
    with open(path, "w", newline="") as f:
        writer = csv.DictWriter(f, fieldnames=fields, lineterminator="\n")
        writer.writeheader()
        for row in rows:
            writer.writerow(row)
