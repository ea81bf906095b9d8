#!/usr/bin/env python3
"""--sarif against the published SARIF 2.1.0 schema and against the printed warnings.

Usage: sarif_schema_test.py KELPIN TANSEL

The schema is the file that KELPIN_SARIF_SCHEMA names (.ci/sarif-schema fetches it and prints
its path). Without that variable the test is skipped (exit 77), unless CI is set: there it
fails. Each log of kelpin, of tansel and of a batch of several files must be valid under the
schema, URIs included, and hold exactly the warnings printed on standard error (file, line,
kind, message, in the same number), with the columns that --report gives.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

SKIPPED = 77
SCHEMA = None
KELPIN = None
TANSEL = None

# "PATH:LINE: warning: KIND: TEXT", the lines of the review warnings.
WARNING = re.compile(rb"^(.*):([0-9]+): warning: ([a-z-]+): (.*?)\r?$")

DATABASES = {
    "remline.rq": b"#forms: words\r\nDECLARE\r\n",
    "delete.rq": b"BYVAL \r\n",
    "replace.rq": b"SHOWMESSAGE@@MsgBox\r\n",
    "editline.rq": b"#forms: words\r\n++\r\n--\r\n-=\r\n+=\r\nSENDER AS\r\n",
}

SOURCES = {
    "a.bas": b"f(byval a, byval b)\r\nPRINT 1 : i++\r\nPRINT \"byval \"\r\n",
    "clean.bas": b"x = 1\r\n",
    "src/c.bas": b"CallShowMessage(1)\r\nn -= a + b\r\n",
    "src/my caf\u00e9 #1.bas": b"x = y++ ' \xe9\r\n",
}


def path_of(uri):
    """The path that a log's URI names, as bytes read as Latin-1, like the printed text."""
    parsed = urllib.parse.urlsplit(uri)
    if parsed.scheme:
        assert parsed.scheme == "file" and parsed.netloc == "", uri
    return urllib.parse.unquote(parsed.path, encoding="latin-1")


