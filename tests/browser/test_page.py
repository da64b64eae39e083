"""The map browser (--html) in a real browser: Debian's headless Chromium.

test_page.py ZARQUEX DEMO_ROM FIXTURE_TOOL

Draws demo levels 3 and 7 with their page, their layer pictures and the
fixture ROM of FIXTURE_TOOL (whose tiles follow from their places), opens
the pages as files and checks what the screen shows against the pictures
the program wrote, the pointer readout against the fixture's formulas, and
that the address and the view follow each other."""

import os
import re
import time
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import pngread  # noqa: E402

try:
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.actions.action_builder import ActionBuilder
    from selenium.webdriver.common.actions.wheel_input import ScrollOrigin
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select
except ImportError as e:
    harness.fail("python3 cannot import selenium (%s): apt-get install %s" % (e, harness.PACKAGES))

VIEW_W, VIEW_H = 640, 600
MAP_W, MAP_H = 16384, 512
CHECKER = {(0xCD, 0xCD, 0xCD), (0x9B, 0x9B, 0x9B)}  # the backdrop's colours
ALL = "BL,AL,BH,AH"

failures = []


START = time.monotonic()


def check(name, condition, detail=""):
    if not condition:
        failures.append("%s%s" % (name, ": " + detail if detail else ""))
        print("FAILED: %s %s" % (name, detail), file=sys.stderr)
    else:
        print("ok (%4.1f s): %s" % (time.monotonic() - START, name))


def run(args):
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        harness.fail("%s exited with %d: %s" % (" ".join(args), done.returncode, done.stderr.strip()))


def screenshot(driver):
    canvas = driver.find_element(By.ID, "map")
    return pngread.decode_png(canvas.screenshot_as_png, "the screenshot")


def compare(shot, picture, x, y, zoom, backdrop_only=False):
    """How the screen's map pixels differ from `picture` seen from map
    pixel (x, y) at `zoom`: its opaque pixels must show exactly, its
    transparent ones the backdrop. Returns (pixels compared, first
    difference or None)."""
    if picture.depth == 16 and picture.channels == 4 and shot.depth == 8 and shot.palette is None:
        return compare_rgba16(shot, picture, x, y, zoom, backdrop_only)
    compared = 0
    for sy in range(shot.height):
        my = y + sy // zoom
        if my >= MAP_H:
            break
        for sx in range(shot.width):
            mx = x + sx // zoom
            if mx >= MAP_W:
                break
            want = picture.rgba(mx, my)
            got = shot.rgba(sx, sy)[:3]
            compared += 1
            if want[3] == 255 and not backdrop_only:
                if got != want[:3]:
                    return compared, "screen (%d, %d) map (%d, %d): %s, the picture %s" % (
                        sx, sy, mx, my, got, want[:3])
            elif got not in CHECKER:
                return compared, "screen (%d, %d) map (%d, %d): %s where the picture is transparent" % (
                    sx, sy, mx, my, got)
    return compared, None


