#!/usr/bin/env python3
"""Times what the options and the batch add, side by side with honest anchors.

1. The options on the main workload (1,000,000 lines, 1,000 entries per database): kelpin
   against kelpin --diff and --stats, tansel against tansel --stats; and what the review
   warnings cost, against -q (which does not look for warnings that nobody reads).
2. A tree of generated sources (default 2,000 files of about 20 KB in nested folders, the
   same 1,000-entry databases): tansel over the tree with the default jobs, with 1 and with 8,
   against copying the tree (cp -r) and one sync; and with --diff, which converts every file
   but saves none, with 1 and with 8 jobs.

The programs are started by their bare names, so they read the databases of the workload;
step 4 uses the shipped edit-line database, copied into it.

    cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
    cmake --build build-release --parallel
    python3 bench/batch.py --bin build-release
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def run(command):
    """Wall seconds of one run of a Command; a failing run ends the benchmark."""
    start = time.perf_counter()
    with open(command.stdout or os.path.join(command.cwd, "console.out"), "wb") as out:
        code = subprocess.run(command.argv, executable=command.program, cwd=command.cwd,
                              stdout=out, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                              shell=command.shell).returncode
    elapsed = time.perf_counter() - start
    if code != 0:
        raise SystemExit("%s failed with %d" % (command.argv, code))
    return elapsed


class Command:
    """argv run in cwd: by the shell, or as program (None: argv[0] looked up) started under the
    name argv[0]; standard output to the file stdout (None: console.out in cwd)."""

    def __init__(self, argv, cwd, program=None, shell=False, stdout=None):
        self.argv, self.cwd, self.program, self.shell, self.stdout = argv, cwd, program, shell, stdout


def measure(commands, rounds, before=None):
    """commands: name -> Command; each round runs every command once, in turn."""
    times = {name: [] for name in commands}
    for _ in range(rounds):
        for name, command in commands.items():
            if before:
                before(name)
            times[name].append(run(command))
    return {name: statistics.median(t) for name, t in times.items()}


def make_tree(root, files, lines_per_file, entries):
    """files sources of lines_per_file lines each, ten to a folder, folders ten deep-wide."""
    source = os.path.join(root, "source")
    subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), source, "--lines",
                    str(files * lines_per_file), "--entries", str(entries)], check=True)
    with open(os.path.join(source, "prog.bas"), "rb") as f:
        lines = f.read().split(b"\r\n")
    work = os.path.join(root, "tree-work")
    os.makedirs(work)
    shutil.copytree(os.path.join(source, "database"), os.path.join(work, "database"))
    for n in range(files):
        folder = os.path.join(work, "tree", "d%02d" % (n // 100), "e%d" % (n // 10 % 10))
        os.makedirs(folder, exist_ok=True)
        chunk = lines[n * lines_per_file:(n + 1) * lines_per_file]
        with open(os.path.join(folder, "p%04d.bas" % n), "wb") as f:
            f.write(b"\r\n".join(chunk) + b"\r\n")
    return source, work


def use_shipped_edit_line(work):
    """Step 4 with the shipped edit-line database: its narrowing entries fire on many lines,
    which is what the review warnings cost most on."""
    shutil.copy(os.path.join(HERE, "..", "database", "editline.rq"),
                os.path.join(work, "database", "editline.rq"))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", default="build", help="folder holding kelpin and tansel")
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    bin_folder = os.path.abspath(args.bin)
    root = tempfile.mkdtemp(prefix="kelpin-batch-")
    print("Machine: %s cores; %d rounds, medians\n" % (os.cpu_count(), args.rounds))

    main_work = os.path.join(root, "main")
    subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), main_work, "--lines",
                    "1000000", "--entries", "1000"], check=True)
    use_shipped_edit_line(main_work)

    def program(name, *arguments, cwd=main_work, stdout=None):
        # Started by its bare name, a program reads the databases of the folder it runs in.
        return Command([name] + list(arguments), cwd, os.path.join(bin_folder, name),
                       stdout=stdout)

    times = measure({
        "kelpin": program("kelpin", "prog.bas", "rq"),
        "kelpin --diff": program("kelpin", "--diff", "prog.bas", "rq"),
        "kelpin --stats": program("kelpin", "--stats", "prog.bas", "rq"),
        "kelpin -q": program("kelpin", "-q", "prog.bas", "rq"),
        "tansel": program("tansel", "prog.bas"),
        "tansel --stats": program("tansel", "--stats", "prog.bas"),
        "tansel --batch": program("tansel", "--batch", "prog.bas"),
        "tansel -q": program("tansel", "-q", "prog.bas"),
    }, args.rounds)
    print("| main workload, 26 MB | median ms | |")
    print("|---|---|---|")
    for name, seconds in times.items():
        base = times["tansel" if name.startswith("tansel") else "kelpin"]
        print("| %s | %.1f | %.2f x |" % (name, seconds * 1000, seconds / base))
    print("\nThe review warnings cost %.1f %% in kelpin (kelpin against kelpin -q) and %.1f %% in"
          " tansel\n(tansel --batch against tansel -q, both all four steps in one process)."
          % (100 * (times["kelpin"] / times["kelpin -q"] - 1),
             100 * (times["tansel --batch"] / times["tansel -q"] - 1)))

    _, work = make_tree(root, args.files, 800, 1000)
    use_shipped_edit_line(work)
    size = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(os.path.join(work, "tree"))
               for f in fs)

    def reset(name):
        shutil.rmtree(os.path.join(work, "copy"), ignore_errors=True)

    times = measure({
        "cp -r + sync": Command("cp -r tree copy && sync", work, shell=True),
        "tansel --batch tree": program("tansel", "--batch", "tree", cwd=work),
        "tansel -j 1 tree": program("tansel", "-j", "1", "tree", cwd=work),
        "tansel -j 8 tree": program("tansel", "-j", "8", "tree", cwd=work),
        # The conversion without the save: what the jobs share is then only the processor.
        "tansel -j 1 --diff tree": program("tansel", "-j", "1", "--diff", "tree", cwd=work,
                                           stdout=os.devnull),
        "tansel -j 8 --diff tree": program("tansel", "-j", "8", "--diff", "tree", cwd=work,
                                           stdout=os.devnull),
    }, args.rounds, reset)
    print("\n| %d files, %.1f MB | median ms | |" % (args.files, size / 1e6))
    print("|---|---|---|")
    anchor = times["cp -r + sync"]
    for name, seconds in times.items():
        note = "%.2f x cp -r + sync" % (seconds / anchor)
        if name.startswith("tansel -j 8"):
            one = times[name.replace("-j 8", "-j 1")]
            note += ", %.2f x faster than -j 1" % (one / seconds)
        print("| %s | %.1f | %s |" % (name, seconds * 1000, note))
    shutil.rmtree(root)


if __name__ == "__main__":
    main()
