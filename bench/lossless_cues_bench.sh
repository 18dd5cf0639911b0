#!/bin/bash
# Lossless copies of files whose subtitles hold many cues (12.5k,
# 50k and 100k: one every 10 ms, each 10 ms long, beside 64x64 pictures and
# sound as long as they run) through the user's path (lossless_task_bench:
# the clip imported, put on a timeline whole, the "Lossless (same format)"
# profile, the engine and convworker), timed from the hand-over, against the
# ffmpeg program's stream copy of every stream of the same file: the best
# of RUNS (default 3) of each, their ratio, and the copy's time per 1000
# cues, which stays about the same from one count to the next where the
# copy's time grows in proportion to the cues.
#
#   bench/lossless_cues_bench.sh [build folder]   (default: build/release, an optimised build)
#
# A build folder that is already configured is built as it stands (a Debug
# build with sanitizers times the same steps, slower: its allocator copies
# the whole of a block it grows, which Matroska's writer does a cue at a
# time, so time MP4 there); an empty one is configured as an optimised
# build. FORMAT=mp4 makes MP4 files with QuickTime text instead of Matroska
# with SubRip; COUNTS picks the numbers of cues (default "12500 50000
# 100000"); SOURCES=<folder> keeps the files made there and takes them from
# there on a later run.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="${1:-$root/build/release}"
runs="${RUNS:-3}"

[ -f "$build/CMakeCache.txt" ] ||
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFABLECUT_SANITIZE=OFF > /dev/null
cmake --build "$build" --target lossless_task_bench -j"${JOBS:-2}" > /dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work"
media="${SOURCES:-$work}"
mkdir -p "$media" "$work/out"

# `count` cues of 10 ms every 10 ms from 0, as SubRip.
cues() {
  awk -v n="$1" 'function at(ms) { return sprintf("%02d:%02d:%02d,%03d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000) }
    BEGIN { for (i = 0; i < n; i++) printf "%d\n%s --> %s\nCue %d\n\n", i + 1, at(i * 10), at(i * 10 + 10), i + 1 }'
}
ext="${FORMAT:-mkv}"
[ "$ext" = mp4 ] && text=mov_text || text=srt
make_source() {  # COUNT: the file of that many cues
  local file="$media/cues-$1.$ext"
  if [ -z "${SOURCES:-}" ] || [ ! -s "$file" ]; then
    cues "$1" > "$work/cues.srt"
    local seconds; seconds=$(echo "$1 / 100" | bc -l)
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=64x64:rate=25:duration=$seconds" \
      -f lavfi -i "sine=frequency=440:sample_rate=16000:duration=$seconds" -i "$work/cues.srt" -map 0 -map 1 -map 2 \
      -c:v libx264 -preset ultrafast -g 50 -pix_fmt yuv420p -c:a aac -b:a 32k -c:s "$text" "$file"
  fi
  echo "$file"
}

now() { date +%s.%N; }
# The best wall time of running "$@" $runs times.
best() {
  local best=""
  for _ in $(seq "$runs"); do
    local t0 t1 t
    sync
    t0=$(now); "$@" > "$work/last.txt" 2>&1 || { cat "$work/last.txt" >&2; return 1; }; t1=$(now)
    t=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}
# The best time from the hand-over the task printed over $runs runs.
handover() {  # FILE
  local best=""
  for _ in $(seq "$runs"); do
    rm -f "$work/out/"*
    sync
    local t
    t=$("$build/bin/lossless_task_bench" "$1" "$work/out" task | sed -n 's/from the hand-over: //p' | cut -d' ' -f1)
    [ -n "$t" ] || { echo "the lossless task failed on $1" >&2; return 1; }
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}
# What the task wrote against what the stream copy wrote: the cues each holds.
held_cues() {
  ffprobe -v error -select_streams s:0 -show_entries packet=pts -of csv=p=0 "$1" | wc -l
}

for count in ${COUNTS:-12500 50000 100000}; do
  file=$(make_source "$count")
  task=$(handover "$file")
  copy=$(best ffmpeg -nostdin -v error -y -i "$file" -map 0 -c copy "$work/copy.$ext")
  written=$(ls "$work/out/"* | head -1)
  printf '%6d cues: lossless task from the hand-over %.3f s (%.3f s per 1000 cues, %d cues written), ffmpeg -c copy %.3f s (%d cues): %.2fx\n' \
    "$count" "$task" "$(echo "$task * 1000 / $count" | bc -l)" "$(held_cues "$written")" "$copy" \
    "$(held_cues "$work/copy.$ext")" "$(echo "$task / $copy" | bc -l)"
done
