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
import random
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


def measure(commands, rounds, outputs=None):
    """commands: name -> (argv, executable, cwd, stdout_path or None, env or None), or a list
    of such steps, run in turn and timed together, or a Prepared step. outputs, when given,
    gathers name -> the standard output of each run, for the commands that write to a file."""
    times = {name: [] for name in commands}
    memory = {name: 0 for name in commands}
    for r in range(rounds):
        # In another order each round, the same for every run of the script: a run costs
        # according to what the one before left (the output it replaces, the cache), and a
        # command always run after another would pay for it.
        names = list(commands)
        random.Random(r).shuffle(names)
        for name in names:
            command = commands[name]
            elapsed = 0
            for step in command if isinstance(command, list) else [command]:
                if isinstance(step, Prepared):
                    step.prepare()
                    step = step.command
                argv, executable, cwd, stdout_path, env = step
                if stdout_path and os.path.exists(stdout_path):
                    os.unlink(stdout_path)  # cat writes a new file each time
                seconds, peak = run_once(argv, executable, cwd, stdout_path, env)
                elapsed += seconds
                memory[name] = max(memory[name], peak)
                if outputs is not None and stdout_path:
                    with open(stdout_path) as f:
                        outputs.setdefault(name, []).append(f.read())
            times[name].append(elapsed)
    for name, command in commands.items():
        if isinstance(command, Prepared):
            command.prepare()
            memory[name] = own_peak(command.command) or memory[name]
        elif isinstance(command, tuple):
            memory[name] = own_peak(command) or memory[name]
    return {name: statistics.median(t) for name, t in times.items()}, memory


class Prepared:
    """A command with what must be done, untimed, before each of its runs."""

    def __init__(self, command, prepare):
        self.command, self.prepare = command, prepare


def own_peak(command):
    """The peak resident memory (bytes) of one more run of the program itself, its children
    left out, from its VmHWM in /proc, read while it runs (the count of wait4 would start from
    this Python process's memory, and would take in the children's); None where /proc does not
    tell it."""
    argv, executable, cwd, stdout_path, env = command
    if not os.path.exists("/proc/self/status"):
        return None
    name = os.path.basename(executable)[:15]
    if stdout_path and os.path.exists(stdout_path):
        os.unlink(stdout_path)
    peak = None
    with open(stdout_path or os.path.join(cwd, "console.out"), "wb") as out:
        child = subprocess.Popen(argv, executable=executable, cwd=cwd, stdout=out,
                                 stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, env=env)
        while child.poll() is None:
            try:
                with open("/proc/%d/status" % child.pid) as f:
                    fields = dict(line.split(":", 1) for line in f if ":" in line)
                # Before the exec, the status is that of this process's copy.
                if fields.get("Name", "").strip() == name and "VmHWM" in fields:
                    peak = max(peak or 0, int(fields["VmHWM"].split()[0]) * 1024)
            except (OSError, ValueError):
                pass
            time.sleep(0.0005)
    if child.returncode != 0:
        raise SystemExit("%s failed with %d" % (argv, child.returncode))
    return peak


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
    commands["floor"] = safe_save_floor(work)
    anchor = os.path.join(bin_folder, "bench_anchor")
    if os.path.exists(anchor):
        commands["anchor"] = (["bench_anchor", "prog.bas", "anchor.bas"], anchor, work, None, None)
    reference = os.path.join(bin_folder, "bench_reference")
    if os.path.exists(reference):
        commands["reference"] = (["bench_reference", "prog.bas", "database", "rq"], reference,
                                 work, os.path.join(work, "reference.out"), None)
    return commands


def safe_save_floor(work):
    """What a safe save of the source's bytes costs at least: a durable copy into a new
    temporary file, its rename over the output, and a flush of the file system."""
    return [(["dd", "if=prog.bas", "of=floor.tmp", "bs=1M", "conv=fsync"], shutil.which("dd"),
             work, None, None),
            (["mv", "floor.tmp", "floor.bas"], shutil.which("mv"), work, None, None),
            (["sync", "-f", "floor.bas"], shutil.which("sync"), work, None, None)]


def reference_times(outputs):
    """The reference's median compile and scan milliseconds, from its own lines."""
    runs = [line.split() for line in outputs.get("reference", [])]
    if not runs:
        return None
    return (statistics.median(float(r[0]) for r in runs),
            statistics.median(float(r[1]) for r in runs))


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


