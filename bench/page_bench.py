"""The map page of --html in Debian's headless Chromium: how long a level
takes to show, how long a step of panning takes to draw, and how many bytes
the page adds to a run's pictures.

    python3 bench/page_bench.py build/zarquex build/demo.rom [--runs N]

For each level of the demo ROM the page is opened afresh N times (default
5) at the fitted zoom and at zoom 2; "first view" is the time from the
start of the navigation until every pixel of the view is drawn (the page's
own clock). Then the view is panned right by half its width at a time,
40 times, and each redraw is timed, new chunks drawn included."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "browser"))
import harness  # noqa: E402

VIEW_W, VIEW_H = 1280, 720


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("zarquex")
    parser.add_argument("rom")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="zarquex-page-bench-")
    try:
        plain = os.path.join(work, "plain")
        page = os.path.join(work, "page")
        os.mkdir(plain)
        os.mkdir(page)
        subprocess.run([args.zarquex, "-q", "--all", "-o", plain, args.rom], check=True)
        subprocess.run([args.zarquex, "-q", "--all", "--html", "-o", page, args.rom], check=True)
        pictures = sum(os.path.getsize(os.path.join(plain, f)) for f in os.listdir(plain))
        total = sum(os.path.getsize(os.path.join(page, f)) for f in os.listdir(page))
        scripts = sorted(f for f in os.listdir(page) if f.endswith(".js"))
        levels = [int(f[6:8]) for f in scripts]
        index = os.path.getsize(os.path.join(page, "index.html"))
        sizes = [os.path.getsize(os.path.join(page, f)) for f in scripts]
        print("bytes --html adds: %d in all for %d levels (%d a level with index.html shared out); "
              "index.html %d; Level_NN.js %d to %d; the pictures themselves %d" % (
                  total - pictures, len(levels), (total - pictures) // len(levels), index, min(sizes),
                  max(sizes), pictures))

        try:
            driver = harness.start(VIEW_W, VIEW_H)
        except harness.Missing as e:
            harness.fail(str(e))
        try:
            for zoom in ("fit", "2"):
                firsts = []
                for level in levels:
                    for _ in range(args.runs):
                        harness.open_page(driver, page, "#level=%d&x=0&y=0&zoom=%s&layers=BL,AL,BH,AH" % (
                            level, zoom))
                        firsts.append(driver.execute_script("return window.zarquexViewer.firstViewMs()"))
                print("first full view, zoom %s, %dx%d viewport, %d levels x %d runs: median %.0f ms, "
                      "min %.0f, max %.0f" % (zoom, VIEW_W, VIEW_H, len(levels), args.runs,
                                              statistics.median(firsts), min(firsts), max(firsts)))
            for zoom in ("1", "2"):
                harness.open_page(driver, page, "#level=7&x=0&y=0&zoom=%s&layers=BL,AL,BH,AH" % zoom)
                for _ in range(40):
                    driver.execute_script(
                        "document.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowRight', shiftKey: true}))")
                    harness.wait_idle(driver)
                times = driver.execute_script("return window.zarquexViewer.drawTimes()")[-40:]
                print("panning at zoom %s, half a view a step: draw median %.1f ms, max %.1f ms" % (
                    zoom, statistics.median(times), max(times)))
        finally:
            harness.stop(driver)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
