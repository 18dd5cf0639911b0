#!/usr/bin/env python3
"""What the test suite costs, test by test: the wall and processor seconds
of every ctest entry (its own process and every process it started and
waited for) and the outside programs it started (ffmpeg, ffprobe,
gst-launch-1.0, convworker, shells ...), counted from their execve calls
under strace. Summed per test program at the end, so that a table whose
rows start ever more programs is seen before it costs the suite its time.

    bench/suite_costs.py [-R regex] [-E regex] [-j jobs] [--no-strace] [--rows] [--recipes] [build folder]

Each entry's line gives the processes it started per GoogleTest case it
ran (a table whose rows loop inside one case counts as one case). The
entries that mostly wait (under half a processor second a wall second) are
listed apart, most idle first: on two cores their waits hold a slot.

With --rows every GoogleTest case (a table's row) of the chosen entries runs
alone, its processes counted: the cost of one row, before it is multiplied.

With --recipes the making commands the entries start (the ffmpeg program,
gst-launch-1.0, mkvmerge, mencoder ... writing a file) are counted by their
recipe, their arguments with each test folder's random part left out: the
recipes that several entries or programs make alike, and the `-c copy`
references among them, are listed with how often they were made, so that
the ones worth making once a run (tests/FixtureCache.h) are seen. Sources
and references taken from the run's fixture cache are not started, so they
no longer show.

With --by-process the entries run under `perf record` instead of strace: the
processor seconds of each entry are split by the program that spent them
(the test itself, convworker, ffmpeg, ffprobe, x264 ...), sampled 49 times a
processor second, so that the share of the outside programs, of making
media and of the worker is seen apart from the test's own checks.

The build folder is build/test by default (the README's test build). The
entries run as ctest would run them: their command, environment and
TIMEOUT, the fixture cache in a folder of the script's own, several at
once with -j (processor seconds hardly depend on it; wall seconds do).
The environment goes to every entry: FABLECUT_PROBE_OUTSIDE=1 measures the
tests with the ffmpeg program's checks asked in processes of their own, as
before they were answered in the test's process (tests/DecodeChecks.h,
tests/PictureHashes.h).
"""

import argparse
import collections
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

EXEC = re.compile(r'^(\d+)\s+execve\("([^"]*)".*\)\s*=\s*0\s*$')
ARGV = re.compile(r'^\d+\s+execve\("[^"]*", \[(.*)\], ')
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')
# A test folder's random part ("/tmp/<prefix>-XXXXXX"), and the fixture
# cache's own part files.
RANDOM = re.compile(r'(/tmp/[A-Za-z0-9_.-]*?-)[A-Za-z0-9]{6}(?=/|$)')
MAKERS = {"ffmpeg", "gst-launch-1.0", "mkvmerge", "mencoder", "x264", "x265", "MP4Box"}


def recipe_of(argv):
    """The recipe of a making command (its arguments as they are, each test
    folder's random part left out), or None where it writes no file: a
    decode to nothing, a probe, a reading to the standard output."""
    name = os.path.basename(argv[0]) if argv else ""
    if name not in MAKERS:
        return None
    args = [RANDOM.sub(r"\1*", a) for a in argv[1:]]
    if name == "ffmpeg" and (not args or args[-1] in ("-", "pipe:", "pipe:1") or "null" in args[-3:]):
        return None
    if name == "gst-launch-1.0" and "filesink" not in args:
        return None
    return " ".join([name] + args)


def decode_argv(text):
    return [bytes(m.group(1), "utf-8").decode("unicode_escape") for m in STRING.finditer(text)]


def tests_of(build):
    shown = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], check=True,
                           capture_output=True, text=True).stdout
    tests = []
    for test in json.loads(shown).get("tests", []):
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        if "FIXTURES_SETUP" in props or "FIXTURES_CLEANUP" in props or not test.get("command"):
            continue
        tests.append({
            "name": test["name"],
            "command": test["command"],
            "env": props.get("ENVIRONMENT", []),
            "cwd": props.get("WORKING_DIRECTORY", build),
            "timeout": float(props.get("TIMEOUT", 1500)),
        })
    return tests


