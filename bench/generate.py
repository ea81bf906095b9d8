#!/usr/bin/env python3
"""Writes a realistic workload for kelpin and tansel into a folder.

The source is rq-dialect BASIC with indentation, comments and blank lines. Each database
holds a few keywords that occur often and, to make up the requested number of entries,
distinct identifiers that occur rarely in the source. Everything is CR LF, as the programs
expect. Also writes remline-keywords.txt (the rem-line entries, LF separated) for grep.
"""
import argparse
import os
import random


def identifier(rng, prefix):
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    return prefix + "".join(rng.choice(letters) for _ in range(rng.randint(4, 9)))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("folder")
    parser.add_argument("--lines", type=int, default=1_000_000)
    parser.add_argument("--entries", type=int, default=1000, help="entries per database")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)

    # Identifiers the databases name but the source uses only now and then.
    rare = [identifier(rng, "Old") for _ in range(max(args.entries, 10))]
    names = [identifier(rng, "").capitalize() for _ in range(400)] + [
        "count", "total", "i", "j", "price", "name$", "form", "button"]

    def rare_name():
        return rng.choice(rare) if rng.random() < 0.02 else rng.choice(names)

    statements = [
        lambda: "DIM %s AS INTEGER" % rare_name(),
        lambda: "%s = %s + %d" % (rare_name(), rare_name(), rng.randint(1, 99)),
        lambda: "IF %s > %d THEN" % (rare_name(), rng.randint(0, 9)),
        lambda: "END IF",
        lambda: 'PRINT "%s: "; %s' % (rng.choice(names), rare_name()),
        lambda: "CALL %s(%s, BYVAL %s)" % (rare_name(), rare_name(), rare_name()),
        lambda: "%s += %s" % (rare_name(), rare_name()),
        lambda: "%s++" % rare_name(),
        lambda: "%s--" % rare_name(),
        lambda: 'ShowMessage("%s")' % rng.choice(names),
        lambda: "SUB %sClick(Sender AS PushKey)" % rng.choice(names),
        lambda: "DECLARE SUB %s (BYREF x AS INTEGER)" % rare_name(),
        lambda: "FOR %s = 1 TO %d" % (rare_name(), rng.randint(2, 100)),
        lambda: "NEXT",
        lambda: "END SUB",
    ]
    os.makedirs(os.path.join(args.folder, "database"), exist_ok=True)
    with open(os.path.join(args.folder, "prog.bas"), "wb") as out:
        chunk = []
        for n in range(args.lines):
            r = rng.random()
            indent = "    " * rng.randint(0, 3)
            if r < 0.08:
                line = ""
            elif r < 0.18:
                line = indent + "' " + " ".join(rng.choice(names) for _ in range(rng.randint(2, 6)))
            else:
                line = indent + rng.choice(statements)()
            chunk.append(line)
            if len(chunk) == 10000:
                out.write(("\r\n".join(chunk) + "\r\n").encode())
                chunk = []
        if chunk:
            out.write(("\r\n".join(chunk) + "\r\n").encode())

    def fill(keywords, make):
        entries = list(keywords)[: args.entries]
        for name in rare:
            if len(entries) >= args.entries:
                break
            entries.append(make(name.upper()))
        return entries

    databases = {
        "remline.rq": fill(["DECLARE SUB", "$APPTYPE", "$TYPECHECK"], lambda n: n + "("),
        "delete.rq": fill(["BYVAL ", "BYREF "], lambda n: "CALL " + n),
        "replace.rq": fill(["SHOWMESSAGE@@MsgBox", "PUSHKEY@@Button"],
                           lambda n: n + "@@" + n.lower()),
        "editline.rq": ["++", "--", "-=", "+=", "SENDER AS"],
    }
    for name, entries in databases.items():
        with open(os.path.join(args.folder, "database", name), "wb") as out:
            out.write("".join(e + "\r\n" for e in entries).encode())
    with open(os.path.join(args.folder, "remline-keywords.txt"), "wb") as out:
        out.write("".join(e + "\n" for e in databases["remline.rq"]).encode())


if __name__ == "__main__":
    main()