def compare_rgba16(shot, picture, x, y, zoom, backdrop_only):
    """compare() for the tool's 16-bit RGBA pictures, reading the rows'
    bytes directly: the high byte of each sample is its 8-bit value."""
    compared = 0
    step = shot.channels
    width = min(shot.width, (MAP_W - x) * zoom)
    for sy in range(min(shot.height, (MAP_H - y) * zoom)):
        my = y + sy // zoom
        row = picture.rows[my]
        got = shot.rows[sy]
        for sx in range(width):
            p = 8 * (x + sx // zoom)
            s = step * sx
            if row[p + 6] == 255 and not backdrop_only:
                if got[s] != row[p] or got[s + 1] != row[p + 2] or got[s + 2] != row[p + 4]:
                    return compared, "screen (%d, %d) map (%d, %d): %s, the picture %s" % (
                        sx, sy, x + sx // zoom, my, tuple(got[s:s + 3]), (row[p], row[p + 2], row[p + 4]))
            elif (got[s], got[s + 1], got[s + 2]) not in CHECKER:
                return compared, "screen (%d, %d) map (%d, %d): %s where the picture is transparent" % (
                    sx, sy, x + sx // zoom, my, tuple(got[s:s + 3]))
            compared += 1
    return compared, None


def hash_of(driver):
    return driver.execute_script("return location.hash")


def expected_readout(x, y):
    """The fixture level's words and blocks at map pixel (x, y), as the
    fixture ROM was made (tests/browser/page_fixture_rom.cpp)."""
    column, row = x // 32, y // 32
    i = ((y % 32) // 8) * 4 + (x % 32) // 8

    def word(tile, line, h, v, high, block):
        flips = ("H" if h else "") + ("V" if v else "")
        return "tile 0x%03X line %d %s %s block %s" % (
            tile, line, "flip " + flips if flips else "no flip", "high" if high else "low",
            "0x%02X" % block if block is not None else "none")

    b = (column * 16 + row) & 255
    a = word((b * 16 + i) & 0x1FF, (b >> 3) & 1, b & 2, b & 4, b & 1, b)
    if y < 256:
        b = (column * 8 + row + 7) & 255
        bw = word((b * 16 + i + 5) & 0x1FF, (b >> 1) & 1, b & 8, b & 16, not (b & 1), b)
    else:
        bw = word(0, 0, False, False, False, None)
    return "x %d y %d   A: %s   B: %s" % (x, y, a, bw)


def hover(driver, sx, sy):
    """Puts the pointer on screen pixel (sx, sy) of the map's canvas."""
    box = driver.execute_script("const r = document.getElementById('map').getBoundingClientRect();"
                                "return [r.left, r.top];")
    actions = ActionBuilder(driver)
    actions.pointer_action.move_to_location(int(box[0] + 0.5) + sx, int(box[1] + 0.5) + sy)
    actions.perform()
    return driver.find_element(By.CSS_SELECTOR, "[role=status]").get_attribute("textContent")


def main():
    if len(sys.argv) != 4:
        harness.fail("usage: test_page.py ZARQUEX DEMO_ROM FIXTURE_TOOL")
    zarquex, demo_rom, fixture_tool = sys.argv[1:]
    work = tempfile.mkdtemp(prefix="zarquex-page-")
    try:
        maps = os.path.join(work, "maps")
        layers = os.path.join(work, "layers")
        fixture = os.path.join(work, "fixture")
        for folder in (maps, layers, fixture):
            os.mkdir(folder)
        run([zarquex, "-q", "--all", "--levels", "3,7", "--html", "-o", maps, demo_rom])
        run([zarquex, "-q", "--all", "--levels", "7", "--priority", "low", "-o", layers, demo_rom])
        run([zarquex, "-q", "--all", "--levels", "7", "--priority", "high", "-o", layers, demo_rom])
        fixture_rom = os.path.join(work, "fixture.rom")
        run([fixture_tool, fixture_rom])
        run([zarquex, "-q", "--html", "-o", fixture, fixture_rom, "2", "AB"])
        try:
            driver = harness.start(VIEW_W, VIEW_H)
        except harness.Missing as e:
            harness.fail(str(e))
        try:
            checks(driver, maps, layers, fixture)
            log = [e for e in driver.get_log("browser") if e["level"] in ("SEVERE", "WARNING")]
            check("no error or warning on the browser's console", not log, repr(log))
        finally:
            harness.stop(driver)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        harness.fail("%d check(s) failed: %s" % (len(failures), "; ".join(failures)))
    print("all checks passed")


def checks(driver, maps, layers, fixture):
    # The composite, at two places of two levels, at zoom 1 and 2.
    for level, places in ((7, ((2560, 0), (9000, 100))), (3, ((0, 0), (15900, 60)))):
        picture = pngread.read_png(os.path.join(maps, "Level_%02d_PlaneAB.png" % level))
        for x, y in places:
            for zoom in (1, 2):
                address = "#level=%d&x=%d&y=%d&zoom=%d&layers=%s" % (level, x, y, zoom, ALL)
                harness.open_page(driver, maps, address)
                # The view stops at the map's edges.
                size = driver.find_element(By.ID, "map").size
                want_x = min(x, MAP_W - size["width"] // zoom)
                want_y = min(y, max(0, MAP_H - size["height"] // zoom))
                shown = hash_of(driver)
                check("level %d at %d,%d zoom %d keeps its address" % (level, x, y, zoom),
                      shown == "#level=%d&x=%d&y=%d&zoom=%d&layers=%s" % (level, want_x, want_y, zoom, ALL), shown)
                shot = screenshot(driver)
                compared, difference = compare(shot, picture, want_x, want_y, zoom)
                check("level %d at %d,%d zoom %d shows the AB picture (%d pixels)" % (
                    level, x, y, zoom, compared), difference is None and compared > 100000, difference or "")

        # Fit, in a view more than twice the map's height: two screen
        # pixels a map pixel, the whole height shown.
        if level == 7:
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": VIEW_W, "height": 1200, "deviceScaleFactor": 1, "mobile": False})
            harness.open_page(driver, maps, "#level=7&x=2560&y=0&zoom=fit&layers=" + ALL)
            compared, difference = compare(screenshot(driver), picture, 2560, 0, 2)
            check("fit shows the AB picture at zoom 2 (%d pixels)" % compared,
                  difference is None and compared == VIEW_W * 1024, difference or "")
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": VIEW_W, "height": VIEW_H, "deviceScaleFactor": 1, "mobile": False})
        del picture

    # Each layer alone is its --priority picture, the other layers hidden.
    for layer, name in (("BL", "B_Low"), ("AL", "A_Low"), ("BH", "B_High"), ("AH", "A_High")):
        picture = pngread.read_png(os.path.join(layers, "Level_07_Plane%s.png" % name))
        harness.open_page(driver, maps, "#level=7&x=2560&y=0&zoom=1&layers=" + layer)
        compared, difference = compare(screenshot(driver), picture, 2560, 0, 1)
        check("layer %s alone shows Level_07_Plane%s.png" % (layer, name), difference is None, difference or "")
        del picture

    # All four layers off: nothing but the backdrop.
    nothing = pngread.read_png(os.path.join(layers, "Level_07_PlaneA_Low.png"))
    harness.open_page(driver, maps, "#level=7&x=2560&y=0&zoom=1&layers=")
    compared, difference = compare(screenshot(driver), nothing, 2560, 0, 1, backdrop_only=True)
    check("no layer shows only the backdrop", difference is None, difference or "")
    del nothing

    # The pointer readout names the fixture's tiles and blocks.
    harness.open_page(driver, fixture, "#level=2&x=1000&y=100&zoom=2&layers=" + ALL)
    for sx, sy in ((0, 0), (37, 18), (301, 77), (150, 250), (447, 463), (101, 400), (533, 1), (639, 311)):
        text = hover(driver, sx, sy)
        want = expected_readout(1000 + sx // 2, 100 + sy // 2)
        check("readout at screen %d,%d" % (sx, sy), text == want, "%r, wanted %r" % (text, want))
    check("the fixture's readout has role=status",
          driver.find_element(By.ID, "readout").get_attribute("role") == "status")

    # A toggle updates the address; the address brings back the view.
    harness.open_page(driver, maps, "#level=7&x=3000&y=20&zoom=2&layers=" + ALL)
    driver.find_element(By.XPATH, "//label[normalize-space()='B high']").click()
    harness.wait_idle(driver)
    toggled = hash_of(driver)
    check("turning B high off updates the address", toggled == "#level=7&x=3000&y=20&zoom=2&layers=BL,AL,AH",
          toggled)
    before = screenshot(driver)
    ActionChains(driver).send_keys(Keys.ARROW_RIGHT).perform()
    harness.wait_idle(driver)
    moved = hash_of(driver)
    check("the arrow key pans by 64 screen pixels", moved == "#level=7&x=3032&y=20&zoom=2&layers=BL,AL,AH", moved)
    ActionChains(driver).send_keys("+").perform()
    harness.wait_idle(driver)
    zoomed = re.sub(r"&x=\d+&y=\d+", "", hash_of(driver))
    check("+ zooms in", zoomed == "#level=7&zoom=4&layers=BL,AL,AH", zoomed)
    # Dragging moves the map with the pointer; Ctrl and the wheel zoom.
    harness.open_page(driver, maps, "#level=7&x=3000&y=20&zoom=2&layers=" + ALL)
    canvas = driver.find_element(By.ID, "map")
    ActionChains(driver).move_to_element(canvas).click_and_hold().move_by_offset(-100, -30).release().perform()
    harness.wait_idle(driver)
    dragged = hash_of(driver)
    check("dragging pans with the pointer", dragged == "#level=7&x=3050&y=35&zoom=2&layers=" + ALL, dragged)
    ActionChains(driver).key_down(Keys.CONTROL).scroll_from_origin(
        ScrollOrigin.from_element(canvas), 0, -100).key_up(Keys.CONTROL).perform()
    harness.wait_idle(driver)
    wheeled = re.sub(r"&x=\d+&y=\d+", "", hash_of(driver))
    check("Ctrl and the wheel zoom in", wheeled == "#level=7&zoom=4&layers=" + ALL, wheeled)
    column = lambda address: int(re.search(r"&x=(\d+)", address).group(1))  # noqa: E731
    zoomed_in = hash_of(driver)
    ActionChains(driver).scroll_from_origin(ScrollOrigin.from_element(canvas), 120, 0).perform()
    harness.wait_idle(driver)
    panned = hash_of(driver)
    check("the wheel pans sideways", column(panned) == column(zoomed_in) + 30, "%s, then %s" % (zoomed_in, panned))

    harness.open_page(driver, maps, toggled)
    check("opening the address restores its view", hash_of(driver) == toggled, hash_of(driver))
    after = screenshot(driver)
    check("and shows the same pixels", after.rows == before.rows)
    boxes = {box.get_attribute("data-layer"): box.is_selected()
             for box in driver.find_elements(By.CSS_SELECTOR, "input.layer")}
    check("and the same layer toggles", boxes == {"BL": True, "AL": True, "BH": False, "AH": True}, repr(boxes))
    labels = [label.text for label in driver.find_elements(By.XPATH, "//input[@class='layer']/..")]
    check("the layer toggles' labels", labels == ["B low", "A low", "B high", "A high"], repr(labels))

    # A level chosen is a step of the history: Back returns to the last.
    Select(driver.find_element(By.ID, "level")).select_by_value("3")
    harness.wait_idle(driver)
    check("choosing level 3 shows it", hash_of(driver).startswith("#level=3&"), hash_of(driver))
    driver.back()
    harness.wait_idle(driver)
    check("Back returns to level 7", hash_of(driver) == toggled, hash_of(driver))
    check("and shows it", driver.execute_script("return document.documentElement.dataset.level") == "7")

    errors = driver.execute_script("return window.zarquexViewer.errors()")
    check("no script error on the page", not errors, repr(errors))


if __name__ == "__main__":
    main()