def rows_of(test):
    """Each GoogleTest case the entry runs, as an entry of its own; none for
    an entry that is not a GoogleTest program."""
    try:
        with open(test["command"][0], "rb") as program:
            if program.read(4) != b"\x7fELF":  # a script: its arguments are its own
                return []
    except OSError:
        return []
    env = dict(os.environ)
    for item in test["env"]:
        key, _, value = item.partition("=")
        env[key] = value
    try:
        listed = subprocess.run(list(test["command"]) + ["--gtest_list_tests"], env=env, cwd=test["cwd"],
                                capture_output=True, text=True, timeout=120)
    except (OSError, subprocess.TimeoutExpired):
        return []
    if listed.returncode != 0:
        return []
    listed = listed.stdout
    rows, suite = [], ""
    for line in listed.splitlines():
        if not line.strip():
            continue
        name = line.split("#")[0].strip()
        if not line.startswith(" "):
            suite = name
        else:
            row = dict(test)
            row["name"] = suite + name
            row["env"] = [e for e in test["env"] if not e.startswith("GTEST_FILTER=")] + ["GTEST_FILTER=" + suite + name]
            rows.append(row)
    return rows


PERF_HZ = 49


def seconds_by_process(data):
    """Processor seconds a perf record of task-clock samples holds, by the
    program of each process (the name of its main thread: a process's
    threads count for it, whatever their own names)."""
    shown = subprocess.run(["perf", "script", "-i", data, "-F", "pid,tid,comm"], capture_output=True,
                           text=True).stdout
    names, samples = {}, collections.Counter()
    for line in shown.splitlines():
        m = re.match(r"^\s*(.*?)\s+(\d+)/(\d+)\s*$", line)
        if not m:
            continue
        comm, pid, tid = m.group(1), int(m.group(2)), int(m.group(3))
        if pid == tid or pid not in names:
            names[pid] = comm if pid == tid else names.get(pid, comm)
        samples[pid] += 1
    seconds = collections.Counter()
    for pid, count in samples.items():
        seconds[names[pid]] += count / PERF_HZ
    return seconds


