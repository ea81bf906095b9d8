#!/usr/bin/env python3
"""Mutation testing: applies each small source edit of a list alone, builds, runs the tests,
and says which edits no test noticed (the survivors).

    nice -n 19 tools/mutants.py [--list tools/mutants.txt] [--build build-mutants]

The list holds one edit per block, blocks separated by blank lines, "#" lines ignored:

    file: rules/passes.cc
    old: text that occurs exactly once in the file
    new: what it becomes
    why: what the edit breaks
    note: (optional) why a survivor is expected: it changes nothing observable

In old and new, "{NL}" is a line end; every other byte stands for itself. The tree is always
written back, also on Ctrl-C or a failure of the script. Not a CI gate: a survivor is a
missing test, or an edit marked with a note.
"""

import argparse
import os
import signal
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIELDS = ("file", "old", "new", "why", "note")


def unescape(text):
    return text.replace("{NL}", "\n")


def read_list(path):
    """The edits, each a dict with the fields above and "line", its line in the list."""
    edits = []
    current = None
    with open(path, encoding="utf-8") as listing:
        for number, raw in enumerate(listing, 1):
            line = raw.rstrip("\n")
            if line.startswith("#"):
                continue
            if not line.strip():
                current = None
                continue
            name, sep, value = line.partition(": ")
            if not sep or name not in FIELDS:
                sys.exit(f"{path}:{number}: expected one of {', '.join(FIELDS)}, then ': '")
            if current is None:
                current = {"line": number}
                edits.append(current)
            current[name] = unescape(value) if name in ("old", "new") else value
    for edit in edits:
        missing = [f for f in ("file", "old", "new", "why") if f not in edit]
        if missing:
            sys.exit(f"{path}:{edit['line']}: the edit has no {', '.join(missing)}")
    return edits


def run(command, limit):
    """Runs command in its own process group; its exit code, or None after limit seconds."""
    process = subprocess.Popen(command, cwd=ROOT, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        return process.wait(timeout=limit)
    except subprocess.TimeoutExpired:
        return None
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


def build_and_test(args, limit):
    """"passed", "failed", "build failed" or "timed out", with the time left from limit."""
    start = time.monotonic()
    built = run(["cmake", "--build", args.build, "--parallel", str(args.jobs)], limit)
    if built is None:
        return "timed out"
    if built != 0:
        return "build failed"
    left = limit - (time.monotonic() - start)
    if left <= 0:
        return "timed out"
    tested = run(["ctest", "--test-dir", args.build, "--timeout", str(args.test_timeout),
                  "--parallel", str(args.jobs), "--stop-on-failure"], left)
    if tested is None:
        return "timed out"
    return "passed" if tested == 0 else "failed"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--list", default=os.path.join(ROOT, "tools", "mutants.txt"))
    parser.add_argument("--build", default=os.path.join(ROOT, "build-mutants"),
                        help="a build folder of its own (made when absent)")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--test-timeout", type=int, default=60, help="seconds for one test")
    parser.add_argument("--mutant-timeout", type=int, default=900,
                        help="seconds for the build and tests of one edit")
    parser.add_argument("--only", type=int, nargs="*", help="the edits with these numbers")
    args = parser.parse_args()

    # A SIGTERM ends the script as Ctrl-C does: through the finally that restores the tree.
    signal.signal(signal.SIGTERM, lambda *_: (_ for _ in ()).throw(KeyboardInterrupt()))

    edits = read_list(args.list)
    if not os.path.exists(os.path.join(args.build, "CMakeCache.txt")):
        if run(["cmake", "-S", ROOT, "-B", args.build], args.mutant_timeout) != 0:
            sys.exit("cannot configure " + args.build)
    baseline = build_and_test(args, args.mutant_timeout)
    if baseline != "passed":
        sys.exit("the unchanged tree: " + baseline + "; fix it first")

    results = []
    for number, edit in enumerate(edits, 1):
        if args.only and number not in args.only:
            continue
        path = os.path.join(ROOT, edit["file"])
        with open(path, "rb") as source:
            original = source.read()
        text = original.decode("utf-8")
        found = text.count(edit["old"])
        if found != 1:
            outcome = f"bad edit: the old text occurs {found} times"
        else:
            try:
                with open(path, "wb") as source:
                    source.write(text.replace(edit["old"], edit["new"]).encode("utf-8"))
                outcome = build_and_test(args, args.mutant_timeout)
            finally:
                with open(path, "wb") as source:
                    source.write(original)
        label = {"passed": "SURVIVED", "failed": "killed", "build failed": "killed (build)"}.get(
            outcome, outcome)
        print(f"{number:3} {label:15} {edit['file']}: {edit['why']}", flush=True)
        results.append((number, edit, label))

    survivors = [r for r in results if r[2] == "SURVIVED"]
    print()
    for number, edit, _ in survivors:
        reason = f" (expected: {edit['note']})" if "note" in edit else ""
        print(f"survived: {number} {edit['file']} line {edit['line']} of the list: "
              f"{edit['why']}{reason}")
    killed = sum(1 for r in results if r[2].startswith("killed"))
    other = len(results) - killed - len(survivors)
    noted = sum(1 for r in survivors if "note" in r[1])
    print(f"{len(results)} edits: {killed} killed, {len(survivors)} survived "
          f"({noted} of them expected), {other} not run to the end")
    return 1 if other else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        sys.exit("interrupted: the tree is as it was")
