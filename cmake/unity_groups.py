#!/usr/bin/env python3
"""Puts a target's C++ sources into unity groups that can't change their meaning.

Usage: unity_groups.py <batch size> <list file>
The list file holds one "<target>;<source>" line per C++ source. Prints one
line "<target>|<group>|<source>" for every source that joins a group; the
others are compiled alone.

A unity file compiles its sources one after the other as one translation
unit, so a name one source keeps to itself (in an unnamed namespace, static,
or a const at namespace scope), a macro it defines and a using-directive or
using-declaration it makes are seen by the sources after it. Two sources
share a group only where neither names what the other keeps to itself or
brings in with a using-declaration the other lacks, and only with sources
that make the same using-directives. A source that defines a macro, or that
ctags can't read, is compiled alone. The groups are worked out when the
build is configured: a fresh configure (as CI makes) sees every source as it
stands.
"""

import re
import subprocess
import sys

IDENT = re.compile(r"\b[A-Za-z_]\w*\b")
DEFINE = re.compile(r"^\s*#\s*define\s+([A-Za-z_]\w*)", re.M)
USING = re.compile(r"^using\s+namespace\s+([\w:]+)\s*;", re.M)
USING_NAME = re.compile(r"^using\s+((?:[\w]+::)+(\w+))\s*;", re.M)
LOCAL_PATTERN = re.compile(r"^/\^(static|const|constexpr)\b")
MEMBER_SCOPES = ("class:", "struct:", "union:", "enum:")
SCOPE_KINDS = ("namespace", "class", "struct", "union", "enum", "function")


def local_names(paths):
    """Names each source keeps to itself; a source ctags can't read is left out."""
    names = {}
    if not paths:
        return names
    try:
        out = subprocess.run(
            ["ctags", "-o", "-", "--language-force=C++", "--kinds-C++=fvcsgtun", "--fields=+sK", "--extras=-q"]
            + paths,
            capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return names
    for path in paths:
        names[path] = set()
    for line in out.splitlines():
        fields = line.split("\t")
        if len(fields) < 4 or fields[1] not in names:
            continue
        name, pattern = fields[0], fields[2]
        # ctags writes a tag's scope as "<kind>:<name>" (namespace:..., class:...).
        scope = next((f for f in fields[4:] if ":" in f and f.split(":", 1)[0] in SCOPE_KINDS), "")
        if scope.startswith(MEMBER_SCOPES):
            continue
        if "__anon" in scope or LOCAL_PATTERN.match(pattern):
            names[fields[1]].add(name)
    return names


def groups_of(size, files, names):
    facts = {}
    for path in files:
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError:
            continue
        if path not in names or DEFINE.search(text):
            continue
        declared = {(full, name) for full, name in USING_NAME.findall(text)}
        facts[path] = (names[path], set(IDENT.findall(text)), tuple(sorted(USING.findall(text))), declared)

    def apart(a, b):
        na, ta, ua, da = facts[a]
        nb, tb, ub, db = facts[b]
        # A name one source brings in with a using-declaration the other
        # lacks counts as one it keeps to itself.
        na = na | {name for full, name in da - db}
        nb = nb | {name for full, name in db - da}
        return ua == ub and not (na & tb) and not (nb & ta)

    groups = []
    for path in files:
        if path not in facts:
            continue
        for group in groups:
            if len(group) < size and all(apart(path, other) for other in group):
                group.append(path)
                break
        else:
            groups.append([path])
    return [group for group in groups if len(group) > 1]


def main():
    size = int(sys.argv[1])
    targets = {}
    with open(sys.argv[2], encoding="utf-8") as f:
        for line in f:
            target, _, path = line.rstrip("\n").partition(";")
            if path:
                targets.setdefault(target, set()).add(path)
    every = sorted(set().union(*targets.values())) if targets else []
    names = local_names(every)
    for target in sorted(targets):
        for number, group in enumerate(groups_of(size, sorted(targets[target]), names)):
            for path in group:
                print(f"{target}|{number}|{path}")


if __name__ == "__main__":
    main()
