#!/bin/bash
# A lossless output of a timeline of many clips of one long file, as a user
# who cuts the good parts out of a recording makes it: COUNT clips (default
# 30) of 15 s from a 10-minute 1920x1080 H.264 MP4 at 24 Mbit/s with sound,
# the k-th from k*20+1.37 s (none on a key picture), written as MP4
# (profile 3201) in the exact mode and in the key-picture mode. Against the
# ffmpeg program doing the same work: each range copied with -ss/-t -c copy
# (which starts it at the key picture before it) and the copies joined by
# a concat copy.
#
# Prints, for each mode, the worker process alone (from taking its job to
# its exit, timed by strace at its execve, dup2 and exit_group) and the
# ffmpeg program's whole work, run in turn RUNS times (default 3) so that
# the load of a shared machine falls on both alike: the median of each and
# the median of the runs' ratios. Then how long building the timeline took
# in the task process after the import, and how often the task process
# (not its worker) opened the source while building and handing it over.
#
#   bench/lossless_timeline_bench.sh [build folder]   (default: build/release, an optimised build)
#
# SOURCES=<folder> keeps the long clip there between runs (as
# lossless_task_bench.sh does, the same file); COUNT sets the clips.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="${1:-$root/build/release}"
runs="${RUNS:-3}"
count="${COUNT:-30}"

command -v strace > /dev/null || { echo "strace is needed to time the worker alone" >&2; exit 1; }
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFABLECUT_SANITIZE=OFF > /dev/null
cmake --build "$build" --target lossless_task_bench -j"${JOBS:-3}" > /dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work"
media="${SOURCES:-$work}"
mkdir -p "$media" "$work/out"
made() { [ -n "${SOURCES:-}" ] && [ -s "$media/$1" ]; }
src="-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=60 -f lavfi -i sine=frequency=440:sample_rate=48000:duration=60"
made h264.mp4 || ffmpeg -nostdin -v error -y $src -c:v libx264 -preset ultrafast -g 50 -bf 2 -pix_fmt yuv420p -b:v 24M -c:a aac "$media/h264.mp4"
printf "file '%s'\n" $(for _ in $(seq 10); do echo "$media/h264.mp4"; done) > "$work/ten.txt"
made long.mp4 || ffmpeg -nostdin -v error -y -f concat -safe 0 -i "$work/ten.txt" -c copy "$media/long.mp4"
long="$media/long.mp4"

stats() {  # the least and the median of the numbers on stdin
  sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print v[1], m }'
}
now() { date +%s.%N; }

# The ffmpeg program's work: the ranges copied one after another, then joined.
reference() {
  : > "$work/parts.txt"
  for k in $(seq 0 $((count - 1))); do
    local from; from=$(echo "$k * 20 + 1.37" | bc -l)
    ffmpeg -nostdin -v error -y -ss "$from" -t 15 -i "$long" -map 0:v -map 0:a -c copy "$work/part$k.mp4"
    echo "file '$work/part$k.mp4'" >> "$work/parts.txt"
  done
  ffmpeg -nostdin -v error -y -f concat -safe 0 -i "$work/parts.txt" -c copy "$work/joined.mp4"
}

# The worker's time from taking its job (the dup2 that puts /dev/null in
# place of the input its job came on) to its exit, from strace's record.
worker_time() {
  awk '/execve\(".*convworker"/ { s = $2; w = $1 } $1 == w && /dup2\([0-9]+, 0\)/ { j = $2 }
    $1 == w && /exit_group/ && !e { e = $2 } END { print e - (j ? j : s) }' "$1"
}

run_mode() {  # exact|gop
  : > "$work/times.txt"
  for _ in $(seq "$runs"); do
    rm -f "$work/out/"* "$work/part"*.mp4 "$work/joined.mp4"
    sync
    cat "$long" > /dev/null
    PROFILE=3201 strace -f --seccomp-bpf -ttt -e trace=execve,dup2,exit_group -o "$work/w.txt" \
      "$build/bin/lossless_task_bench" "$long" "$work/out" spread "$1" clips "$count" > "$work/task.txt" 2>&1 ||
      { cat "$work/task.txt" >&2; return 1; }
    local w; w=$(worker_time "$work/w.txt")
    rm -f "$work/out/"*
    sync
    cat "$long" > /dev/null
    local t0 t1; t0=$(now); reference; t1=$(now)
    echo "$w $(echo "$t1 - $t0" | bc -l)" >> "$work/times.txt"
  done
  local w f r
  w=$(cut -d' ' -f1 "$work/times.txt" | stats)
  f=$(cut -d' ' -f2 "$work/times.txt" | stats)
  r=$(awk '{ print $1 / $2 }' "$work/times.txt" | stats)
  printf '%s mode, %d clips: the worker alone median %.3f s; the ffmpeg program (%d range copies and a concat) median %.3f s: median ratio %.2fx\n' \
    "$1" "$count" "${w#* }" "$count" "${f#* }" "${r#* }"
}

run_mode exact
run_mode gop

# Building the timeline, and the task process's opens of the source: every
# process strace follows but the worker (the one that runs convworker).
rm -f "$work/out/"*
PROFILE=3201 strace -f -e trace=execve,openat -o "$work/o.txt" \
  "$build/bin/lossless_task_bench" "$long" "$work/out" spread exact clips "$count" > "$work/task.txt" 2>&1
built=$(sed -n 's/^timeline of .* built: //p' "$work/task.txt")
opens=$(awk -v f="$long" '/execve\(".*convworker"/ { worker[$1] = 1 } index($0, "openat(") && index($0, "\"" f "\"") && !($1 in worker) && !/ENOENT/ { n++ } END { print n + 0 }' "$work/o.txt")
printf 'building the timeline of %d clips after the import: %s; the task process opened the source %d times\n' "$count" "$built" "$opens"
