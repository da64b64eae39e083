"""Debian's headless Chromium driven through chromedriver and Selenium, the
way the page's tests, its benchmark and the README's screenshot open it."""

import os
import shutil
import sys
import tempfile
import time

PACKAGES = "chromium chromium-driver python3-selenium"
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"

FLAGS = [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--force-device-scale-factor=1", "--hide-scrollbars",
]


class Missing(Exception):
    pass


def _find(program, fallback):
    return fallback if os.access(fallback, os.X_OK) else shutil.which(program)


def start(width, height):
    """A fresh browser with a viewport of `width` x `height` CSS pixels,
    one device pixel each. Raises Missing, naming the Debian packages,
    when the browser, its driver or Selenium is not installed."""
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
    except ImportError as e:
        raise Missing("python3 cannot import selenium (%s): apt-get install %s" % (e, PACKAGES))
    chromium = _find("chromium", CHROMIUM)
    driver_path = _find("chromedriver", CHROMEDRIVER)
    if not chromium or not driver_path:
        raise Missing("%s not found: apt-get install %s" % (
            "chromium" if not chromium else "chromedriver", PACKAGES))
    profile = tempfile.mkdtemp(prefix="zarquex-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in FLAGS + ["--user-data-dir=" + profile]:
        options.add_argument(flag)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service(driver_path), options=options)
    driver.zarquex_profile = profile
    # The viewport itself, whatever the window's frame takes.
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
    return driver


def stop(driver):
    profile = getattr(driver, "zarquex_profile", None)
    try:
        driver.quit()
    finally:
        if profile:
            shutil.rmtree(profile, ignore_errors=True)


def page_url(folder, address=""):
    return "file://" + os.path.abspath(os.path.join(folder, "index.html")) + address


def wait_idle(driver, timeout=20.0):
    """Waits until the page has drawn what it was asked to show."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if driver.execute_script("return !!(window.zarquexViewer && window.zarquexViewer.idle())"):
            # One more frame, so that the screenshot holds the drawing.
            driver.execute_async_script("requestAnimationFrame(() => arguments[0]())")
            return
        time.sleep(0.02)
    raise AssertionError("the page did not show its view within %.0f s" % timeout)


def open_page(driver, folder, address=""):
    driver.get("about:blank")
    driver.get(page_url(folder, address))
    wait_idle(driver)


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)
