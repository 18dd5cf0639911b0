#!/usr/bin/env python3
"""Sums a build's processor seconds per target from bench/build_cost_launcher.sh's log.

Usage: build_costs.py <log> <build dir> [--top N]
Prints the compiles and links of each target (user + system seconds), the
targets that cost most first, then the sums for the test programs, the
benches, the program's own folders and the plain build of the memcheck
helper.
"""

import argparse
import collections
import os
import re
import sys

OBJECT = re.compile(r"/CMakeFiles/([^/]+)\.dir/")


def target_and_folder(kind, out, build):
    out = os.path.normpath(out)
    rel = os.path.relpath(out, build)
    if kind == "compile":
        match = OBJECT.search(out)
        name = match.group(1) if match else os.path.basename(out)
        folder = rel.split("/CMakeFiles/")[0] if "/CMakeFiles/" in rel else rel
    else:
        name = os.path.basename(out)
        name = re.sub(r"^lib|\.so(\.[0-9.]*)?$|\.a$", "", name)
        folder = os.path.dirname(rel)
    return name, folder


def area_of(folder):
    # The sanitizer build makes valgrind's helper in a plain build of its own.
    if folder.startswith("memcheck-build"):
        return "memcheck plain build"
    if folder.startswith("tests"):
        return "tests"
    if folder.startswith("bench"):
        return "bench"
    return "program"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("log")
    parser.add_argument("build")
    parser.add_argument("--top", type=int, default=40)
    args = parser.parse_args()
    log, build, top = args.log, os.path.abspath(args.build), args.top
    per = collections.defaultdict(lambda: [0.0, 0, 0.0, 0])
    areas = collections.defaultdict(lambda: [0.0, 0, 0.0, 0])
    for line in open(log, encoding="utf-8", errors="replace"):
        fields = line.split()
        if len(fields) < 5 or fields[0] not in ("compile", "link"):
            continue
        seconds = float(fields[1]) + float(fields[2])
        name, folder = target_and_folder(fields[0], " ".join(fields[4:]), build)
        area = area_of(folder)
        slot = 0 if fields[0] == "compile" else 2
        for table, key in ((per, (area, name)), (areas, area)):
            table[key][slot] += seconds
            table[key][slot + 1] += 1
    print(f"{'target':48} {'area':8} {'compile s':>10} {'runs':>5} {'link s':>8}")
    rows = sorted(per.items(), key=lambda kv: -(kv[1][0] + kv[1][2]))
    for (area, name), (cs, cn, ls, ln) in rows[:top]:
        print(f"{name[:48]:48} {area[:8]:8} {cs:10.1f} {cn:5d} {ls:8.1f}")
    print()
    total = [0.0, 0, 0.0, 0]
    for area, values in sorted(areas.items()):
        cs, cn, ls, ln = values
        total = [t + v for t, v in zip(total, values)]
        print(f"{area:22} compile {cs:8.1f} s in {cn:4d} runs, link {ls:7.1f} s in {ln:4d} runs")
    cs, cn, ls, ln = total
    print(f"{'all':22} compile {cs:8.1f} s in {cn:4d} runs, link {ls:7.1f} s in {ln:4d} runs, sum {cs + ls:.1f} s")


if __name__ == "__main__":
    main()
