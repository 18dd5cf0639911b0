#!/bin/bash
# Lossless outputs of generated 60 s 1920x1080 clips at 24 Mbit/s, a
# camcorder's rate (H.264 and HEVC, with sound, a key picture every 2 s; the
# H.264 one also as Matroska, which stores no decoding times for its
# B-pictures)
# through the user's path (timeline, output task, engine, worker) against
# the ffmpeg program's stream copy of the same streams: the whole process of
# each (best of RUNS, default 3), the task's time from its hand-over, and
# the worker process alone (with strace installed), beside the byte floor
# of the same file (cp and dd bs=32k). Then the H.264 clip cut
# at the exact picture at two pictures inside groups (mode 0), against
# encoding the two partial groups with the ffmpeg program plus the stream
# copy.
#
#   bench/lossless_task_bench.sh [build folder]   (default: build/release, an optimised build)
#
# CLIPS picks the whole clips timed (default "h264.mp4 hevc.mp4 h264.mkv");
# LONG=0 leaves out the 10-minute clips, CUT=0 the cut. BUSY=1 keeps every
# core but one busy with a spin loop while the timed runs go (as a machine
# that encodes beside the copy is): both programs then have the one core
# left. It begins with the loader's relocation counts of the worker and of
# the ffmpeg program.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="${1:-$root/build/release}"
runs="${RUNS:-3}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFABLECUT_SANITIZE=OFF > /dev/null
cmake --build "$build" --target lossless_task_bench -j"${JOBS:-4}" > /dev/null

