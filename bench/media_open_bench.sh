#!/bin/bash
# Opening a 60 s 1280x720 file as the library imports it (the open reads
# the times of every packet: MP4 and AVI from their index, transport
# streams, Matroska and FLV packet by packet), one whole process a file,
# against the ffmpeg program's ffprobe listing every packet of it.
#
#   bench/media_open_bench.sh [build folder]   (default: build/bench)
# RUNS (default 5) runs of each; farm-bench pairs them and prints the medians.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="${1:-$root/build/bench}"
runs="${RUNS:-5}"

if [ ! -x "$build/bin/projectdata_library_bench" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFABLECUT_SANITIZE=OFF -DFABLECUT_BUILD_TESTS=OFF > /dev/null
fi
cmake --build "$build" --target projectdata_library_bench Solvane -j"${JOBS:-3}" > /dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source="-f lavfi -i testsrc2=size=1280x720:rate=25:duration=60 -f lavfi -i sine=frequency=440:duration=60"
x264="-c:v libx264 -preset ultrafast -g 50 -bf 2 -b:v 3M"
make() {
  mkdir -p "$work/$1"
  ffmpeg -nostdin -v error -y $source $2 "$work/$1/sixty.$1"
}
make ts "-c:v mpeg2video -g 25 -bf 2 -b:v 5M -c:a mp2"
make mkv "$x264 -c:a aac"
make flv "$x264 -c:a aac -ar 44100"
make mp4 "$x264 -c:a aac"
make avi "-c:v mpeg4 -g 25 -b:v 5M -c:a libmp3lame"

bench=farm-bench
command -v "$bench" > /dev/null || bench=""
for kind in ts mkv flv mp4 avi; do
  file="$work/$kind/sixty.$kind"
  echo "== $kind ($(stat -c %s "$file") bytes): ours (A) against ffprobe -show_packets (B)"
  if [ -n "$bench" ]; then
    "$bench" -n "$runs" --timeout 600 --vs "sh -c 'exec ffprobe -v error -show_packets $file > /dev/null'" -- \
      "$build/bin/projectdata_library_bench" import "$work/$kind"
  else
    for side in ours ffprobe; do
      start=$(date +%s.%N)
      if [ "$side" = ours ]; then
        "$build/bin/projectdata_library_bench" import "$work/$kind" > /dev/null
      else
        ffprobe -v error -show_packets "$file" > /dev/null
      fi
      echo "$side: $(echo "$(date +%s.%N) - $start" | bc) s"
    done
  fi
done
