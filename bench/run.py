#!/usr/bin/env python3
"""Times kelpin and tansel against cat and grep on generated workloads, side by side.

Every command of a comparison runs in turn, round after round, so that they share the
machine's state; the table gives the median wall time of each, its peak memory, and the
ratios that the performance targets are about. Build the programs first, for example:

    cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKELPIN_BENCH=ON
    cmake --build build-release --parallel
    python3 bench/run.py --bin build-release [--base OTHER-BUILD]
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


def run_once(argv, executable, cwd, stdout_path=None, env=None):
    """Wall seconds and peak resident memory (bytes) of one run.

    Standard output goes to a file, never to /dev/null: grep stops at its first match when
    it sees that its output is thrown away.
    """
    out = open(stdout_path or os.path.join(cwd, "console.out"), "wb")
    start = time.perf_counter()
    child = subprocess.Popen(argv, executable=executable, cwd=cwd, stdout=out,
                             stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, env=env)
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
    """commands: name -> (argv, executable, cwd, stdout_path or None, env or None)."""
    times = {name: [] for name in commands}
    memory = {name: 0 for name in commands}
    for _ in range(rounds):
        for name, (argv, executable, cwd, stdout_path, env) in commands.items():
            if stdout_path and os.path.exists(stdout_path):
                os.unlink(stdout_path)  # cat writes a new file each time
            elapsed, peak = run_once(argv, executable, cwd, stdout_path, env)
            times[name].append(elapsed)
            memory[name] = max(memory[name], peak)
    return {name: statistics.median(t) for name, t in times.items()}, memory


C_LOCALE = dict(os.environ, LC_ALL="C")


def kelpin_command(bin_folder, work):
    # Started by its bare name, it uses the databases of the workload folder.
    return (["kelpin", "prog.bas", "rq"], os.path.join(bin_folder, "kelpin"), work, None, None)


def tansel_command(bin_folder, work):
    return (["tansel", "prog.bas"], os.path.join(bin_folder, "tansel"), work, None, None)


def anchors(bin_folder, work):
    commands = {
        "cat": (["cat", "prog.bas"], shutil.which("cat"), work, os.path.join(work, "cat.out"),
                None),
        "dd": (["dd", "if=prog.bas", "of=copy.bas", "bs=1M", "conv=fsync"], shutil.which("dd"),
               work, None, None),
        "grep": (["grep", "-c", "-i", "-F", "-f", "remline-keywords.txt", "prog.bas"],
                 shutil.which("grep"), work, os.path.join(work, "grep.out"), C_LOCALE),
    }
    anchor = os.path.join(bin_folder, "bench_anchor")
    if os.path.exists(anchor):
        commands["anchor"] = (["bench_anchor", "prog.bas", "anchor.bas"], anchor, work, None, None)
    return commands


FORMS_LINE = b"#forms: words every code\r\n"


def forms_workload(work, folder):
    """A copy of the workload whose four databases start with the forms line."""
    os.makedirs(os.path.join(folder, "database"), exist_ok=True)
    shutil.copyfile(os.path.join(work, "prog.bas"), os.path.join(folder, "prog.bas"))
    for name in os.listdir(os.path.join(work, "database")):
        with open(os.path.join(work, "database", name), "rb") as f:
            entries = f.read()
        with open(os.path.join(folder, "database", name), "wb") as f:
            f.write(FORMS_LINE + entries)


def row(name, seconds, peak, note=""):
    # The peak of a small command is that of the Python process it was forked from.
    memory = "%.1f" % (peak / 2**20) if peak is not None else "-"
    print("| %s | %.2f | %s | %s |" % (name, seconds * 1000, memory, note))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", default="build", help="folder holding kelpin and tansel")
    parser.add_argument("--base", help="folder holding an earlier build, run side by side")
    parser.add_argument("--lines", type=int, default=1_000_000)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--keep", help="folder for the workloads (default: a temporary one)")
    args = parser.parse_args()
    bin_folder = os.path.abspath(args.bin)
    base_folder = os.path.abspath(args.base) if args.base else None
    root = args.keep or tempfile.mkdtemp(prefix="kelpin-bench-")
    os.makedirs(root, exist_ok=True)

    main_work = os.path.join(root, "main")
    by_entries = {n: os.path.join(root, "entries-%d" % n) for n in (10, 10000, 100000)}
    by_entries[1000] = main_work
    big = os.path.join(root, "input-x4")
    small = os.path.join(root, "small")  # 800 lines: about 20 KB
    plan = [(main_work, args.lines, 1000), (big, 4 * args.lines, 1000), (small, 800, 1000)]
    plan += [(by_entries[n], args.lines // 4, n) for n in (10, 10000, 100000)]
    for folder, lines, entries in plan:
        if not os.path.exists(os.path.join(folder, "prog.bas")):
            generate(folder, lines, entries)
    # The entries comparison runs on a quarter of the main source, with the same lines for all.
    quarter = os.path.join(root, "entries-1000")
    if not os.path.exists(os.path.join(quarter, "prog.bas")):
        generate(quarter, args.lines // 4, 1000)
    by_entries[1000] = quarter
    size = os.path.getsize(os.path.join(main_work, "prog.bas"))

    print("Machine: %s, %s, %d cores; Python %s" % (
        platform.platform(), platform.processor() or platform.machine(), os.cpu_count(),
        platform.python_version()))
    print("Workload: %d lines, %.1f MB, 1,000 entries per database; %d rounds, medians\n" % (
        args.lines, size / 1e6, args.rounds))

    commands = {"kelpin": kelpin_command(bin_folder, main_work),
                "tansel": tansel_command(bin_folder, main_work)}
    if base_folder:
        commands["kelpin (before)"] = kelpin_command(base_folder, main_work)
        commands["tansel (before)"] = tansel_command(base_folder, main_work)
    commands.update(anchors(bin_folder, main_work))
    times, memory = measure(commands, args.rounds)
    bound = 1.25 * size + 16 * 2**20
    print("| command | median ms | peak MiB | |")
    print("|---|---|---|---|")
    for name in ("kelpin", "kelpin (before)"):
        if name in times:
            row(name, times[name], memory[name],
                "%.2f x dd, %.2f x grep" % (times[name] / times["dd"], times[name] / times["grep"]))
    for name, kelpin in (("tansel", "kelpin"), ("tansel (before)", "kelpin (before)")):
        if name in times:
            row(name, times[name], memory[name], "%.2f x %s" % (times[name] / times[kelpin], kelpin))
    row("cat prog.bas > file", times["cat"], None)
    row("dd bs=1M conv=fsync", times["dd"], None)
    row("LC_ALL=C grep -c -i -F -f > file", times["grep"], None)
    if "anchor" in times:
        row("read + split + write + fsync + rename (bench_anchor)", times["anchor"], None)
    print("\nPeak memory bound, 1.25 x input + 16 MiB: %.1f MiB\n" % (bound / 2**20))

    def side_by_side(work):
        c = {"kelpin": kelpin_command(bin_folder, work)}
        if base_folder:
            c["kelpin (before)"] = kelpin_command(base_folder, work)
        return c

    print("Entries per database, on %d lines:\n" % (args.lines // 4))
    print("| kelpin on | median ms | peak MiB | | before, ms | |")
    print("|---|---|---|---|---|---|")
    scale = {n: measure(side_by_side(by_entries[n]), args.rounds) for n in (10, 1000, 10000, 100000)}
    for n in (10, 1000, 10000, 100000):
        t, m = scale[n]
        note = "%.2f x 10 entries" % (t["kelpin"] / scale[10][0]["kelpin"])
        before = ""
        if base_folder:
            before = "| %.2f | %.2f x 10 entries" % (
                t["kelpin (before)"] * 1000, t["kelpin (before)"] / scale[10][0]["kelpin (before)"])
        print("| %s entries | %.2f | %.1f | %s %s |" % (
            "{:,}".format(n), t["kelpin"] * 1000, m["kelpin"] / 2**20, note, before))

    print("\nThe 20 KB file (%d bytes), 1,000 entries per database, and 4 x the input:\n" %
          os.path.getsize(os.path.join(small, "prog.bas")))
    print("| command | median ms | peak MiB | |")
    print("|---|---|---|---|")
    c = side_by_side(small)
    c["dd"] = anchors(bin_folder, small)["dd"]
    t, m = measure(c, max(args.rounds, 21))
    row("kelpin, 20 KB", t["kelpin"], m["kelpin"], "%.2f x dd" % (t["kelpin"] / t["dd"]))
    if base_folder:
        row("kelpin (before), 20 KB", t["kelpin (before)"], m["kelpin (before)"],
            "%.2f x dd" % (t["kelpin (before)"] / t["dd"]))
    row("dd bs=1M conv=fsync, 20 KB", t["dd"], None)
    t, m = measure(side_by_side(big), args.rounds)
    row("kelpin, 4 x input", t["kelpin"], m["kelpin"],
        "%.2f x the time of 1 x" % (t["kelpin"] / times["kelpin"]))
    if base_folder:
        row("kelpin (before), 4 x input", t["kelpin (before)"], m["kelpin (before)"],
            "%.2f x the time of 1 x" % (t["kelpin (before)"] / times["kelpin (before)"]))

    # The same workload with all three forms against none, side by side.
    forms_work = os.path.join(root, "forms")
    if not os.path.exists(os.path.join(forms_work, "prog.bas")):
        forms_workload(main_work, forms_work)
    print("\nThe forms words, every and code against none, on the main workload:\n")
    print("| command | median ms | peak MiB | |")
    print("|---|---|---|---|")
    c = {"kelpin": kelpin_command(bin_folder, main_work),
         "kelpin, forms": kelpin_command(bin_folder, forms_work),
         "tansel": tansel_command(bin_folder, main_work),
         "tansel, forms": tansel_command(bin_folder, forms_work)}
    t, m = measure(c, args.rounds)
    for program in ("kelpin", "tansel"):
        row(program, t[program], m[program])
        row(program + ", forms", t[program + ", forms"], m[program + ", forms"],
            "%.2f x %s" % (t[program + ", forms"] / t[program], program))
    if not args.keep:
        shutil.rmtree(root)


if __name__ == "__main__":
    main()