work="$(mktemp -d)"
spinners=()
stop_spinners() { [ ${#spinners[@]} -eq 0 ] || kill "${spinners[@]}" 2> /dev/null || true; spinners=(); }
trap 'stop_spinners; rm -rf "$work"' EXIT
# Every core but one spinning, from here to the end of the timed runs.
busy() {
  [ "${BUSY:-0}" = 1 ] || return 0
  for _ in $(seq $(($(nproc) - 1))); do
    bash -c 'while :; do :; done' &
    spinners+=($!)
  done
}
export HOME="$work"
src="-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=60 -f lavfi -i sine=frequency=440:sample_rate=48000:duration=60"
# SOURCES=<folder> keeps the clips in that folder and takes them from there
# where a run before made them, so that runs compared with each other time
# the same files and don't each encode them again.
media="${SOURCES:-$work}"
mkdir -p "$media"
made() { [ -n "${SOURCES:-}" ] && [ -s "$media/$1" ]; }
made h264.mp4 || ffmpeg -nostdin -v error -y $src -c:v libx264 -preset ultrafast -g 50 -bf 2 -pix_fmt yuv420p -b:v 24M -c:a aac "$media/h264.mp4"
clips="${CLIPS:-h264.mp4 hevc.mp4 h264.mkv}"
[[ " $clips " == *" hevc.mp4 "* || "${LONG:-1}" != 0 ]] && ! made hevc.mp4 && ffmpeg -nostdin -v error -y $src -c:v libx265 -preset ultrafast -x265-params log-level=error:keyint=50:open-gop=0 \
  -tag:v hvc1 -pix_fmt yuv420p -b:v 24M -c:a aac "$media/hevc.mp4"
made h264.mkv || ffmpeg -nostdin -v error -y -i "$media/h264.mp4" -c copy "$media/h264.mkv"
# The 10-minute clips: the 60 s ones ten times over, joined by a stream copy.
if [ "${LONG:-1}" != 0 ]; then
printf "file '%s'\n" $(for _ in $(seq 10); do echo "$media/h264.mp4"; done) > "$work/ten.txt"
made long.mp4 || ffmpeg -nostdin -v error -y -f concat -safe 0 -i "$work/ten.txt" -c copy "$media/long.mp4"
printf "file '%s'\n" $(for _ in $(seq 10); do echo "$media/hevc.mp4"; done) > "$work/ten-hevc.txt"
made long-hevc.mkv || ffmpeg -nostdin -v error -y -f concat -safe 0 -i "$work/ten-hevc.txt" -c copy "$media/long-hevc.mkv"
fi

now() { date +%s.%N; }
# Every timed run starts with the files written before it on the disk (a
# sync, not timed): no run pays for the write-back of the one before.
# The best wall time of running "$@" $runs times.
best() {
  local best=""
  for _ in $(seq "$runs"); do
    local t0 t1
    sync
    t0=$(now); "$@" > "$work/last.txt" 2>&1 || { cat "$work/last.txt" >&2; return 1; }; t1=$(now)
    local t; t=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}
handover() {  # the best hand-over time the task printed over $runs runs
  local best=""
  for _ in $(seq "$runs"); do
    rm -f "$work/out/"*
    sync
    local t; t=$("$build/bin/lossless_task_bench" "$@" | sed -n 's/from the hand-over: //p' | cut -d' ' -f1)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}
# The worker process alone, from its start to its exit, against the ffmpeg
# program's whole process, both timed the same way: by strace stopping only at
# their execve and exit_group (its seccomp filter leaves every other call
# alone). The window's engine keeps a worker loaded on standby, so the worker
# counts from the moment it takes its job (the dup2 that puts /dev/null in
# place of the input its job came on) rather than from its start. The two run in turn $runs times, so that the load of a shared
# machine falls on both alike: the least and the median time of each, and
# the median of the runs' ratios. Each run also starts with the source read
# once (not timed): on a machine short of memory the other's writes may have
# pushed it out of the page cache, and the one that runs first would pay for
# reading it back from the disk. Empty when strace is not installed.
stats() {  # the least and the median of the numbers on stdin
  sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print v[1], m }'
}
worker_alone() {
  command -v strace > /dev/null || return 0
  : > "$work/alone.txt"
  for _ in $(seq "$runs"); do
    rm -f "$work/out/"*
    sync
    cat "$1" > /dev/null
    strace -f --seccomp-bpf -ttt -e trace=execve,dup2,exit_group -o "$work/w.txt" \
      "$build/bin/lossless_task_bench" "$@" > /dev/null 2>&1
    local t; t=$(awk '/execve\(".*convworker"/ { s = $2; w = $1 } $1 == w && /dup2\([0-9]+, 0\)/ { j = $2 }
      $1 == w && /exit_group/ && !e { e = $2 } END { print e - (j ? j : s) }' "$work/w.txt")
    # Each writes a new file: the ffmpeg program does not pay for emptying its last copy.
    rm -f "$work/copy.${1##*.}"
    sync
    cat "$1" > /dev/null
    strace -f --seccomp-bpf -ttt -e trace=execve,exit_group -o "$work/f.txt" \
      ffmpeg -nostdin -v error -y -i "$1" -map 0:v -map 0:a -c copy "$work/copy.${1##*.}"
    local f; f=$(awk '/execve/ && !s { s = $2 } /exit_group/ { e = $2 } END { print e - s }' "$work/f.txt")
    echo "$t $f" >> "$work/alone.txt"
  done
  local w f r
  w=$(cut -d' ' -f1 "$work/alone.txt" | stats)
  f=$(cut -d' ' -f2 "$work/alone.txt" | stats)
  r=$(awk '{ print $1 / $2 }' "$work/alone.txt" | stats)
  printf '; the worker process alone (from taking its job) least %.3f s, median %.3f s; the ffmpeg program least %.3f s, median %.3f s: ratio of the least %.2fx, median ratio %.2fx' \
    ${w% *} ${w#* } ${f% *} ${f#* } "$(echo "${w% *} / ${f% *}" | bc -l)" "${r#* }"
  byte_floor "$1" "${w#* }"
}
# The floor under any copy of the file: its bytes alone, copied by cp (in
# the kernel, by copy_file_range) and by dd in 32 KiB blocks (through user
# space), each timed $runs times as the worker is (a new file each, the
# source read once before and the last one's writes on the disk), and the
# worker's median against the median of each.
byte_floor() {  # FILE WORKER_MEDIAN
  : > "$work/floor.txt"
  for _ in $(seq "$runs"); do
    local c d t0 t1
    rm -f "$work/floor.bin"; sync; cat "$1" > /dev/null
    t0=$(now); cp "$1" "$work/floor.bin"; t1=$(now); c=$(echo "$t1 - $t0" | bc -l)
    rm -f "$work/floor.bin"; sync; cat "$1" > /dev/null
    t0=$(now); dd if="$1" of="$work/floor.bin" bs=32k status=none; t1=$(now); d=$(echo "$t1 - $t0" | bc -l)
    echo "$c $d" >> "$work/floor.txt"
  done
  rm -f "$work/floor.bin"
  local c d
  c=$(cut -d' ' -f1 "$work/floor.txt" | stats)
  d=$(cut -d' ' -f2 "$work/floor.txt" | stats)
  printf '; byte floor: cp median %.3f s, dd bs=32k median %.3f s: the worker %.2fx of cp, %.2fx of dd' \
    ${c#* } ${d#* } "$(echo "$2 / ${c#* }" | bc -l)" "$(echo "$2 / ${d#* }" | bc -l)"
}
# What loading costs, counted rather than timed, so that a shared machine
# does not blur it: the symbol relocations the dynamic loader made for the
# worker process (its start and the media manager it loads) and for the
# ffmpeg program, each with every library it loaded.
relocations() {
  rm -rf "$work/ld" "$work/out/"*
  mkdir -p "$work/ld"
  LD_DEBUG=statistics,files LD_DEBUG_OUTPUT="$work/ld/worker" \
    "$build/bin/lossless_task_bench" "$media/$1" "$work/out" task > /dev/null 2>&1
  LD_DEBUG=statistics LD_DEBUG_OUTPUT="$work/ld/ffmpeg" \
    ffmpeg -nostdin -v error -y -i "$media/$1" -map 0:v -map 0:a -c copy "$work/copy.${1##*.}"
  local worker; worker=$(grep -l "dynamically loaded by .*convworker" "$work/ld/worker".* | head -1)
  count() { awk '/final number of relocations:/ { n = $NF } END { print n }' "$@"; }
  printf 'loading: the worker process %s symbol relocations, the ffmpeg program %s\n' \
    "$(count "$worker")" "$(count "$work/ld/ffmpeg".*)"
}
mkdir -p "$work/out"
relocations "${clips%% *}"
busy
for clip in $clips; do
  task=$(best sh -c "rm -f '$work/out/'*; '$build/bin/lossless_task_bench' '$media/$clip' '$work/out' task")
  copy=$(best ffmpeg -nostdin -v error -y -i "$media/$clip" -map 0:v -map 0:a -c copy "$work/copy.${clip##*.}")
  hand=$(handover "$media/$clip" "$work/out" task)
  alone=$(worker_alone "$media/$clip" "$work/out" task)
  printf '%s whole clip: task process %.3f s, ffmpeg -c copy %.3f s: %.2fx; from the hand-over %.3f s: %.2fx%s\n' \
    "$clip" "$task" "$copy" "$(echo "$task / $copy" | bc -l)" "$hand" "$(echo "$hand / $copy" | bc -l)" "$alone"
done

if [ "${LONG:-1}" != 0 ]; then
# The 10-minute clips (H.264 in MP4, HEVC in Matroska): the worker process
# alone against the ffmpeg program's whole process, and the peak memory of
# each (the worker's as its /proc status last shows it).
worker_peak() {  # the worker's peak resident memory in KB, polled until it exits
  "$build/bin/lossless_task_bench" "$@" > /dev/null 2>&1 &
  local bench=$! pid="" peak=0
  while kill -0 "$bench" 2> /dev/null; do
    [ -z "$pid" ] && pid=$(pgrep -n -P "$(pgrep -d, -P "$bench" || echo 0)" convworker 2> /dev/null || pgrep -n -P "$bench" convworker 2> /dev/null || true)
    if [ -n "$pid" ]; then
      local hwm; hwm=$(awk '/VmHWM/ { print $2 }' "/proc/$pid/status" 2> /dev/null || true)
      [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ] && peak=$hwm
    fi
    sleep 0.02
  done
  wait "$bench" || true
  echo "$peak"
}
for long in long.mp4 long-hevc.mkv; do
  rm -f "$work/out/"*
  alone=$(worker_alone "$media/$long" "$work/out" long)
  rm -f "$work/out/"*
  wpeak=$(worker_peak "$media/$long" "$work/out" long)
  fpeak=$(/usr/bin/time -f %M ffmpeg -nostdin -v error -y -i "$media/$long" -map 0:v -map 0:a -c copy "$work/copy.${long##*.}" 2>&1 | tail -1)
  printf '%s 10-minute clip%s; peak memory: the worker %d KB, the ffmpeg program %d KB: %.2fx\n' \
    "$([ "$long" = long.mp4 ] && echo h264 || echo hevc)" "$alone" "$wpeak" "$fpeak" "$(echo "$wpeak / $fpeak" | bc -l)"
done

fi

[ "${CUT:-1}" = 0 ] && exit 0
# Mode 0 at pictures 37 and 1463 (groups start every 50 pictures).
hand=$(handover "$media/h264.mp4" "$work/out" cut exact 1480 58520)
partial() {
  ffmpeg -nostdin -v error -y -ss 1.48 -i "$media/h264.mp4" -t 0.52 -an -c:v libx264 -preset veryfast -crf 10 "$work/p1.mp4"
  ffmpeg -nostdin -v error -y -ss 58 -i "$media/h264.mp4" -t 0.52 -an -c:v libx264 -preset veryfast -crf 10 "$work/p2.mp4"
  ffmpeg -nostdin -v error -y -ss 2 -i "$media/h264.mp4" -t 56 -c copy "$work/mid.mp4"
}
ref=$(best partial)
printf 'h264 cut at two pictures inside groups: from the hand-over %.3f s; ffmpeg encoding the two partial groups plus the copy %.3f s: %.2fx\n' \
  "$hand" "$ref" "$(echo "$hand / $ref" | bc -l)"
