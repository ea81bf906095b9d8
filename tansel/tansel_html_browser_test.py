#!/usr/bin/env python3
"""tansel --html in a real browser: headless Chromium driven by Selenium.

Usage: tansel_html_browser_test.py TANSEL

Checks that the page's summary gives the figures of --report, that a warning's link brings its
line into view, that hostile BASIC lines are shown as text and run nothing, that the browser
logs no error, and that a page of 2,000 files opens quickly and stays small beside the diff.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from selenium import webdriver
from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

TANSEL = None

# Lines of BASIC that would run script if the page took them for markup.
HOSTILE = [
    b"PRINT \"<script>alert(1)</script>\"",
    b"<script>window.pwned = 1; alert(1)</script>",
    b"\"><img src=x onerror=alert(1)>",
    b"x = 1 ' </td></tr></table><img src=y onerror=\"window.pwned=2\">",
    b"n += 1 ' <b>&amp; &lt;",
    b"PRINT \"caf\xe9\" \x01\x7f\x85",
]

# The page's budgets for 2,000 files: seconds to open, and bytes per byte of the unified diff.
OPEN_SECONDS = 2.0
SIZE_RATIO = 3.0


def shown(line: bytes) -> str:
    """The text the page shows for a line: each byte as its code point, controls as \\xNN."""
    return "".join(
        "\\x%02X" % b if b < 0x20 or 0x7F <= b < 0xA0 else chr(b) for b in line)


def run(args, cwd):
    # The databases of the folder, for all four steps (not those beside the built program).
    return subprocess.run([TANSEL, "--database", "database"] + args, cwd=cwd,
                          stdin=subprocess.DEVNULL,
                          capture_output=True, check=False)


def start_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for argument in ["--headless", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--user-data-dir=" + profile]:
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)


# Substring databases (no "#forms:" line), so that the page shows the rewrites a person must
# check: found in strings and comments too.
DATABASES = {
    "remline.rq": b'$APPTYPE\r\n$TYPECHECK\r\n$OPTIMIZE\r\n$ESCAPECHARS\r\nDECLARE SUB\r\nDECLARE FUNCTION\r\n',
    "delete.rq": b'BYVAL \r\nBYREF \r\n',
    "replace.rq": b'SHOWMESSAGE(@@MsgBox(\r\nSHOWMESSAGE @@MsgBox \r\n$INCLUDE@@#include\r\n',
    "editline.rq": b'SENDER AS\r\nREM \r\nTHEN \r\nELSE \r\n\'\r\n"\r\n:\r\nRem \r\nrem \r\nThen \r\nthen \r\nElse \r\nelse \r\n---\r\n++\r\n--\r\n-=\r\n+=\r\n',
}


def write_databases(root):
    os.makedirs(os.path.join(root, "database"), exist_ok=True)
    for name, data in DATABASES.items():
        with open(os.path.join(root, "database", name), "wb") as f:
            f.write(data)


def write_lines(path, lines):
    with open(path, "wb") as f:
        f.write(b"".join(line + b"\r\n" for line in lines))


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="kelpin-html-")
        root = cls.folder
        write_databases(root)
        os.mkdir(os.path.join(root, "src"))
        write_lines(os.path.join(root, "src", "hostile.bas"),
                    [b"DECLARE SUB Greet (BYVAL who AS STRING)",
                     b"PRINT \"Pass it BYVAL please\""]
                    + [line for hostile in HOSTILE for line in (hostile, b"i += 1")])
        write_lines(os.path.join(root, "src", "same.bas"), [b"PRINT 1", b"END"])
        # A warning far down the page, out of view until its link is followed.
        write_lines(os.path.join(root, "src", "long.bas"),
                    [b"PRINT %d" % i for i in range(1, 400)] + [b"x = 1 : count++"])
        cls.run_result = run(["--html", "page.html", "--report", "report.json", "--batch",
                              "src"], root)
        with open(os.path.join(root, "report.json"), encoding="utf-8") as f:
            cls.report = json.load(f)
        cls.profile = tempfile.mkdtemp(prefix="kelpin-chromium-")
        cls.browser = start_browser(cls.profile)
        cls.browser.get("file://" + os.path.join(root, "page.html"))

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        shutil.rmtree(cls.profile, ignore_errors=True)
        shutil.rmtree(cls.folder, ignore_errors=True)

    def text_of(self, element_id):
        return self.browser.find_element(By.ID, element_id).text

    def test_the_run_succeeded(self):
        self.assertEqual(self.run_result.returncode, 0, self.run_result.stderr)
        self.assertIn(b"3 converted, 0 failed, 2 unchanged\n", self.run_result.stdout)

    def test_summary_gives_the_figures_of_the_report(self):
        files = self.report["files"]
        failed = [f for f in files if f["status"] in ("failed", "not saved")]
        self.assertEqual(self.text_of("files-converted"), str(len(files) - len(failed)))
        self.assertEqual(self.text_of("files-failed"), str(len(failed)))
        self.assertEqual(self.text_of("files-unchanged"), "2")  # as the run's closing line says
        kinds = {}
        for f in files:
            for w in f["warnings"]:
                kinds[w["kind"]] = kinds.get(w["kind"], 0) + 1
        self.assertGreaterEqual(len(kinds), 2)
        shown_kinds = {e.get_attribute("id")[len("warnings-"):]: int(e.text) for e in
                       self.browser.find_elements(By.CSS_SELECTOR, "td[id^=warnings-]")}
        self.assertEqual(shown_kinds, kinds)
        for step in files[0]["steps"]:
            never = ["line %d: %s" % (e["line"], e["entry"]) for e in step["entries"]
                     if sum(f["steps"][step["step"] - 1]["entries"][e["line"] - 1]["hits"]
                            for f in files) == 0]
            items = self.browser.find_elements(By.CSS_SELECTOR,
                                               "#never-%d li" % step["step"])
            # Trailing blanks of an entry are kept in the page but not in an element's text.
            self.assertEqual([i.text for i in items], [n.rstrip() for n in never])

    def test_a_warnings_link_brings_its_line_into_view(self):
        browser = self.browser
        in_view = ("const r = arguments[0].getBoundingClientRect();"
                   "return r.top >= 0 && r.bottom <= window.innerHeight;")
        link = browser.find_element(By.CSS_SELECTOR, "#k-unconverted + ul a[href$='-w0']")
        for candidate in browser.find_elements(By.CSS_SELECTOR, "#k-unconverted + ul a"):
            if candidate.text == "src/long.bas:400":
                link = candidate
        self.assertEqual(link.text, "src/long.bas:400")
        target_id = link.get_attribute("href").split("#")[1]
        target = browser.find_element(By.ID, target_id)
        line_row = browser.execute_script("return arguments[0].previousElementSibling;", target)
        browser.execute_script("window.scrollTo(0, 0);")
        self.assertFalse(browser.execute_script(in_view, target))
        link.click()
        self.assertTrue(browser.current_url.endswith("#" + target_id))
        self.assertTrue(browser.execute_script(in_view, target))
        self.assertTrue(browser.execute_script(in_view, line_row))
        self.assertTrue(line_row.text.startswith("400 x = 1 : count++"), line_row.text)
        self.assertIn("unconverted", target.text)

    def test_hostile_lines_are_text_and_run_nothing(self):
        browser = self.browser
        with self.assertRaises(NoAlertPresentException):
            browser.switch_to.alert.text
        self.assertIsNone(browser.execute_script("return window.pwned;"))
        self.assertEqual(browser.execute_script(
            "return document.querySelectorAll('script, img, iframe, object, embed').length;"),
            0)
        cells = [c.get_attribute("textContent") for c in
                 browser.find_elements(By.CSS_SELECTOR, "#f0 td:nth-child(2)")]
        for line in HOSTILE:
            self.assertIn(shown(line), cells)

    def test_the_browser_logs_no_error(self):
        errors = [e for e in self.browser.get_log("browser") if e["level"] == "SEVERE"]
        self.assertEqual(errors, [])


def basic_file(n):
    """A source of 40 lines of which a few change and one draws a warning."""
    lines = [b"' module %d" % n, b"DECLARE SUB Proc%d (BYVAL a AS INTEGER)" % n]
    lines += [b"SUB Proc%d (BYVAL a AS INTEGER)" % n, b"    DIM i AS INTEGER"]
    for i in range(8):
        lines += [b"    FOR i = 1 TO a", b"        total += i", b"    NEXT i",
                  b"    PRINT \"value \"; STR$(total + %d)" % i]
    lines += [b"    ShowMessage(\"done\")", b"    IF a THEN b++", b"END SUB"]
    return lines


class LargeBatchTest(unittest.TestCase):
    def test_two_thousand_files_open_quickly_and_the_page_stays_small(self):
        root = tempfile.mkdtemp(prefix="kelpin-html-large-")
        profile = tempfile.mkdtemp(prefix="kelpin-chromium-")
        try:
            write_databases(root)
            src = os.path.join(root, "src")
            os.mkdir(src)
            for n in range(2000):
                lines = basic_file(n) if n % 10 else [b"PRINT %d" % n, b"END"]
                write_lines(os.path.join(src, "m%04d.bas" % n), lines)
            diff = run(["--diff", "-q", "src"], root)
            self.assertEqual(diff.returncode, 0, diff.stderr)
            page_run = run(["--diff", "-q", "--html", "page.html", "src"], root)
            self.assertEqual(page_run.returncode, 0, page_run.stderr)
            page = os.path.join(root, "page.html")
            ratio = os.path.getsize(page) / len(diff.stdout)
            browser = start_browser(profile)
            try:
                browser.get("about:blank")
                start = time.monotonic()
                browser.get("file://" + page)
                # Laid out, not only parsed.
                height = browser.execute_script("return document.body.scrollHeight;")
                seconds = time.monotonic() - start
                files = len(browser.find_elements(By.CSS_SELECTOR, "ol.files li"))
            finally:
                browser.quit()
            print("2000 files: page %d bytes, diff %d bytes, ratio %.2f, opened in %.2f s"
                  % (os.path.getsize(page), len(diff.stdout), ratio, seconds), file=sys.stderr)
            self.assertEqual(files, 2000)
            self.assertGreater(height, 1000)
            self.assertLess(ratio, SIZE_RATIO)
            self.assertLess(seconds, OPEN_SECONDS)
        finally:
            shutil.rmtree(profile, ignore_errors=True)
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    TANSEL = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
