#!/bin/bash
# Start-up of the GUI program on an optimised build, at library sizes a user
# with a large collection has: process start to the main window shown and to
# the end of the library reload, with peak memory, for an empty library and
# libraries of 500, 5,000 and 50,000 items (a library file written directly
# in the program's own layout, hard links to one short clip, fresh by size
# and time); one missing-file check tick at that size; then, after the last
# start of each size, the answer of every key, wheel and sort in the library
# to the repainted view. Each start runs three times; the median is printed.
# Then small files are imported through the window (500 and 5,000 by
# default: hard links of five short clips), with the rate and memory. The
# real program is also started in a virtual display and timed until its
# window is mapped (xdotool).
#
#   bench/fablecut_start_bench.sh [build folder]   (default: build/release)
#   SIZES="0 500 5000 50000" IMPORTS="500 5000" RUNS=3 to choose.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="${1:-$root/build/release}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFABLECUT_SANITIZE=OFF -DFABLECUT_BUILD_TESTS=OFF > /dev/null
fi
cmake --build "$build" --target fablecut fablecut_start_bench -j"${JOBS:-4}" > /dev/null
bin="$build/bin"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" QT_QPA_PLATFORM=offscreen LANG=en_US.UTF-8
mkdir -p "$HOME"
lib="$HOME/.local/share/fablecut/fablecut/medialib.fml"
mkdir -p "$(dirname "$lib")"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x360:rate=25:duration=2 -f lavfi -i sine=d=2 \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "$work/clip.mp4"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
runs="${RUNS:-3}"

echo "library window_shown_s reload_end_s items peak_kb check_tick_ms library_file_bytes (median of $runs starts)"
for items in ${SIZES:-0 500 5000 50000}; do
  rm -rf "$work/links"
  "$bin/fablecut_start_bench" make "$work/clip.mp4" "$items"
  bytes=$(stat -c %s "$lib" 2>/dev/null || echo 0)
  rm -f "$work/runs" "$work/answers"
  for run in $(seq 1 "$runs"); do
    cp "$lib" "$work/lib.fml" 2>/dev/null || true
    respond=""
    [ "$run" = "$runs" ] && [ "$items" != 0 ] && respond=respond
    "$bin/fablecut_start_bench" start "$(date +%s%N)" $respond > "$work/out"
    head -n 1 "$work/out" >> "$work/runs"
    [ -n "$respond" ] && tail -n +2 "$work/out" > "$work/answers"
    # The reload rewrites nothing, but keep every start on the same file.
    [ -f "$work/lib.fml" ] && cp "$work/lib.fml" "$lib"
  done
  shown=$(cut -d' ' -f1 "$work/runs" | median)
  reload=$(cut -d' ' -f2 "$work/runs" | median)
  count=$(cut -d' ' -f3 "$work/runs" | median)
  peak=$(cut -d' ' -f4 "$work/runs" | median)
  tick=$(cut -d' ' -f5 "$work/runs" | median)
  echo "$items $shown $reload $count $peak $tick $bytes"
  [ -s "$work/answers" ] && sed 's/^/  /' "$work/answers"
done
rm -rf "$work/links"

echo "import through the window: files seconds files_per_second peak_kb rss_kb library_file_bytes"
for i in 1 2 3 4 5; do
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=640x360:rate=25:duration=$i" -f lavfi -i "sine=d=$i" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "$work/src$i.mp4"
done
for files in ${IMPORTS:-500 5000}; do
  rm -rf "$work/import" "$lib"
  mkdir -p "$work/import"
  for n in $(seq -w 1 "$files"); do ln "$work/src$(( (10#$n % 5) + 1 )).mp4" "$work/import/f$n.mp4"; done
  result=$("$bin/fablecut_start_bench" import "$work/import")
  echo "$result $(stat -c %s "$lib" 2>/dev/null || echo 0)"
done
rm -rf "$work/import"

if command -v xvfb-run > /dev/null && command -v xdotool > /dev/null; then
  echo "real program in Xvfb: seconds from launch to the main window mapped"
  unset QT_QPA_PLATFORM
  xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    t0=$(date +%s%N)
    "'"$bin"'/fablecut" > /dev/null 2>&1 &
    pid=$!
    xdotool search --sync --onlyvisible --class fablecut > /dev/null
    t1=$(date +%s%N)
    echo "window mapped: $(( (t1 - t0) / 1000000 )) ms"
    kill -TERM $pid; wait $pid; echo "exit code after SIGTERM: $?"'
fi