def run_one(test, cache, use_strace, scratch, use_perf=False, recipes=False):
    env = dict(os.environ)
    for item in test["env"]:
        key, _, value = item.partition("=")
        env[key] = value
    env["FABLECUT_FIXTURE_CACHE"] = cache
    log = os.path.join(scratch, re.sub(r"[^A-Za-z0-9_.-]", "_", test["name"]) + ".strace")
    data = os.path.join(scratch, re.sub(r"[^A-Za-z0-9_.-]", "_", test["name"]) + ".perf")
    command = list(test["command"])
    if use_perf:
        use_strace = False
        command = ["perf", "record", "-q", "-F", str(PERF_HZ), "-e", "task-clock", "-o", data, "--"] + command
    if use_strace:
        # LeakSanitizer can't run under a tracer, and leaks are no cost.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        command = ["strace", "-f", "--seccomp-bpf", "-qq", "-e", "trace=execve", "-e", "signal=none"] + (
            ["-s", "65536"] if recipes else []) + ["-o", log] + command
    started = time.monotonic()
    proc = subprocess.Popen(command, env=env, cwd=test["cwd"], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    timer = threading.Timer(test["timeout"], lambda: os.killpg(proc.pid, signal.SIGKILL))
    timer.start()
    _, status, usage = os.wait4(proc.pid, 0)
    timer.cancel()
    proc.returncode = status
    wall = time.monotonic() - started
    execs = collections.Counter()
    made = collections.Counter()
    if use_strace and os.path.exists(log):
        first = True
        with open(log, errors="replace") as lines:
            for line in lines:
                m = EXEC.match(line)
                if not m:
                    continue
                if first:  # the test program itself
                    first = False
                    continue
                execs[os.path.basename(m.group(2))] += 1
                argv = ARGV.match(line)
                recipe = recipe_of(decode_argv(argv.group(1))) if recipes and argv else None
                if recipe:
                    made[recipe] += 1
        os.remove(log)
    spent = collections.Counter()
    if use_perf and os.path.exists(data):
        spent = seconds_by_process(data)
        os.remove(data)
    return {
        "name": test["name"],
        "program": os.path.basename(test["command"][0]),
        "wall": wall,
        "cpu": usage.ru_utime + usage.ru_stime,
        "ok": os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0,
        "execs": execs,
        "spent": spent,
        "made": made,
    }


def per_case(started, cases):
    """The processes started per GoogleTest case, as the entry's share of
    them ("-" for an entry that is not a GoogleTest program); a table whose
    rows loop inside one case counts as one case."""
    return f"{started / cases:7.1f}" if cases else f"{'-':>7}"


def top(execs, n=5):
    return " ".join(f"{name}={count}" for name, count in execs.most_common(n))


def top_seconds(spent, n=6):
    return " ".join(f"{name}={seconds:.0f}s" for name, seconds in spent.most_common(n))


def print_recipes(results, n=40):
    """The recipes made more than once in the run: how often, by how many
    entries and programs, and the runs making each once a run would save."""
    made, entries, programs = collections.Counter(), collections.defaultdict(set), collections.defaultdict(set)
    for r in results:
        for recipe, count in r["made"].items():
            made[recipe] += count
            entries[recipe].add(r["name"])
            programs[recipe].add(r["program"])
    repeated = [(recipe, count) for recipe, count in made.items() if count > 1]
    repeated.sort(key=lambda rc: (-(rc[1] - 1), rc[0]))
    print()
    print(f"{'made':>5} {'entries':>7} {'programs':>8}  recipe made more than once in the run "
          f"({sum(c - 1 for _, c in repeated)} runs more than once each; "
          f"{sum(c - 1 for r, c in repeated if ' -c copy' in r)} of them -c copy)")
    for recipe, count in repeated[:n]:
        shown = recipe if len(recipe) <= 200 else recipe[:197] + "..."
        print(f"{count:5d} {len(entries[recipe]):7d} {len(programs[recipe]):8d}  {shown}")


def print_waiting(results, n=25):
    """The entries that hold a ctest slot while they mostly wait (pictures
    played in real time, a server's answer, a watchdog's limit, a row's poll):
    under half a processor second for each second of wall, the most idle
    first. On a machine of two cores a run loses what they wait."""
    waiting = sorted((r for r in results if r["wall"] > 2 * r["cpu"]), key=lambda r: r["cpu"] - r["wall"])
    if not waiting:
        return
    print()
    print(f"{'entry that mostly waits':<58} {'wall s':>8} {'cpu s':>8} {'idle s':>8}")
    for r in waiting[:n]:
        print(f"{r['name']:<58} {r['wall']:8.1f} {r['cpu']:8.1f} {r['wall'] - r['cpu']:8.1f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default=os.path.join(os.path.dirname(__file__), "..", "build", "test"))
    parser.add_argument("-R", dest="include", help="only the entries whose name matches")
    parser.add_argument("-E", dest="exclude", help="leave out the entries whose name matches")
    parser.add_argument("-j", dest="jobs", type=int, default=1)
    parser.add_argument("--no-strace", dest="strace", action="store_false")
    parser.add_argument("--rows", action="store_true", help="run each GoogleTest case alone")
    parser.add_argument("--recipes", action="store_true",
                        help="count the files the entries make by their recipe, across entries and programs")
    parser.add_argument("--by-process", dest="perf", action="store_true",
                        help="split each entry's processor seconds by program, under perf record")
    args = parser.parse_args()
    if args.perf and not shutil.which("perf"):
        sys.exit("perf is not installed (linux-perf)")
    if args.strace and not args.perf and not shutil.which("strace"):
        sys.exit("strace is not installed (scripts/install-deps.sh installs it), or use --no-strace")
    build = os.path.abspath(args.build)
    tests = [t for t in tests_of(build)
             if (not args.include or re.search(args.include, t["name"]))
             and not (args.exclude and re.search(args.exclude, t["name"]))]
    if args.rows:
        tests = [row for t in tests for row in rows_of(t)]
    scratch = tempfile.mkdtemp(prefix="suite-costs-")
    cache = os.path.join(scratch, "fixture-cache")
    os.mkdir(cache)
    results = []
    lock = threading.Lock()
    pending = list(tests)

    def worker():
        while True:
            with lock:
                if not pending:
                    return
                test = pending.pop(0)
            r = run_one(test, cache, args.strace, scratch, args.perf, args.recipes)
            r["cases"] = 1 if args.rows else len(rows_of(test))
            with lock:
                results.append(r)
                spent = top_seconds(r["spent"]) if args.perf else f"started {sum(r['execs'].values()):5d}  " + (
                    f"{per_case(sum(r['execs'].values()), r['cases'])} a case  ") + top(r["execs"])
                print(f"{r['name']:<58} {'ok ' if r['ok'] else 'BAD'} wall {r['wall']:8.1f} s  cpu {r['cpu']:8.1f} s  "
                      f"{spent}", flush=True)

    started = time.monotonic()
    threads = [threading.Thread(target=worker) for _ in range(max(1, args.jobs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    shutil.rmtree(scratch, ignore_errors=True)

    programs = collections.OrderedDict()
    for r in sorted(results, key=lambda r: r["program"]):
        p = programs.setdefault(r["program"], {"entries": 0, "cases": 0, "wall": 0.0, "cpu": 0.0,
                                               "execs": collections.Counter(), "spent": collections.Counter()})
        p["entries"] += 1
        p["cases"] += r["cases"]
        p["wall"] += r["wall"]
        p["cpu"] += r["cpu"]
        p["execs"].update(r["execs"])
        p["spent"].update(r["spent"])
    print()
    print(f"{'program':<40} {'entries':>7} {'wall s':>9} {'cpu s':>9} {'started':>8} {'cases':>5} {'a case':>7}"
          f"  most started")
    for name, p in sorted(programs.items(), key=lambda kv: -kv[1]["cpu"]):
        count = sum(p['execs'].values())
        print(f"{name:<40} {p['entries']:7d} {p['wall']:9.1f} {p['cpu']:9.1f} {count:8d} {p['cases']:5d} "
              f"{per_case(count, p['cases'])}  {top(p['execs'], 6)}")
    if args.perf:
        print()
        print(f"{'program':<40} processor seconds by the program that spent them")
        spent = collections.Counter()
        for name, p in sorted(programs.items(), key=lambda kv: -kv[1]["cpu"]):
            print(f"{name:<40} {top_seconds(p['spent'], 8)}")
            spent.update(p["spent"])
        print(f"{'all':<40} {top_seconds(spent, 10)}")
    total = collections.Counter()
    for r in results:
        total.update(r["execs"])
    cases = sum(r["cases"] for r in results)
    print(f"{'all':<40} {len(results):7d} {sum(r['wall'] for r in results):9.1f} "
          f"{sum(r['cpu'] for r in results):9.1f} {sum(total.values()):8d} {cases:5d} "
          f"{per_case(sum(total.values()), cases)}  {top(total, 8)}")
    print_waiting(results)
    if args.recipes:
        print_recipes(results)
    print(f"wall of the whole run: {time.monotonic() - started:.1f} s with -j {args.jobs}; "
          f"entries that failed: {sum(1 for r in results if not r['ok'])}")


if __name__ == "__main__":
    main()
