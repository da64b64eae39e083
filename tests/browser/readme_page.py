"""readme_page.py ZARQUEX ROM OUT.png

The README's picture of the map page: demo level 7 drawn with --html,
opened in headless Chromium with the viewport of a 1280 x 720 window, at
zoom 1 with the block grid, the pointer on the marble pillar, and the
browser's whole viewport saved as it is."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def main():
    if len(sys.argv) != 4:
        harness.fail("usage: readme_page.py ZARQUEX ROM OUT.png")
    zarquex, rom, out = sys.argv[1:]
    work = tempfile.mkdtemp(prefix="zarquex-readme-page-")
    try:
        subprocess.run([zarquex, "-q", "--all", "--levels", "1-8", "--html", "-o", work, rom], check=True)
        try:
            driver = harness.start(1280, 577)
        except harness.Missing as e:
            harness.fail(str(e))
        try:
            from selenium.webdriver.common.actions.action_builder import ActionBuilder
            harness.open_page(driver, work, "#level=7&x=2560&y=0&zoom=1&layers=BL,AL,BH,AH&grid=blocks")
            top = driver.execute_script("return document.getElementById('map').getBoundingClientRect().top")
            actions = ActionBuilder(driver)
            actions.pointer_action.move_to_location(2838 - 2560, int(top + 0.5) + 240)
            actions.perform()
            harness.wait_idle(driver)
            with open(out, "wb") as f:
                f.write(driver.get_screenshot_as_png())
        finally:
            harness.stop(driver)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
