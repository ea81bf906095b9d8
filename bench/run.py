#!/usr/bin/env python3
"""Times kelpin and tansel against cat and grep on generated workloads, side by side.

Every command of a comparison runs in turn, round after round, so that they share the
machine's state; the table gives the median wall time of each, its peak memory, and the
ratios that the performance targets are about. Build the programs first, for example:

    cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
    cmake --build build-release --parallel
    python3 bench/run.py --bin build-release
"""
import argparse
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def generate(folder, lines, entries):
    subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), folder,
                    "--lines", str(lines), "--entries", str(entries)], check=True)


def run_once(argv, executable, cwd, stdout_path=None):
    """Wall seconds and peak resident memory (bytes) of one run.

    Standard output goes to a file, never to /dev/null: grep stops at its first match when
    it sees that its output is thrown away.
    """
    out = open(stdout_path or os.path.join(cwd, "console.out"), "wb")
    start = time.perf_counter()
    child = subprocess.Popen(argv, executable=executable, cwd=cwd, stdout=out,
                             stdin=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    out.close()
    # Every workload holds matches, so grep -c too must say 0: any other code is a failure,
    # never a time.
    if child.returncode != 0:
        raise SystemExit("%s failed with %d" % (argv, child.returncode))
    return elapsed, usage.ru_maxrss * 1024


def measure(commands, rounds):
    """commands: name -> (argv, executable, cwd, stdout_path or None)."""
    times = {name: [] for name in commands}
    memory = {name: 0 for name in commands}
    for _ in range(rounds):
        for name, (argv, executable, cwd, stdout_path) in commands.items():
            if stdout_path and os.path.exists(stdout_path):
                os.unlink(stdout_path)  # cat writes a new file each time
            elapsed, peak = run_once(argv, executable, cwd, stdout_path)
            times[name].append(elapsed)
            memory[name] = max(memory[name], peak)
    return {name: statistics.median(t) for name, t in times.items()}, memory


def programs(bin_folder, work):
    kelpin = os.path.join(bin_folder, "kelpin")
    tansel = os.path.join(bin_folder, "tansel")
    # Started by their bare names, both use the databases of the workload folder.
    return {
        "kelpin": (["kelpin", "prog.bas", "rq"], kelpin, work, None),
        "tansel": (["tansel", "prog.bas"], tansel, work, None),
        "cat": (["cat", "prog.bas"], shutil.which("cat"), work, os.path.join(work, "cat.out")),
        "grep": (["grep", "-c", "-i", "-F", "-f", "remline-keywords.txt", "prog.bas"],
                 shutil.which("grep"), work, None),
    }


def row(name, seconds, peak, note=""):
    # The peak of a small command is that of the Python process it was forked from.
    memory = "%.1f" % (peak / 2**20) if peak is not None else "-"
    print("| %s | %.1f | %s | %s |" % (name, seconds * 1000, memory, note))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", default="build", help="folder holding kelpin and tansel")
    parser.add_argument("--lines", type=int, default=1_000_000)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--keep", help="folder for the workloads (default: a temporary one)")
    args = parser.parse_args()
    bin_folder = os.path.abspath(args.bin)
    root = args.keep or tempfile.mkdtemp(prefix="kelpin-bench-")
    os.makedirs(root, exist_ok=True)

    main_work = os.path.join(root, "main")
    few = os.path.join(root, "entries-10")
    many = os.path.join(root, "entries-10000")
    big = os.path.join(root, "input-x4")
    for folder, lines, entries in [(main_work, args.lines, 1000), (few, args.lines, 10),
                                   (many, args.lines, 10000), (big, 4 * args.lines, 1000)]:
        if not os.path.exists(os.path.join(folder, "prog.bas")):
            generate(folder, lines, entries)
    size = os.path.getsize(os.path.join(main_work, "prog.bas"))

    print("Machine: %s, %s, %d cores; Python %s" % (
        platform.platform(), platform.processor() or platform.machine(), os.cpu_count(),
        platform.python_version()))
    print("Workload: %d lines, %.1f MB, 1,000 entries per database; %d rounds, medians\n" % (
        args.lines, size / 1e6, args.rounds))

    times, memory = measure(programs(bin_folder, main_work), args.rounds)
    bound = 3 * size + 16 * 2**20
    print("| command | median ms | peak MiB | |")
    print("|---|---|---|---|")
    row("kelpin", times["kelpin"], memory["kelpin"],
        "%.2f x cat, %.2f x grep" % (times["kelpin"] / times["cat"],
                                     times["kelpin"] / times["grep"]))
    row("tansel", times["tansel"], memory["tansel"],
        "%.2f x kelpin" % (times["tansel"] / times["kelpin"]))
    row("cat", times["cat"], None)
    row("grep -c -i -F -f", times["grep"], None)
    print("\nPeak memory bound, 3 x input + 16 MiB: %.1f MiB\n" % (bound / 2**20))

    def kelpin_only(work):
        return {"kelpin": programs(bin_folder, work)["kelpin"]}

    scale = {}
    for label, work in [("10 entries", few), ("10,000 entries", many), ("4 x input", big)]:
        scale[label] = measure(kelpin_only(work), args.rounds)
    print("| kelpin on | median ms | peak MiB | |")
    print("|---|---|---|---|")
    row("1,000 entries", times["kelpin"], memory["kelpin"])
    for label, (t, m) in scale.items():
        note = ""
        if label == "10,000 entries":
            note = "%.2f x 10 entries" % (t["kelpin"] / scale["10 entries"][0]["kelpin"])
        if label == "4 x input":
            note = "%.2f x the time of 1 x" % (t["kelpin"] / times["kelpin"])
        row(label, t["kelpin"], m["kelpin"], note)
    if not args.keep:
        shutil.rmtree(root)


if __name__ == "__main__":
    main()
