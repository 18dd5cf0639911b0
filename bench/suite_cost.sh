#!/usr/bin/env bash
# What the README's test command costs a newcomer: a fresh clone of the
# repository, an empty compiler cache, then the command's four steps timed
# one by one (install, configure, build, test) and their sum, in minutes.
#
#   bench/suite_cost.sh [--cores LIST] [--keep] [--warm-cache] [REPO]
#
# REPO is the repository to clone (this checkout's by default; its HEAD is
# what is measured, so commit first). --cores runs every step under
# `taskset -c LIST` (0,1 for two cores); the steps' -j follows the processors
# the step may use, as `nproc` gives them to the README's command.
# The clone and its cache go in a folder of the script's own under /tmp,
# removed at the end unless --keep is given. The compiler cache is a new,
# empty one (CCACHE_DIR in that folder), so the user's own cache is neither
# read nor emptied; --warm-cache keeps the user's cache instead, for the
# figure a developer's warm machine gives.
set -euo pipefail

cores=""
keep=0
warm=0
repo=""
while [ $# -gt 0 ]; do
    case "$1" in
        --cores) cores="$2"; shift 2 ;;
        --keep) keep=1; shift ;;
        --warm-cache) warm=1; shift ;;
        -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
        *) repo="$1"; shift ;;
    esac
done
[ -n "$repo" ] || repo="$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)"

work="$(mktemp -d /tmp/fablecut-suite-cost.XXXXXX)"
cleanup() { [ "$keep" = 1 ] && echo "kept: $work" || rm -rf -- "$work"; }
trap cleanup EXIT

git clone -q "$repo" "$work/clone"
cd "$work/clone"
[ "$warm" = 1 ] || export CCACHE_DIR="$work/ccache"
pin=()
[ -z "$cores" ] || pin=(taskset -c "$cores")

# The README's test command, its steps as the README gives them.
readme_steps() {
    local line
    line="$(grep -m1 -- '-DFABLECUT_SANITIZE=ON' README.md | sed 's/^ *//')"
    [ -n "$line" ] || { echo "no test command in README.md" >&2; exit 1; }
    printf '%s\n' "$line" | sed 's/ && /\n/g'
}
mapfile -t steps < <(readme_steps)
[ "${#steps[@]}" -eq 4 ] || { echo "the README's test command has ${#steps[@]} steps, not 4" >&2; exit 1; }
names=(install configure build test)

declare -a minutes
total=0
status=0
for i in 0 1 2 3; do
    start=$(date +%s.%N)
    if ! "${pin[@]}" bash -c "${steps[$i]}" > "$work/${names[$i]}.log" 2>&1; then
        status=1
        echo "${names[$i]} failed; its log's end:" >&2
        tail -20 "$work/${names[$i]}.log" >&2
    fi
    end=$(date +%s.%N)
    minutes[$i]=$(echo "($end - $start) / 60" | bc -l)
    total=$(echo "$total + ${minutes[$i]}" | bc -l)
    [ "$status" = 0 ] || break
done

echo "commit $(git rev-parse --short HEAD), cores ${cores:-all} ($("${pin[@]}" nproc)), cache $([ "$warm" = 1 ] && echo warm || echo empty)"
for i in 0 1 2 3; do
    [ -n "${minutes[$i]:-}" ] && printf '%-10s %6.1f min\n' "${names[$i]}" "${minutes[$i]}"
done
printf '%-10s %6.1f min\n' sum "$total"
grep -E 'tests passed|tests failed' "$work/test.log" 2>/dev/null || true
exit "$status"
