#!/usr/bin/env python3
"""Times what the options and the batch add, side by side with honest anchors.

1. The options on the main workload (1,000,000 lines, 1,000 entries per database): kelpin
   against kelpin --diff and --stats, tansel against tansel --stats; and what the review
   warnings cost, against -q (which does not look for warnings that nobody reads).
2. A tree of generated sources (default 2,000 files of about 20 KB in nested folders, the
   same 1,000-entry databases): tansel over the tree with the default jobs, with 1 and with 8,
   against copying the tree (cp -r) and one sync; and with --diff, which converts every file
   but saves none, with 1 and with 8 jobs.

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


def run(argv, cwd, shell=False):
    """Wall seconds of one run; a failing run ends the benchmark."""
    start = time.perf_counter()
    with open(os.path.join(cwd, "console.out"), "wb") as out:
        code = subprocess.run(argv, cwd=cwd, stdout=out, stderr=subprocess.DEVNULL,
                              stdin=subprocess.DEVNULL, shell=shell).returncode
    elapsed = time.perf_counter() - start
    if code != 0:
        raise SystemExit("%s failed with %d" % (argv, code))
    return elapsed


def measure(commands, rounds, before=None):
    """commands: name -> (argv, cwd, shell); each round runs every command once, in turn."""
    times = {name: [] for name in commands}
    for _ in range(rounds):
        for name, (argv, cwd, shell) in commands.items():
            if before:
                before(name)
            times[name].append(run(argv, cwd, shell))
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


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", default="build", help="folder holding kelpin and tansel")
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    kelpin = os.path.join(os.path.abspath(args.bin), "kelpin")
    tansel = os.path.join(os.path.abspath(args.bin), "tansel")
    root = tempfile.mkdtemp(prefix="kelpin-batch-")
    print("Machine: %s cores; %d rounds, medians\n" % (os.cpu_count(), args.rounds))

    main_work = os.path.join(root, "main")
    subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), main_work, "--lines",
                    "1000000", "--entries", "1000"], check=True)
    times = measure({
        "kelpin": ([kelpin, "prog.bas", "rq"], main_work, False),
        "kelpin --diff": ([kelpin, "--diff", "prog.bas", "rq"], main_work, False),
        "kelpin --stats": ([kelpin, "--stats", "prog.bas", "rq"], main_work, False),
        "kelpin -q": ([kelpin, "-q", "prog.bas", "rq"], main_work, False),
        "tansel": ([tansel, "prog.bas"], main_work, False),
        "tansel --stats": ([tansel, "--stats", "prog.bas"], main_work, False),
        "tansel --batch": ([tansel, "--batch", "prog.bas"], main_work, False),
        "tansel -q": ([tansel, "-q", "prog.bas"], main_work, False),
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
    size = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(os.path.join(work, "tree"))
               for f in fs)

    def reset(name):
        shutil.rmtree(os.path.join(work, "copy"), ignore_errors=True)

    times = measure({
        "cp -r + sync": ("cp -r tree copy && sync", work, True),
        "tansel --batch tree": ([tansel, "--batch", "tree"], work, False),
        "tansel -j 1 tree": ([tansel, "-j", "1", "tree"], work, False),
        "tansel -j 8 tree": ([tansel, "-j", "8", "tree"], work, False),
        # The conversion without the save: what the jobs share is then only the processor.
        "tansel -j 1 --diff tree": ("'%s' -j 1 --diff tree > /dev/null" % tansel, work, True),
        "tansel -j 8 --diff tree": ("'%s' -j 8 --diff tree > /dev/null" % tansel, work, True),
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
