#!/bin/bash
# The wait for a copy clicked on the output page: a generated 20 s 1920x1080
# H.264+AAC clip on the timeline, "Lossless (same format)", Add and Start
# clicked (offscreen), timed from the Start click to the task list showing
# it finished; against the ffmpeg program's whole `-c copy` process of the
# same clip. The rounds alternate the two; prints the medians and the ratio.
#
#   bench/click_copy_bench.sh [build folder]   (default: build/release, an optimised build)
#   RUNS=7 bench/click_copy_bench.sh           (rounds, default 5)
#   BUSY=1 bench/click_copy_bench.sh           (every core but one kept busy by a spin loop)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="${1:-$root/build/release}"
runs="${RUNS:-5}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFABLECUT_SANITIZE=OFF > /dev/null
cmake --build "$build" --target click_copy_bench -j"${JOBS:-4}" > /dev/null

work="$(mktemp -d)"
spinners=()
stop_spinners() { [ ${#spinners[@]} -eq 0 ] || kill "${spinners[@]}" 2> /dev/null || true; spinners=(); }
trap 'stop_spinners; rm -rf "$work"' EXIT
export HOME="$work" QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=20 \
  -f lavfi -i sine=frequency=440:sample_rate=48000:duration=20 \
  -c:v libx264 -preset ultrafast -g 50 -bf 2 -pix_fmt yuv420p -b:v 24M -c:a aac "$work/clip.mp4"
mkdir -p "$work/out"
if [ "${BUSY:-0}" = 1 ]; then
  for _ in $(seq $(($(nproc) - 1))); do
    bash -c 'while :; do :; done' &
    spinners+=($!)
  done
fi
median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
: > "$work/ours.txt"
: > "$work/theirs.txt"
for _ in $(seq "$runs"); do
  rm -f "$work/out/"*
  # The offscreen platform's own notices are shown only when the run fails.
  if ! "$build/bin/click_copy_bench" "$work/clip.mp4" "$work/out" > "$work/run.txt" 2> "$work/run.err"; then
    cat "$work/run.err" >&2
    exit 1
  fi
  awk '/click-to-finished/ { print $2 }' "$work/run.txt" >> "$work/ours.txt"
  rm -f "$work/copy.mp4"
  t0=$(date +%s.%N)
  ffmpeg -nostdin -v error -y -i "$work/clip.mp4" -map 0:v -map 0:a -c copy "$work/copy.mp4"
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc -l >> "$work/theirs.txt"
done
ours=$(median < "$work/ours.txt")
theirs=$(median < "$work/theirs.txt")
printf 'click to finished (median of %d): %.3f s; ffmpeg -c copy whole process: %.3f s; ratio %.2fx%s\n' \
  "$runs" "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)" "$([ "${BUSY:-0}" = 1 ] && echo ' (other cores busy)')"
