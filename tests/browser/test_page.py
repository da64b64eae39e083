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
WINDOW_W, WINDOW_H = 1280, 577  # what Chromium leaves the page of a 1280 x 720 window
MAP_W, MAP_H = 16384, 512
CHECKER = {(0xCD, 0xCD, 0xCD), (0x9B, 0x9B, 0x9B)}  # the backdrop's colours
FRAME = (0xFF, 0xFF, 0x00)  # the view's frame on the overview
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


def sampling(zoom):
    """(screen pixels a map pixel, map pixels a screen pixel) at `zoom`:
    1, 2, 4, 8 or "1/n", where screen pixel s shows map pixel n * s."""
    if isinstance(zoom, str):
        return 1, int(zoom.split("/")[1])
    return zoom, 1


def compare(shot, picture, x, y, zoom, backdrop_only=False):
    """How the screen's map pixels differ from `picture` seen from map
    pixel (x, y) at `zoom`: its opaque pixels must show exactly, its
    transparent ones the backdrop. Returns (pixels compared, first
    difference or None)."""
    if picture.depth == 16 and picture.channels == 4 and shot.depth == 8 and shot.palette is None:
        return compare_rgba16(shot, picture, x, y, zoom, backdrop_only)
    per, step = sampling(zoom)
    compared = 0
    for sy in range(shot.height):
        my = y + sy // per * step
        if my >= MAP_H:
            break
        for sx in range(shot.width):
            mx = x + sx // per * step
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
    per, every = sampling(zoom)
    width = min(shot.width, -(-(MAP_W - x) // every) * per)
    for sy in range(min(shot.height, -(-(MAP_H - y) // every) * per)):
        my = y + sy // per * every
        row = picture.rows[my]
        got = shot.rows[sy]
        for sx in range(width):
            p = 8 * (x + sx // per * every)
            s = step * sx
            if row[p + 6] == 255 and not backdrop_only:
                if got[s] != row[p] or got[s + 1] != row[p + 2] or got[s + 2] != row[p + 4]:
                    return compared, "screen (%d, %d) map (%d, %d): %s, the picture %s" % (
                        sx, sy, p // 8, my, tuple(got[s:s + 3]), (row[p], row[p + 2], row[p + 4]))
            elif (got[s], got[s + 1], got[s + 2]) not in CHECKER:
                return compared, "screen (%d, %d) map (%d, %d): %s where the picture is transparent" % (
                    sx, sy, p // 8, my, tuple(got[s:s + 3]))
            compared += 1
    return compared, None


def hash_of(driver):
    return driver.execute_script("return location.hash")


def expected_readout(x, y):
    """The readout at map pixel (x, y) of the fixture level, as the fixture
    ROM was made (tests/browser/page_fixture_rom.cpp): the colour shown
    with all four layers, then each plane's word and block."""
    column, row = x // 32, y // 32
    i = ((y % 32) // 8) * 4 + (x % 32) // 8
    # (tile, line, h, v, high, block) of plane A and plane B; below plane B
    # its word is 0.
    b = (column * 16 + row) & 255
    a = ((b * 16 + i) & 0x1FF, (b >> 3) & 1, bool(b & 2), bool(b & 4), bool(b & 1), b)
    if y < 256:
        b = (column * 8 + row + 7) & 255
        bw = ((b * 16 + i + 5) & 0x1FF, (b >> 1) & 1, bool(b & 8), bool(b & 16), not (b & 1), b)
    else:
        bw = (0, 0, False, False, False, None)

    def describe(tile, line, h, v, high, block):
        flips = ("H" if h else "") + ("V" if v else "")
        return "tile 0x%03X line %d %s %s block %s" % (
            tile, line, "flip " + flips if flips else "no flip", "high" if high else "low",
            "0x%02X" % block if block is not None else "none")

    def index(tile, h, v):
        # Pattern n, pixel (c, r), read through the flips: (n + c + 2r) mod 16.
        c, r = x % 8, y % 8
        return (tile + (7 - c if h else c) + 2 * (7 - r if v else r)) % 16

    # Front to back: A high, B high, A low, B low; the first pixel not 0.
    colour = "transparent"
    for tile, line, h, v, _, _ in [w for w in (a, bw) if w[4]] + [w for w in (a, bw) if not w[4]]:
        if index(tile, h, v):
            colour = "line %d index %d %s" % (line, index(tile, h, v), fixture_colour(16 * line + index(tile, h, v)))
            break
    return "x %d y %d   %s   A: %s   B: %s" % (x, y, colour, describe(*a), describe(*bw))


def fixture_colour(i):
    """Colour i of the fixture's palette as #RRGGBB: its word is
    (i * 0x0246) & 0x0EEE, three bits each of blue, green and red."""
    word = (i * 0x0246) & 0x0EEE
    return "#%02X%02X%02X" % ((word & 0xE) << 4, ((word >> 4) & 0xE) << 4, ((word >> 8) & 0xE) << 4)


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
            window_checks(driver, maps, fixture)
            address_checks(driver, maps)
            broken_file_checks(driver, maps, work)
            log = unexpected_console + console_since(driver)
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


unexpected_console = []  # the console's errors and warnings no check expected


def console_since(driver):
    """The console's errors and warnings since the last call."""
    return [e for e in driver.get_log("browser") if e["level"] in ("SEVERE", "WARNING")]


def viewport(driver, width, height):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})


def point(driver, element_id, x, y):
    """Moves the pointer to pixel (x, y) of the element."""
    box = driver.execute_script("const r = document.getElementById(arguments[0]).getBoundingClientRect();"
                                "return [r.left, r.top];", element_id)
    actions = ActionBuilder(driver)
    actions.pointer_action.move_to_location(int(box[0] + 0.5) + x, int(box[1] + 0.5) + y)
    actions.perform()


def park_pointer(driver):
    """The pointer off the map, so that no readout lies over it."""
    actions = ActionBuilder(driver)
    actions.pointer_action.move_to_location(0, 0)
    actions.perform()


def set_hash(driver, address):
    """Changes the address in place, as a user editing it would, and waits
    until the page has followed it."""
    driver.execute_async_script(
        "const done = arguments[1];"
        "window.addEventListener('hashchange', () => setTimeout(done, 0), {once: true});"
        "location.hash = arguments[0];", address)
    harness.wait_idle(driver)


def disabled_buttons(driver):
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('header button')).filter((b) => b.disabled)"
        ".map((b) => b.textContent)")


def frame_of(shot):
    """The bounding box (left, top, right, bottom) of the frame's pixels."""
    found = [(x, y) for y in range(shot.height) for x in range(shot.width) if shot.rgba(x, y)[:3] == FRAME]
    if not found:
        return None
    xs, ys = [f[0] for f in found], [f[1] for f in found]
    return min(xs), min(ys), max(xs), max(ys)


def window_checks(driver, maps, fixture):
    """A 1280 x 720 window: the map's full height at zoom 1, zooms out to
    the level's whole width with its colours exact, the overview, the
    buttons that cannot act and the colour in the readout."""
    viewport(driver, WINDOW_W, WINDOW_H)
    park_pointer(driver)
    picture = pngread.read_png(os.path.join(maps, "Level_07_PlaneAB.png"))
    harness.open_page(driver, maps, "#level=7&x=2560&y=0&zoom=fit&layers=" + ALL)
    compared, difference = compare(screenshot(driver), picture, 2560, 0, 1)
    check("in a 1280 x 720 window fit shows the map's full height at zoom 1 (%d pixels)" % compared,
          difference is None and compared == WINDOW_W * MAP_H, difference or "")

    # Below zoom 1 each screen pixel is the map pixel at its top left; the
    # view starts on a multiple of n, and the whole level is 1/13 here.
    for zoom, x, y, want_zoom, want_x, columns, rows in (
            ("1/2", 5000, 0, "1/2", 5000, WINDOW_W, 256),
            ("1/4", 6002, 0, "1/4", 6000, WINDOW_W, 128),
            ("1/8", 16000, 0, "1/8", MAP_W - 8 * WINDOW_W, WINDOW_W, 64),
            ("whole", 123, 7, "1/13", 0, 1261, 40)):
        harness.open_page(driver, maps, "#level=7&x=%d&y=%d&zoom=%s&layers=%s" % (x, y, zoom, ALL))
        shown = hash_of(driver)
        check("zoom %s at x %d keeps its address, x %d" % (zoom, x, want_x),
              shown == "#level=7&x=%d&y=0&zoom=%s&layers=%s" % (want_x, zoom, ALL), shown)
        compared, difference = compare(screenshot(driver), picture, want_x, 0, want_zoom)
        check("zoom %s shows one map pixel a screen pixel, exact (%d pixels)" % (zoom, compared),
              difference is None and compared == columns * rows, difference or "")

    # Stepping down to the whole width and back up to 8; what cannot act
    # is disabled: - and + at the ends, the button of the zoom shown.
    harness.open_page(driver, maps, "#level=7&x=2560&y=0&zoom=1&layers=" + ALL)
    check("at zoom 1 only its button is disabled", disabled_buttons(driver) == ["1\u00d7"],
          repr(disabled_buttons(driver)))
    steps = [("-", "1/2", []), ("-", "1/4", []), ("-", "1/8", []), ("-", "whole", ["\u2212", "Whole"]),
             ("-", "whole", ["\u2212", "Whole"]), ("+", "1/8", []), ("+", "1/4", []), ("+", "1/2", []),
             ("+", "1", ["1\u00d7"]), ("+", "2", ["2\u00d7"]), ("+", "4", ["4\u00d7"]), ("+", "8", ["8\u00d7", "+"]),
             ("+", "8", ["8\u00d7", "+"])]
    for key, zoom, disabled in steps:
        ActionChains(driver).send_keys(key).perform()
        harness.wait_idle(driver)
        shown = re.search(r"&zoom=([^&]+)", hash_of(driver)).group(1)
        check("%s steps to zoom %s" % (key, zoom), shown == zoom, hash_of(driver))
        check("at zoom %s the disabled buttons are %s" % (zoom, disabled),
              disabled_buttons(driver) == disabled, repr(disabled_buttons(driver)))

    # The overview: the whole level, a map pixel of each 16 x 16, and the
    # frame of the view on it.
    for address, frame in (("x=2560&y=0&zoom=1", (160, 0, 239, 31)), ("x=3000&y=100&zoom=2", (187, 6, 227, 22)),
                           ("x=0&y=0&zoom=whole", (0, 0, 1023, 31))):
        harness.open_page(driver, maps, "#level=7&%s&layers=%s" % (address, ALL))
        shot = pngread.decode_png(driver.find_element(By.ID, "overview").screenshot_as_png, "the overview")
        check("the overview is 1024 x 32", (shot.width, shot.height) == (1024, 32), "%dx%d" % (shot.width, shot.height))
        check("at %s the view's frame on the overview is %s" % (address, frame), frame_of(shot) == frame,
              repr(frame_of(shot)))
        left, top, right, bottom = frame
        difference = None
        for j in range(shot.height):
            for i in range(shot.width):
                if (i in (left, right) and top <= j <= bottom) or (j in (top, bottom) and left <= i <= right):
                    continue
                want = picture.rgba(16 * i, 16 * j)
                got = shot.rgba(i, j)[:3]
                if (want[3] == 255 and got != want[:3]) or (want[3] != 255 and got not in CHECKER):
                    difference = "overview (%d, %d): %s, the picture %s" % (i, j, got, want)
                    break
            if difference:
                break
        check("at %s the overview shows the AB picture's pixels" % address, difference is None, difference or "")

    # Clicking or dragging on it brings the map pixel under the pointer to
    # the view's middle.
    harness.open_page(driver, maps, "#level=7&x=2560&y=0&zoom=1&layers=" + ALL)
    point(driver, "overview", 500, 10)
    ActionChains(driver).click().perform()
    harness.wait_idle(driver)
    clicked = hash_of(driver)
    check("a click on the overview goes there", clicked == "#level=7&x=7360&y=0&zoom=1&layers=" + ALL, clicked)
    actions = ActionBuilder(driver)
    actions.pointer_action.pointer_down()
    for step in range(1, 5):
        actions.pointer_action.move_by(50, 3)
    actions.pointer_action.pointer_up()
    actions.perform()
    harness.wait_idle(driver)
    dragged = hash_of(driver)
    check("a drag on the overview follows the pointer", dragged == "#level=7&x=10560&y=0&zoom=1&layers=" + ALL,
          dragged)
    point(driver, "overview", 1023, 31)
    ActionChains(driver).click().perform()
    harness.wait_idle(driver)
    check("a click at the overview's end shows the level's end",
          hash_of(driver) == "#level=7&x=%d&y=0&zoom=1&layers=%s" % (MAP_W - WINDOW_W, ALL), hash_of(driver))

    # The readout gives the colour under the pointer: against the fixture's
    # palette, and against the program's picture of the demo level.
    harness.open_page(driver, fixture, "#level=2&x=1000&y=0&zoom=1/4&layers=" + ALL)
    for sx, sy in ((0, 0), (37, 18), (301, 77), (150, 120), (1279, 127)):
        point(driver, "map", sx, sy)
        text = driver.find_element(By.ID, "readout").get_attribute("textContent")
        want = expected_readout(1000 + 4 * sx, 4 * sy)
        check("readout at zoom 1/4, screen %d,%d" % (sx, sy), text == want, "%r, wanted %r" % (text, want))
    harness.open_page(driver, maps, "#level=7&x=2560&y=0&zoom=1&layers=" + ALL)
    for sx, sy in ((278, 144), (10, 10), (640, 300), (900, 500)):
        point(driver, "map", sx, sy)
        text = driver.find_element(By.ID, "readout").get_attribute("textContent")
        r, g, b, a = picture.rgba(2560 + sx, sy)
        want = "#%02X%02X%02X" % (r, g, b) if a == 255 else "transparent"
        found = re.search(r"^x \d+ y \d+   (transparent|line \d index \d+ (#[0-9A-F]{6}))   ", text)
        got = found and (found.group(2) or found.group(1))
        check("readout colour at demo 7 x %d y %d is the picture's %s" % (2560 + sx, sy, want), got == want, text)
    park_pointer(driver)
    errors = driver.execute_script("return window.zarquexViewer.errors()")
    check("no script error in the 1280 x 720 window", not errors, repr(errors))
    viewport(driver, VIEW_W, VIEW_H)


def address_checks(driver, maps):
    """Any address opens the page: a part that cannot be read, a broken
    escape included, keeps its value."""
    start = "#level=7&x=3000&y=20&zoom=2&layers=" + ALL
    for opened, address, want in (
            (None, "#level=%E0%A4%A", "#level=3&x=0&y=0&zoom=fit&layers=" + ALL),
            (None, "#level=7&x=100%&y=20&zoom=2", "#level=7&x=0&y=20&zoom=2&layers=" + ALL),
            (start, "#level=3&x=100%", "#level=3&x=3000&y=20&zoom=2&layers=" + ALL),
            (start, "#level=%E0%A4%A", start),
            (start, "#level=7&x=%zz&y=40&zoom=%&layers=BL%2CAH", "#level=7&x=3000&y=40&zoom=2&layers=BL,AH"),
            (start, "#%&=&level&x=&zoom=1/0&grid=%", start),
            (start, "#zoom=1/16384&x=99999999999999999999", "#level=7&x=0&y=0&zoom=1/16384&layers=" + ALL)):
        if opened is None:
            harness.open_page(driver, maps, address)
        else:
            harness.open_page(driver, maps, opened)
            set_hash(driver, address)
        shown = hash_of(driver)
        check("%s after %s shows %s" % (address, opened or "nothing", want), shown == want, shown)
        errors = driver.execute_script("return window.zarquexViewer.errors()")
        check("%s throws nothing" % address, not errors, repr(errors))


def broken_file_checks(driver, maps, work):
    """A level whose data file is missing or damaged shows a line naming
    the file; the other level still shows."""
    unexpected_console.extend(console_since(driver))
    with open(os.path.join(maps, "Level_03.js"), "rb") as f:
        level3 = f.read()
    with open(os.path.join(maps, "Level_07.js"), "rb") as f:
        level7 = f.read()
    picture = pngread.read_png(os.path.join(maps, "Level_03_PlaneAB.png"))
    damaged = "Level 7 cannot be shown: its data file Level_07.js is damaged"
    for name, content, want, console_from in (
            ("missing", None, "Level 7 cannot be shown: its data file Level_07.js is missing or cannot be read.",
             "Level_07.js"),
            ("cut short", level7[:len(level7) // 2], damaged + ".", "Level_07.js"),
            ("empty", b"", damaged + ".", None),
            ("level 3's data", level3, damaged + ".", None),
            ("not base64", b'zarquexLevel(7, "@@@@", "", "");\n', damaged + " (", None)):
        folder = os.path.join(work, "broken")
        shutil.rmtree(folder, ignore_errors=True)
        shutil.copytree(maps, folder)
        target = os.path.join(folder, "Level_07.js")
        os.remove(target)
        if content is not None:
            with open(target, "wb") as f:
                f.write(content)
        harness.open_page(driver, folder, "#level=7&x=100&y=0&zoom=1&layers=" + ALL)
        shown = driver.execute_script("const m = document.getElementById('message');"
                                      "return m.hidden ? null : m.textContent")
        check("Level_07.js %s: the page says so" % name, shown is not None and shown.startswith(want),
              "%r, wanted %r" % (shown, want))
        check("Level_07.js %s: the address still names level 7" % name, hash_of(driver).startswith("#level=7&"),
              hash_of(driver))
        errors = driver.execute_script("return window.zarquexViewer.errors()")
        if name == "cut short":
            # A file's script is of another origin to the page, which sees
            # its error without detail; the console names it.
            syntax = [e for e in console_since(driver) if "Level_07.js" in e["message"]]
            unexpected_console.extend(e for e in syntax if "SyntaxError" not in e["message"])
            check("Level_07.js cut short: its syntax error is the only script error",
                  errors == ["Script error."] and syntax, "%r; the console %r" % (errors, syntax))
        else:
            check("Level_07.js %s: no script error" % name, not errors, repr(errors))
        Select(driver.find_element(By.ID, "level")).select_by_value("3")
        harness.wait_idle(driver)
        check("Level_07.js %s: level 3 still shows, without the line" % name,
              driver.execute_script("return document.documentElement.dataset.level") == "3" and
              driver.execute_script("return document.getElementById('message').hidden"))
        compared, difference = compare(screenshot(driver), picture, 100, 0, 1)
        check("Level_07.js %s: level 3 shows its AB picture" % name, difference is None, difference or "")
        log = console_since(driver)
        unexpected_console.extend(e for e in log if console_from is None or console_from not in e["message"])
    shutil.rmtree(os.path.join(work, "broken"), ignore_errors=True)

    # A promise of the page's that fails with nothing to catch it reaches
    # the error check (the driver's own scripts run apart from the page's).
    harness.open_page(driver, maps, "#level=3")
    driver.execute_async_script(
        "const script = document.createElement('script');"
        "script.textContent = \"Promise.reject(new Error('nobody waits'))\";"
        "document.head.appendChild(script);"
        "setTimeout(arguments[0], 100);")
    errors = driver.execute_script("return window.zarquexViewer.errors()")
    check("a rejected promise reaches the error check", errors == ["unhandled rejection: nobody waits"],
          repr(errors))
    console_since(driver)


if __name__ == "__main__":
    main()
