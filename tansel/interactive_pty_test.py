#!/usr/bin/env python3
"""--interactive in a real pseudo-terminal, for kelpin and tansel.

Usage: interactive_pty_test.py KELPIN TANSEL

Every key of the question and of the line editor, a batch of two files, "q" in the middle,
Ctrl-C (nothing saved for the file being asked about, no temporary file left), and the usage
error without a terminal. The saved files must hold exactly the decided lines.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

import pexpect

KELPIN = None
TANSEL = None

QUESTION = "Take this change [y,n,e,a,d,q,?]? "
LEFT, RIGHT, HOME, END, BACKSPACE, DELETE = "\x1b[D", "\x1b[C", "\x1b[H", "\x1b[F", "\x7f", "\x1b[3~"
CTRL_C = "\x03"

REMLINE = b"DECLARE\r\n"
DELETE_DB = b"BYVAL \r\n"
REPLACE = b"SHOWMESSAGE@@MsgBox\r\n"
# tansel's step 4: substring entries that narrow the search.
EDITLINE = b'SENDER AS\r\nREM \r\nTHEN \r\nELSE \r\n\'\r\n"\r\n:\r\nRem \r\nrem \r\nThen \r\nthen \r\nElse \r\nelse \r\n---\r\n++\r\n--\r\n-=\r\n+=\r\n'

# Six changed lines (1, 3, 4, 5, 7, 8) and two that stay.
SOURCE = [b"DECLARE SUB a(BYVAL x)", b"PRINT 1", b"f(BYVAL y)", b"ShowMessage(1)",
          b"g(BYVAL z)", b"PRINT 2", b"ShowMessage(2)", b"h(BYVAL w)"]
RESULT = [b"REM DECLARE SUB a(x)", b"PRINT 1", b"f(y)", b"MsgBox(1)", b"g(z)", b"PRINT 2",
          b"MsgBox(2)", b"h(w)"]


def crlf(lines):
    return b"".join(line + b"\r\n" for line in lines)


class Folder:
    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="kelpin-pty-")
        os.mkdir(os.path.join(self.path, "database"))
        for name, data in (("remline.rq", REMLINE), ("delete.rq", DELETE_DB),
                           ("replace.rq", REPLACE), ("editline.rq", EDITLINE)):
            self.write("database/" + name, data)

    def write(self, name, data):
        with open(os.path.join(self.path, name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(os.path.join(self.path, name), "rb") as f:
            return f.read()

    def names(self):
        return sorted(n for n in os.listdir(self.path) if n != "database")

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class Session:
    """A program in a pseudo-terminal, answered key by key."""

    def __init__(self, program, args, folder):
        # The databases of the folder, for every step (not those beside the built program).
        args = ["--database", "database"] + args
        self.child = pexpect.spawn(program, args, cwd=folder.path, encoding="latin-1",
                                   timeout=10, dimensions=(40, 200))
        self.seen = ""

    def answer(self, key, expect=QUESTION):
        self.child.expect_exact(expect)
        self.seen += self.child.before
        self.child.send(key)

    def finish(self):
        self.child.expect(pexpect.EOF)
        self.seen += self.child.before
        self.child.close()
        return self.child.exitstatus

    def lines(self):
        return [line.rstrip("\r") for line in self.seen.split("\n")]


class KelpinKeys(unittest.TestCase):
    def setUp(self):
        self.folder = Folder()
        self.folder.write("p.bas", crlf(SOURCE))

    def tearDown(self):
        self.folder.remove()

    def run_keys(self, keys):
        session = Session(KELPIN, ["--interactive", "p.bas", "rq"], self.folder)
        for key in keys:
            if isinstance(key, tuple):  # keys for the line editor, then Enter
                session.answer("e")
                session.answer("".join(key) + "\r", expect="Edit: ")
            else:
                session.answer(key)
        return session, session.finish()

    def test_each_key(self):
        cases = [
            # keys, the saved lines, the counts
            (["y", "n", "y", "n", "y", "n"],
             [RESULT[0], SOURCE[1], SOURCE[2], RESULT[3], SOURCE[4], SOURCE[5], RESULT[6],
              SOURCE[7]], "3 taken, 3 kept, 0 edited"),
            (["?", "n", "a"], [SOURCE[0]] + RESULT[1:], "5 taken, 1 kept, 0 edited"),
            (["y", "d"], [RESULT[0]] + SOURCE[1:], "1 taken, 5 kept, 0 edited"),
            (["y", "y", "q"], RESULT[:3] + SOURCE[3:], "2 taken, 4 kept, 0 edited"),
            # The line editor's keys: an insert before the cursor moved left, then on "f(y)":
            # Home, Delete, an insert, End, Backspace, and Left and Right around an insert.
            ([(LEFT, "es"), (HOME, DELETE, "Z", END, BACKSPACE, "!", LEFT, RIGHT, "?"), "n", "n",
              "n", "n"],
             [b"REM DECLARE SUB a(xes)", SOURCE[1], b"Z(y!?", SOURCE[3], SOURCE[4], SOURCE[5],
              SOURCE[6], SOURCE[7]], "0 taken, 4 kept, 2 edited"),
        ]
        for keys, saved, counts in cases:
            with self.subTest(keys=keys):
                session, code = self.run_keys(keys)
                self.assertEqual(code, 0, session.seen)
                self.assertEqual(self.folder.read("p-kz.bas"), crlf(saved))
                self.assertIn("changes: " + counts, session.lines())
                self.assertIn("KELPIN: p-kz.bas saved", session.lines())
                self.assertEqual(self.folder.names(), ["p-kz.bas", "p.bas"])

    def test_the_change_is_shown_with_its_warning(self):
        self.folder.write("p.bas", b"PRINT \"BYVAL x\"\r\n")
        session, code = self.run_keys(["y"])
        self.assertEqual(code, 0)
        lines = session.lines()
        start = lines.index("p.bas:1: change 1 of 1")
        self.assertEqual(lines[start + 1], "- PRINT \"BYVAL x\"")
        self.assertEqual(lines[start + 2], "+ PRINT \"x\"")
        self.assertTrue(lines[start + 3].startswith("  warning: in-string: step 2 (DELETE):"),
                        lines[start + 3])

    def test_ctrl_c_saves_nothing_and_keeps_an_earlier_output(self):
        for earlier in (None, b"earlier\r\n"):
            with self.subTest(earlier=earlier):
                if earlier is not None:
                    self.folder.write("p-kz.bas", earlier)
                session = Session(KELPIN, ["--interactive", "p.bas", "rq"], self.folder)
                session.answer("y")
                session.answer("e")
                session.answer("abc" + CTRL_C, expect="Edit: ")
                self.assertEqual(session.finish(), 130)
                self.assertIn("KELPIN: p-kz.bas not saved: interrupted", session.lines())
                if earlier is None:
                    self.assertEqual(self.folder.names(), ["p.bas"])
                else:
                    self.assertEqual(self.folder.read("p-kz.bas"), earlier)
                    self.assertEqual(self.folder.names(), ["p-kz.bas", "p.bas"])


class TanselBatch(unittest.TestCase):
    def setUp(self):
        self.folder = Folder()
        self.folder.write("a.bas", crlf([b"f(BYVAL a)", b"n += 1", b"ShowMessage(3)"]))
        self.folder.write("b.bas", crlf([b"g(BYVAL b)", b"PRINT 4", b"i++"]))

    def tearDown(self):
        self.folder.remove()

    def test_two_files_each_asked_in_turn(self):
        session = Session(TANSEL, ["--interactive", "a.bas", "b.bas"], self.folder)
        for key in ["y", "n", "y", "n"]:
            session.answer(key)
        session.answer("e")
        session.answer(HOME + "X" + "\r", expect="Edit: ")
        self.assertEqual(session.finish(), 0, session.seen)
        self.assertEqual(self.folder.read("a-kz.bas"),
                         crlf([b"f(a)", b"n += 1", b"MsgBox(3)"]))
        self.assertEqual(self.folder.read("b-kz.bas"), crlf([b"g(BYVAL b)", b"PRINT 4", b"XINC i"]))
        lines = session.lines()
        self.assertIn("a.bas:1: change 1 of 3", lines)
        self.assertIn("b.bas:3: change 2 of 2", lines)
        self.assertIn("changes: 2 taken, 2 kept, 1 edited", lines)
        self.assertIn("2 converted, 0 failed", lines)

    def test_q_in_the_middle_saves_the_file_and_stops(self):
        session = Session(TANSEL, ["--interactive", "a.bas", "b.bas"], self.folder)
        session.answer("y")
        session.answer("q")
        self.assertEqual(session.finish(), 0, session.seen)
        self.assertEqual(self.folder.read("a-kz.bas"),
                         crlf([b"f(a)", b"n += 1", b"ShowMessage(3)"]))
        self.assertEqual(self.folder.names(), ["a-kz.bas", "a.bas", "b.bas"])
        lines = session.lines()
        self.assertIn("changes: 1 taken, 2 kept, 0 edited", lines)
        self.assertIn("stopped: 1 files not converted", lines)
        self.assertNotIn("b.bas:1: change 1 of 2", lines)

    def test_ctrl_c_drops_the_file_being_asked_about(self):
        session = Session(TANSEL, ["--interactive", "a.bas", "b.bas"], self.folder)
        session.answer("a")
        session.answer("y")
        session.answer(CTRL_C)
        self.assertEqual(session.finish(), 130, session.seen)
        self.assertEqual(self.folder.read("a-kz.bas"),
                         crlf([b"f(a)", b"n =n + 1", b"MsgBox(3)"]))
        # No b-kz.bas and no temporary file.
        self.assertEqual(self.folder.names(), ["a-kz.bas", "a.bas", "b.bas"])
        self.assertIn("interrupted: 1 files not converted", session.lines())

    def test_a_signal_while_asking_leaves_no_temporary_file(self):
        # The first file's result waits, staged, while the second is asked about.
        session = Session(TANSEL, ["--interactive", "a.bas", "b.bas"], self.folder)
        session.answer("a")
        session.child.expect_exact(QUESTION)
        session.child.kill(signal.SIGTERM)
        session.child.expect(pexpect.EOF)
        session.child.close()
        self.assertEqual(session.child.signalstatus, signal.SIGTERM)
        self.assertEqual(self.folder.names(), ["a.bas", "b.bas"])

    def test_more_than_one_job_is_refused(self):
        session = Session(TANSEL, ["--interactive", "-j", "2", "a.bas"], self.folder)
        self.assertEqual(session.finish(), 2)
        self.assertIn("tansel: option '--interactive' converts one file at a time: give no "
                      "'--jobs'", session.lines())


class WithoutATerminal(unittest.TestCase):
    def test_is_a_usage_error(self):
        folder = Folder()
        try:
            folder.write("p.bas", crlf(SOURCE))
            for argv, name in (([KELPIN, "--interactive", "p.bas", "rq"], "kelpin"),
                               ([TANSEL, "--interactive", "p.bas"], "tansel")):
                with self.subTest(program=name):
                    run = subprocess.run(argv, cwd=folder.path, stdin=subprocess.DEVNULL,
                                         capture_output=True, check=False)
                    self.assertEqual(run.returncode, 2)
                    self.assertTrue(re.match(
                        name.encode() + b": option '--interactive' needs a terminal on standard "
                        b"input\nUsage: ", run.stderr), run.stderr)
                    self.assertEqual(folder.names(), ["p.bas"])
        finally:
            folder.remove()


if __name__ == "__main__":
    TANSEL = os.path.abspath(sys.argv.pop(2))
    KELPIN = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
