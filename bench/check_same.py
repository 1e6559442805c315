#!/usr/bin/env python3
"""Runs "bidloom-cli check" of two builds over the same inputs and compares what each prints
(stdout and stderr) and its exit code: every shipped template alone and with every sample ad,
every seed of the templatecheck fuzzer and every shape of bench/check_vs_read.py at 1 and
16 MiB, alone and with the kettle ad. A change meant only to make the check faster must leave
all of it byte for byte as it was.
Usage: bench/check_same.py OLD_BUILD_DIR NEW_BUILD_DIR [--dir DIR]
"""
import argparse
import glob
import os
import subprocess
import sys
import tempfile

import check_vs_read

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run(cli, argv, cwd):
    result = subprocess.run([cli, "check", *argv], capture_output=True, cwd=cwd)
    return result.stdout, result.stderr, result.returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("old_build")
    parser.add_argument("new_build")
    parser.add_argument("--dir", default=None, help="where the shapes are written")
    args = parser.parse_args()
    clis = [os.path.join(os.path.abspath(b), "program", "bidloom-cli")
            for b in (args.old_build, args.new_build)]

    templates = sorted(glob.glob(os.path.join(ROOT, "templates", "*.tem")) +
                       glob.glob(os.path.join(ROOT, "templates", "*.htm")))
    ads = sorted(glob.glob(os.path.join(ROOT, "samples", "*.bdl")) +
                 glob.glob(os.path.join(ROOT, "samples", "*.lwk")) +
                 glob.glob(os.path.join(ROOT, "tests", "browser", "ads", "*.bdl")))
    kettle = os.path.join(ROOT, "samples", "kettle.bdl")
    seeds = sorted(glob.glob(os.path.join(ROOT, "fuzz", "corpus", "templatecheck", "*")))

    cases = []
    for templ in templates:
        cases.append([templ])
        cases += [[templ, "--ad", ad] for ad in ads]
    for seed in seeds:
        cases += [[seed], [seed, "--ad", kettle]]

    differ = 0
    with tempfile.TemporaryDirectory(dir=args.dir) as tmp:
        for name, make in check_vs_read.shapes().items():
            for mib in (1, 16):
                shape = os.path.join(tmp, f"{name}-{mib}.tem")
                check_vs_read.write_template(shape, make(mib * check_vs_read.MIB),
                                             mib * check_vs_read.MIB)
                cases += [[shape], [shape, "--ad", kettle]]
        for argv in cases:
            old, new = (run(cli, argv, ROOT) for cli in clis)
            if old != new:
                differ += 1
                print("differs:", " ".join(os.path.relpath(a, ROOT) if os.sep in a else a
                                           for a in argv))
        print(f"{len(cases)} checks, {differ} differ")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
