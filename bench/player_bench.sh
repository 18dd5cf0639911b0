#!/usr/bin/env bash
# The main player under Xvfb, 50 s into a 60 s 1080p30 H.264 + AAC clip (GOP 250)
# with colour adjustment, on 2 and on 8 cores, by the monotonic clock and
# with a PulseAudio null sink as the sound device. MODE=4k60 plays a 20 s
# 3840x2160 60 fps clip with colour adjustment and a quarter turn on 2 cores
# only (CORES, taskset -c 0,1 unless told), where at most 1 % of the pictures
# may be dropped; MODE=4k60hevc does the same with a phone's clip: HEVC Main
# 10 (x265 ultrafast, 10-bit 4:2:0, 40 Mbit/s, tagged hvc1) with AAC, where
# the A/V offset stays within 40 ms as well. In both modes the ffmpeg
# program decodes the same 15 s, colours them (eq, the player's brightness,
# contrast and saturation) and turns them (transpose) on the same cores,
# RUNS times (3 unless told) in turn with the player, and each round prints
# the player's shown pictures per second over the program's. A player that
# plays by the clock shows at most the clip's 60 a second, so each round also
# has the player step through the same 15 s as fast as it can (--unpaced:
# its own reading, decoding, colour, turn and drawing, every picture reaching
# the view) and prints that rate over the program's as well. BUSY=1 keeps
# every other processor the script may use busy meanwhile (one spinning
# shell each, ended with the run); BUSY=alternate does so every second
# round only, starting with a round where they rest, so that the figures of
# both sit side by side. CLIP=<file> plays that file instead of
# making the mode's clip (making the HEVC one takes minutes).
# Needs the Release build:
#   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
#   cmake --build build/release -j4 --target player_bench
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench="$root/build/release/bin/player_bench"
[ -x "$bench" ] || bench="$root/build/release/player_bench"
[ -x "$bench" ] || bench=$(find "$root/build/release" -name player_bench -type f | head -1)
work=$(mktemp -d /tmp/player-bench-XXXXXX)
trap 'rm -rf "$work"; [ -n "${PULSE_PID:-}" ] && kill "$PULSE_PID" 2>/dev/null || true' EXIT
clip="$work/clip.mp4"
case "${MODE:-}" in
4k60 | 4k60hevc)
  if [ -n "${CLIP:-}" ]; then
    clip=$CLIP
  elif [ "$MODE" = 4k60 ]; then
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=3840x2160:rate=60:duration=20 \
      -f lavfi -i sine=frequency=1000:sample_rate=48000:duration=20 \
      -c:v libx264 -preset veryfast -g 120 -pix_fmt yuv420p -c:a aac -b:a 128k "$clip"
  else
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=3840x2160:rate=60:duration=20 \
      -f lavfi -i sine=frequency=1000:sample_rate=48000:duration=20 \
      -c:v libx265 -preset ultrafast -pix_fmt yuv420p10le -b:v 40M -x265-params log-level=error -tag:v hvc1 \
      -c:a aac -b:a 128k "$clip"
  fi
  cores=${CORES:-0,1}
  busy=()
  others=$(python3 -c 'import os, sys
mine = {int(c) for part in sys.argv[1].split(",") for c in range(int(part.split("-")[0]), int(part.split("-")[-1]) + 1)}
print(" ".join(str(c) for c in sorted(os.sched_getaffinity(0) - mine)))' "$cores")
  start_busy() {
    for c in $others; do
      taskset -c "$c" sh -c 'while :; do :; done' &
      busy+=($!)
    done
  }
  stop_busy() {
    [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true
    busy=()
  }
  trap 'stop_busy; rm -rf "$work"' EXIT
  [ "${BUSY:-0}" = 1 ] && start_busy
  echo "== $MODE ($(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,profile,pix_fmt \
    -of csv=p=0 "$clip")), brightness/contrast/saturation and a quarter turn, cores $cores, no sound device"
  # The player's colour (brightness 20, contrast 10, saturation 15 of
  # +-100) and its 90 degrees (a quarter anticlockwise) in the filters' terms.
  filters=eq=brightness=0.0996:contrast=1.1:saturation=1.15,transpose=cclock
  for ((run = 1; run <= ${RUNS:-3}; run++)); do
    if [ "${BUSY:-0}" = alternate ]; then
      if ((run % 2 == 0)); then start_busy; else stop_busy; fi
    fi
    echo "-- round $run (${#busy[@]} other processors kept busy; load $(cut -d' ' -f1-3 /proc/loadavg))"
    out=$(PULSE_SERVER=/nonexistent taskset -c "$cores" xvfb-run -a -s "-screen 0 1280x800x24" "$bench" "$clip" \
      --seconds 15 --cycles 0 --turn)
    echo "$out"
    shown=$(sed -n 's/^pictures shown [0-9]* (\([0-9.]*\)\/s).*/\1/p' <<<"$out")
    out=$(PULSE_SERVER=/nonexistent taskset -c "$cores" xvfb-run -a -s "-screen 0 1280x800x24" "$bench" "$clip" \
      --seconds 15 --turn --unpaced)
    echo "$out"
    unpaced=$(sed -n 's/^unpaced: .* shown in [0-9.]* s (\([0-9.]*\)\/s).*/\1/p' <<<"$out")
    start=$EPOCHREALTIME
    /usr/bin/time -o "$work/times" -f "%U %S" taskset -c "$cores" ffmpeg -nostdin -v error \
      -progress "$work/progress" -i "$clip" -t 15 -vf "$filters" -an -f null -
    end=$EPOCHREALTIME
    frames=$(sed -n 's/^frame=//p' "$work/progress" | tail -1)
    awk -v f="$frames" -v s="$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" -v shown="$shown" \
      -v unpaced="$unpaced" -v cpu="$(awk '{ print $1 + $2 }' "$work/times")" \
      'BEGIN { printf "ffmpeg decode+eq+transpose: %d pictures in %.2f s (%.1f/s), %.1f ms of processor time a picture; player shown / ffmpeg: %.2f paced, %.2f unpaced\n", f, s, f / s, 1000 * cpu / f, shown / (f / s), unpaced / (f / s) }'
  done
  exit 0
  ;;
esac
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=60 \
  -f lavfi -i sine=frequency=1000:sample_rate=48000:duration=60 \
  -c:v libx264 -preset veryfast -g 250 -pix_fmt yuv420p -c:a aac -b:a 128k "$clip"
screens=${SCREENS:-}
run() {
  local cores=$1 label=$2
  echo "== $label, cores $cores"
  taskset -c "$cores" xvfb-run -a -s "-screen 0 1280x800x24" "$bench" "$clip" --seconds 50 --cycles 200 \
    ${screens:+--screens "$screens"}
}
# No sound device: the player goes by the monotonic clock.
PULSE_SERVER=/nonexistent run 0-1 "no sound device"
PULSE_SERVER=/nonexistent run 0-7 "no sound device"
if command -v pulseaudio >/dev/null; then
  export PULSE_RUNTIME_PATH="$work/pulse"
  mkdir -p "$PULSE_RUNTIME_PATH"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
    -L "module-null-sink sink_name=bench" -L "module-native-protocol-unix auth-anonymous=1 socket=$PULSE_RUNTIME_PATH/native" \
    >/dev/null 2>&1 &
  PULSE_PID=$!
  sleep 1
  export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
  run 0-1 "PulseAudio null sink"
  run 0-7 "PulseAudio null sink"
fi