def batch_tree(root, files):
    """A tree of files sources of 800 lines (about 20 KB) each, as batch.py makes it."""
    sys.path.insert(0, HERE)
    import batch  # noqa: E402 (bench/batch.py: its tree and its edit-line database)
    tree_root = os.path.join(root, "batch-%d" % files)
    work = os.path.join(tree_root, "tree-work")
    if not os.path.exists(work):
        os.makedirs(tree_root, exist_ok=True)
        batch.make_tree(tree_root, files, 800, 1000)
        batch.use_shipped_edit_line(work)
    return work


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", default="build", help="folder holding kelpin and tansel")
    parser.add_argument("--base", help="folder holding an earlier build, run side by side")
    parser.add_argument("--lines", type=int, default=1_000_000)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--files", type=int, default=2000, help="files of the batch's tree")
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
    goals = []  # (measure, ratio, goal, met)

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
    outputs = {}
    times, memory = measure(commands, args.rounds, outputs)
    bound = 1.25 * size + 16 * 2**20
    print("| command | median ms | peak MiB | |")
    print("|---|---|---|---|")
    for name in ("kelpin", "kelpin (before)"):
        if name in times:
            row(name, times[name], memory[name],
                "%.2f x the safe-save floor, %.2f x grep" % (
                    times[name] / times["floor"], times[name] / times["grep"]))
    for name, kelpin in (("tansel", "kelpin"), ("tansel (before)", "kelpin (before)")):
        if name in times:
            row(name, times[name], memory[name], "%.2f x %s" % (times[name] / times[kelpin], kelpin))
    row("cat prog.bas > file", times["cat"], None)
    row("dd bs=1M conv=fsync", times["dd"], None)
    row("safe-save floor: dd conv=fsync to a new file, mv, sync -f", times["floor"], None)
    row("LC_ALL=C grep -c -i -F -f > file", times["grep"], None)
    if "anchor" in times:
        row("read + split + write + fsync + rename (bench_anchor)", times["anchor"], None)
    reference = reference_times(outputs)
    if reference:
        row("bench_reference, the search alone (whole run)", times["reference"], None,
            "compile %.2f ms, scan %.2f ms" % reference)
    else:
        print("\n(bench_reference left out: configure with -DKELPIN_BENCH=ON where libhs is "
              "installed, Debian's libhyperscan-dev)")
    print("\nPeak memory bound, 1.25 x input + 16 MiB: %.1f MiB (a peak is the program's own, its "
          "children left out)\n" % (bound / 2**20))
    goals.append(("kelpin / safe-save floor", times["kelpin"] / times["floor"], "<= 1.5"))
    goals.append(("kelpin / grep -F -i -f", times["kelpin"] / times["grep"], "<= 2.5"))
    goals.append(("tansel (default run) / kelpin", times["tansel"] / times["kelpin"], "<= 1.3"))
    goals.append(("tansel peak memory / (1.25 x input + 16 MiB)", memory["tansel"] / bound,
                  "<= 1"))
    if reference:
        goals.append(("kelpin / reference's scan", times["kelpin"] / (reference[1] / 1000),
                      "(reference only)"))

    def side_by_side(work):
        c = {"kelpin": kelpin_command(bin_folder, work)}
        if base_folder:
            c["kelpin (before)"] = kelpin_command(base_folder, work)
        return c

    # The four workloads side by side, round after round, as the ratios between them are goals:
    # measured one after another, each would meet another state of the machine.
    sizes = (10, 1000, 10000, 100000)
    by_size = {(name, n): command for n in sizes
               for name, command in side_by_side(by_entries[n]).items()}
    times_by, memory_by = measure(by_size, args.rounds)

    print("Entries per database, on %d lines, side by side:\n" % (args.lines // 4))
    print("| kelpin on | median ms | peak MiB | | before, ms | |")
    print("|---|---|---|---|---|---|")
    for n in sizes:
        t = times_by[("kelpin", n)]
        note = "%.2f x 10 entries" % (t / times_by[("kelpin", 10)])
        before = ""
        if base_folder:
            b = times_by[("kelpin (before)", n)]
            before = "| %.2f | %.2f x 10 entries" % (b * 1000, b / times_by[("kelpin (before)", 10)])
        print("| %s entries | %.2f | %.1f | %s %s |" % (
            "{:,}".format(n), t * 1000, memory_by[("kelpin", n)] / 2**20, note, before))
    for n, goal in ((10000, "<= 1.15"), (100000, "<= 1.5")):
        goals.append(("%s / 10 entries" % "{:,}".format(n),
                      times_by[("kelpin", n)] / times_by[("kelpin", 10)], goal))

    print("\nThe 20 KB file (%d bytes), 1,000 entries per database, and 4 x the input:\n" %
          os.path.getsize(os.path.join(small, "prog.bas")))
    print("| command | median ms | peak MiB | |")
    print("|---|---|---|---|")
    c = side_by_side(small)
    c["tansel"] = tansel_command(bin_folder, small)
    if base_folder:
        c["tansel (before)"] = tansel_command(base_folder, small)
    small_anchors = anchors(bin_folder, small)
    c["dd"] = small_anchors["dd"]
    c["floor"] = small_anchors["floor"]
    # The least that a run in two programs costs, as tansel's with its kelpin child.
    if "anchor" in small_anchors:
        c["chained"] = (["bench_anchor", "--chained", "prog.bas", "chained.bas"],
                        small_anchors["anchor"][1], small, None, None)
    # Where a small file's run goes: starting the program alone, then reading and saving the
    # source without any rules (an empty database folder), then the whole run.
    no_rules = os.path.join(small, "no-rules")
    os.makedirs(no_rules, exist_ok=True)
    kelpin = os.path.join(bin_folder, "kelpin")
    c["start"] = (["kelpin", "--version"], kelpin, small, None, None)
    c["no rules"] = (["kelpin", "--database", no_rules, "prog.bas", "rq"], kelpin, small, None,
                     None)
    t, m = measure(c, max(args.rounds, 21))
    for name in ("kelpin", "kelpin (before)", "tansel", "tansel (before)"):
        if name in t:
            row(name + ", 20 KB", t[name], m[name], "%.2f x dd, %.2f x the safe-save floor" % (
                t[name] / t["dd"], t[name] / t["floor"]))
    row("kelpin --version (the program's start alone)", t["start"], None)
    row("kelpin, no databases, 20 KB (start, read, safe save)", t["no rules"], None,
        "%.2f x dd; the databases' load and build: %.2f ms" % (
            t["no rules"] / t["dd"], (t["kelpin"] - t["no rules"]) * 1000))
    row("dd bs=1M conv=fsync, 20 KB", t["dd"], None)
    row("safe-save floor, 20 KB", t["floor"], None)
    if "chained" in t:
        row("two programs: a child's unsynced rewrite, then a safe one (bench_anchor --chained)",
            t["chained"], None, "%.2f x dd; tansel: %.2f x this" % (
                t["chained"] / t["dd"], t["tansel"] / t["chained"]))
    goals.append(("20 KB file / its durable copy (kelpin)", t["kelpin"] / t["dd"], "<= 1.5"))
    goals.append(("20 KB file / its durable copy (tansel)", t["tansel"] / t["dd"], "<= 1.5"))
    if "chained" in t:
        goals.append(("20 KB, two programs' floor / the durable copy", t["chained"] / t["dd"],
                      "(tansel's least)"))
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

    # The batch over a tree of small files, against copying the tree and one sync.
    tree = batch_tree(root, args.files)
    print("\nThe batch, %d files of about 20 KB in nested folders:\n" % args.files)
    print("| command | median ms | peak MiB | |")
    print("|---|---|---|---|")
    copy = os.path.join(tree, "copy")
    c = {"cp -r + sync": Prepared(
        (["sh", "-c", "cp -r tree copy && sync"], shutil.which("sh"), tree, None, None),
        lambda: shutil.rmtree(copy, ignore_errors=True)),
        "tansel tree": (["tansel", "tree"], os.path.join(bin_folder, "tansel"), tree, None, None)}
    if base_folder:
        c["tansel tree (before)"] = (["tansel", "tree"], os.path.join(base_folder, "tansel"), tree,
                                     None, None)
    # cp -r writes new files; so does the batch once the outputs of the round before are gone
    # (removed untimed, then synced). Over existing outputs, each rename also frees the old
    # file, which costs far more than the rename itself on some file systems.
    def without_outputs():
        for folder, _, names in os.walk(os.path.join(tree, "tree")):
            for name in names:
                if name.endswith("-kz.bas"):
                    os.unlink(os.path.join(folder, name))
        os.sync()
    c["tansel tree, new outputs"] = Prepared(c["tansel tree"], without_outputs)
    t, m = measure(c, args.rounds)
    for name in c:
        peak = m[name] if name != "cp -r + sync" else None  # a shell: no peak of its own
        shown = name if name != "tansel tree" else "tansel tree, over the outputs of the round before"
        row(shown, t[name], peak, "%.2f x cp -r + sync" % (t[name] / t["cp -r + sync"]))
    goals.append(("batch, %d files, new outputs / cp -r + sync" % args.files,
                  t["tansel tree, new outputs"] / t["cp -r + sync"], "<= 0.5"))
    goals.append(("batch, %d files, over earlier outputs / cp -r + sync" % args.files,
                  t["tansel tree"] / t["cp -r + sync"], "<= 0.5"))

    print("\nThe goals:\n")
    print("| measure | now | goal |")
    print("|---|---|---|")
    for name, ratio, goal in goals:
        print("| %s | %.2f | %s |" % (name, ratio, goal))
    if not args.keep:
        shutil.rmtree(root)


if __name__ == "__main__":
    main()