class SarifLog(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="sarif-")
        self.addCleanup(shutil.rmtree, self.work)
        for name, data in DATABASES.items():
            self.put(os.path.join("database", name), data)
        for name, data in SOURCES.items():
            self.put(name, data)
        import jsonschema
        with open(SCHEMA, encoding="utf-8") as f:
            schema = json.load(f)
        self.assertEqual(schema.get("title"),
                         "Static Analysis Results Format (SARIF) Version 2.1.0 JSON Schema")
        self.assertTrue(schema.get("$id", "").endswith("/sarif-schema-2.1.0.json"),
                        schema.get("$id"))
        self.validator = jsonschema.Draft7Validator(
            schema, format_checker=jsonschema.Draft7Validator.FORMAT_CHECKER)

    def put(self, name, data):
        path = os.path.join(self.work, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def errors(self, log):
        return sorted(str(e.message) for e in self.validator.iter_errors(log))

    def run_program(self, program, args, exit_code):
        result = subprocess.run(
            [program, "--database", "database", "--sarif", "out.sarif", "--report", "r.json"]
            + args, cwd=self.work, stdin=subprocess.DEVNULL, capture_output=True, check=False)
        self.assertEqual(result.returncode, exit_code, result.stderr)
        with open(os.path.join(self.work, "out.sarif"), encoding="utf-8") as f:
            log = json.load(f)
        with open(os.path.join(self.work, "r.json"), encoding="utf-8") as f:
            report = json.load(f)
        return result.stderr, log, report

    def check(self, program, name, args, exit_code, count):
        """Runs the program; checks its log against the schema, the printed warnings and the
        report; gives the results."""
        stderr, log, report = self.run_program(program, args, exit_code)
        self.assertEqual(self.errors(log), [])
        self.assertEqual(len(log["runs"]), 1)
        run = log["runs"][0]
        driver = run["tool"]["driver"]
        self.assertEqual(driver["name"], name)
        version = subprocess.run([program, "--version"], capture_output=True, check=True,
                                 stdin=subprocess.DEVNULL).stdout.split()[1].decode()
        self.assertEqual(driver["version"], version)
        ids = [rule["id"] for rule in driver["rules"]]
        self.assertEqual(len(ids), len(set(ids)))
        results = run["results"]
        printed = []
        for line in stderr.splitlines():
            m = WARNING.match(line)
            if m:
                printed.append((m.group(1).decode("latin-1"), int(m.group(2)),
                                m.group(3).decode(), m.group(4).decode("latin-1")))
        logged = []
        for r in results:
            self.assertEqual(ids[r["ruleIndex"]], r["ruleId"])
            self.assertEqual(r["level"], "warning")
            [location] = r["locations"]
            physical = location["physicalLocation"]
            logged.append((path_of(physical["artifactLocation"]["uri"]),
                           physical["region"]["startLine"], r["ruleId"], r["message"]["text"]))
        self.assertEqual(len(results), count)
        self.assertEqual(sorted(logged), sorted(printed))
        reported = [(f["source"], w["line"], w["kind"], w["message"], w["column"])
                    for f in report["files"] for w in f["warnings"]]
        columns = [r["locations"][0]["physicalLocation"]["region"]["startColumn"]
                   for r in results]
        self.assertEqual([(path, line, kind, text, column)
                          for (path, line, kind, text), column in zip(logged, columns)],
                         reported)
        return results

    def test_kelpin(self):
        results = self.check(KELPIN, "kelpin", ["a.bas", "rq"], 0, 2)
        self.assertEqual({r["ruleId"] for r in results}, {"once", "in-string"})

    def test_kelpin_without_warnings(self):
        self.assertEqual(self.check(KELPIN, "kelpin", ["clean.bas", "rq"], 0, 0), [])

    def test_tansel(self):
        results = self.check(TANSEL, "tansel", ["a.bas"], 0, 3)
        self.assertIn("multi-statement", {r["ruleId"] for r in results})

    def test_batch_of_several_files(self):
        absolute = os.path.join(self.work, "a.bas")
        results = self.check(TANSEL, "tansel", ["src", "clean.bas", absolute, "missing.bas"], 1, 6)
        uris = {r["locations"][0]["physicalLocation"]["artifactLocation"]["uri"] for r in results}
        self.assertEqual(uris, {"src/c.bas", "src/my%20caf%C3%A9%20%231.bas",
                                "file://" + urllib.parse.quote(absolute)})

    def test_the_schema_refuses_a_broken_log(self):
        # The check can fail: a log that breaks the schema, or holds a URI that is none.
        self.check(KELPIN, "kelpin", ["a.bas", "rq"], 0, 2)
        with open(os.path.join(self.work, "out.sarif"), encoding="utf-8") as f:
            log = json.load(f)
        broken = json.loads(json.dumps(log))
        broken["runs"][0]["results"][0]["locations"][0]["physicalLocation"]["region"][
            "startLine"] = 0
        self.assertNotEqual(self.errors(broken), [])
        broken = json.loads(json.dumps(log))
        broken["runs"][0]["results"][0]["locations"][0]["physicalLocation"][
            "artifactLocation"]["uri"] = "a b\\c.bas"
        self.assertNotEqual(self.errors(broken), [])


def main():
    global SCHEMA, KELPIN, TANSEL
    KELPIN, TANSEL = sys.argv[1], sys.argv[2]
    SCHEMA = os.environ.get("KELPIN_SARIF_SCHEMA", "")
    if not SCHEMA:
        if os.environ.get("CI"):
            print("KELPIN_SARIF_SCHEMA is not set: .ci/run sets it to the schema that "
                  ".ci/sarif-schema fetches")
            return 1
        print("skipped: KELPIN_SARIF_SCHEMA names no schema; set it to the published "
              "sarif-schema-2.1.0.json (.ci/sarif-schema fetches it) to run this test")
        return SKIPPED
    if not os.path.isfile(SCHEMA):
        print("KELPIN_SARIF_SCHEMA names no file: " + SCHEMA)
        return 1
    program = unittest.main(argv=sys.argv[:1], exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
