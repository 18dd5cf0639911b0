#!/usr/bin/env bash
# Runs the test suite on an existing build the way a busy or small machine
# would see it: three times while twice as many busy loops as processors hold
# them, then once with the whole run pinned to two processors (taskset -c
# 0,1). Each run's time and result are printed; the script fails when any
# run fails.
#
#   scripts/stress-suite.sh [-R regex] [build folder]     (default: build/test)
#
# -R runs a chosen part of the suite (ctest's -R: the tests whose names match).
# STRESS_LOOPS sets the number of busy loops (default twice nproc).
# The ctest command is the README's: twice as many jobs as the run's
# processors (nproc under the run's own pinning), output of failures shown.
# Extra ctest arguments may be given in CTEST_ARGS (e.g. CTEST_ARGS="-R Pellino").
# STRESS_RUNS picks the runs, in order (default "busy busy busy pinned"), so a
# single kind can be repeated: STRESS_RUNS=pinned scripts/stress-suite.sh
# Only the busy loops this script started are stopped, by their recorded ids,
# also when it is interrupted.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2

regex=
if [ "${1:-}" = "-R" ]; then
  if [ $# -lt 2 ]; then
    echo "-R wants a regular expression" >&2
    exit 2
  fi
  regex=$2
  shift 2
fi
build=${1:-build/test}
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "no test build in $build: configure and build it first (see README.md)" >&2
  exit 2
fi
loops=${STRESS_LOOPS:-$((2 * $(nproc)))}
runs=${STRESS_RUNS:-busy busy busy pinned}
# shellcheck disable=SC2206
extra=(${CTEST_ARGS:-})
if [ -n "$regex" ]; then
  extra+=(-R "$regex")
fi

busy_pids=()
stop_busy() {
  local pid
  for pid in "${busy_pids[@]}"; do
    kill "$pid" 2>/dev/null
  done
  for pid in "${busy_pids[@]}"; do
    wait "$pid" 2>/dev/null
  done
  busy_pids=()
}
trap 'stop_busy' EXIT
trap 'stop_busy; exit 130' INT
trap 'stop_busy; exit 143' TERM

start_busy() {
  local i
  for ((i = 0; i < loops; i++)); do
    sh -c 'while :; do :; done' &
    busy_pids+=("$!")
  done
}

results=()
failed=0
run_suite() { # <label> <command prefix...>
  local label=$1
  shift
  local start end rc jobs
  jobs=$((2 * $("$@" nproc)))
  echo "=== $label: ctest -j$jobs ${extra[*]}"
  start=$(date +%s)
  "$@" ctest --test-dir "$build" --output-on-failure -j"$jobs" "${extra[@]}"
  rc=$?
  end=$(date +%s)
  local verdict=passed
  if [ "$rc" -ne 0 ]; then
    verdict="FAILED (ctest exit $rc)"
    failed=1
  fi
  results+=("$label: $((end - start)) s, $verdict")
  echo "=== $label: $((end - start)) s, $verdict"
}

n=0
for kind in $runs; do
  n=$((n + 1))
  case $kind in
  busy)
    start_busy
    run_suite "run $n with $loops busy loops" env
    stop_busy
    ;;
  pinned)
    run_suite "run $n pinned to processors 0,1" taskset -c 0,1
    ;;
  *)
    echo "unknown run kind '$kind' (busy or pinned)" >&2
    exit 2
    ;;
  esac
done

echo
echo "Summary:"
for line in "${results[@]}"; do
  echo "  $line"
done
exit "$failed"
