#!/usr/bin/env python3
"""bidloom-cli batch of a folder of ad files (the whole shop, with shared texts) against batch of
the same ads from a CSV with the same template and texts, and the shop with --check against the
shop without; then the shop's peak memory at a tenth of the ads and at all of them.

Each round runs, in turn and each into a new folder after a sync: the CSV batch, the shop, the
shop with --check. Printed: the median wall time of each, the median of the rounds' ratios, the
peak resident memory, and the time of a second shop run into a folder that holds every ad already
(nothing changed, nothing written).
Usage: bench/shop_vs_batch.py CLI MEASURE [--ads N] [--runs R] [--dir DIR]
(MEASURE: bench/measure.cpp built, which reports the command's own peak, not this script's.)
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

SHIPPING = ("<p><b>Shipping.</b> Ships insured within two working days from K\u00f6ln, in a "
            "double box; combined shipping for several lots.</p>\n")
RETURNS = ("<p><b>Returns.</b> 30 days, money back \u2713; the buyer pays the return "
           "postage.</p>\n")


def template():
    """classic.tem with the two shared texts before its end."""
    text = (ROOT / "templates" / "classic.tem").read_bytes()
    at = text.rindex(b"</html>")
    return text[:at] + b"{IF TEXT shipping}{TEXT shipping}{ENDIF}{TEXT returns}" + text[at:]


def ad(i):
    title = "Brass desk lamp no. %d, 1950s" % i
    subtitle = "Working \u2013 original shade"
    description = ("Solid brass, caf\u00e9 finish, rewired in 2024 with a new plug and switch.\n"
                   "Ships insured from K\u00f6ln in a double box.\nAsk for more pictures \u2713")
    image = "https://img.example.com/lots/%d/front.jpg" % i
    colour = (i * 2654435761) & 0xFFFFFF
    return title, subtitle, description, colour, image, "seller@example.com"


def cp1252(text):
    return text.encode("cp1252", errors="xmlcharrefreplace")


def ad_file(i, templ):
    """The ad as Save Ad writes it: "G", then the 20 fields, each ended by a NUL."""
    title, subtitle, description, colour, image, email = ad(i)
    rgb = ((colour >> 16) & 0xFF) | (colour & 0xFF00) | ((colour & 0xFF) << 16)
    colours = "%d 0 0 0 0 0 0 16777215 " % rgb
    fields = [title, subtitle, image, "", email, "", "", "", "5", "4",
              description.replace("\n", "\r\n"), "3", "3", str(100000 + i), "3", "", "3", "3",
              colours, templ]
    return b"G" + b"".join(cp1252(f) + b"\0" for f in fields)


def csv_file(path, count):
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write("FILE,ITEM.TITLE.TEXT,ITEM.SUBTITLE.TEXT,ITEM.DESCRIPTION.TEXT,ITEM.TITLE.COLOR,"
                "IMAGE1.TEXT,EMAIL.TEXT,AUCTIONID.TEXT\r\n")
        for i in range(count):
            title, subtitle, description, colour, image, email = ad(i)
            f.write('%06d.htm,"%s",%s,"%s",#%06X,%s,%s,%d\r\n' % (
                i, title, subtitle, description, colour, image, email, 100000 + i))


MEASURE = None


def run(argv, cwd):
    """Wall seconds and peak KiB of one run."""
    subprocess.run(["sync"])
    result = subprocess.run([MEASURE, os.devnull, *argv], cwd=cwd, capture_output=True)
    if result.returncode != 0:
        raise SystemExit("%s failed: %s" % (" ".join(argv), result.stderr[-400:]))
    wall, peak = result.stdout.decode().split()[:2]
    return float(wall), int(peak)


def make_shop(work, count):
    ads = work / ("ads-%d" % count)
    if not ads.exists():
        ads.mkdir()
        for i in range(count):
            (ads / ("%06d.bdl" % i)).write_bytes(ad_file(i, "shop.tem"))
    csv = work / ("ads-%d.csv" % count)
    if not csv.exists():
        csv_file(csv, count)
    return ads, csv


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("measure")
    parser.add_argument("--ads", type=int, default=100000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--dir", default=None, help="the work folder, on the disk")
    args = parser.parse_args()
    cli = str(Path(args.cli).resolve())
    global MEASURE
    MEASURE = str(Path(args.measure).resolve())
    work = Path(args.dir or tempfile.mkdtemp(prefix="bidloom-shop-"))
    work.mkdir(parents=True, exist_ok=True)
    (work / "shop.tem").write_bytes(template())
    texts = work / "texts"
    texts.mkdir(exist_ok=True)
    (texts / "shipping.htm").write_text(SHIPPING, encoding="utf-8")
    (texts / "returns.htm").write_text(RETURNS, encoding="utf-8")
    ads, csv = make_shop(work, args.ads)

    def out(name):
        path = work / name
        shutil.rmtree(path, ignore_errors=True)
        return str(path)

    commands = {
        "csv batch": lambda: [cli, "batch", str(csv), "-t", "shop.tem", "-o", out("o-csv"),
                              "--texts", "texts"],
        "shop": lambda: [cli, "batch", str(ads), "-o", out("o-shop"), "--texts", "texts"],
        "shop --check": lambda: [cli, "batch", str(ads), "-o", out("o-check"), "--texts",
                                 "texts", "--check"],
    }
    times = {name: [] for name in commands}
    peaks = {name: 0 for name in commands}
    ratios = {"shop / csv batch": [], "shop --check / shop": []}
    for _ in range(args.runs):
        got = {}
        for name, argv in commands.items():
            wall, peak = run(argv(), work)
            got[name] = wall
            times[name].append(wall)
            peaks[name] = max(peaks[name], peak)
        ratios["shop / csv batch"].append(got["shop"] / got["csv batch"])
        ratios["shop --check / shop"].append(got["shop --check"] / got["shop"])
    # The same again into the folder that holds every ad: nothing is written.
    again, again_peak = run([cli, "batch", str(ads), "-o", str(work / "o-shop"), "--texts",
                             "texts"], work)
    # Memory at a tenth of the ads.
    small_ads, _ = make_shop(work, args.ads // 10)
    _, small_peak = run([cli, "batch", str(small_ads), "-o", out("o-small"), "--texts", "texts"],
                        work)

    print("%d ads, %d rounds, %s" % (args.ads, args.runs, time.strftime("%Y-%m-%dT%H:%M%z")))
    print("| run | median wall s | peak MiB |")
    print("|---|---|---|")
    for name in commands:
        print("| %s | %.3f | %.1f |" % (name, statistics.median(times[name]), peaks[name] / 1024))
    print("| shop again, nothing changed | %.3f | %.1f |" % (again, again_peak / 1024))
    print("| shop of %d ads | | %.1f |" % (args.ads // 10, small_peak / 1024))
    for name, values in ratios.items():
        print("%s: median %.2f (rounds: %s)" % (name, statistics.median(values),
                                                 ", ".join("%.2f" % v for v in values)))
    if not args.dir:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
