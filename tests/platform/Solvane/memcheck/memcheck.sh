#!/usr/bin/env bash
# Runs solvane_memcheck (built without sanitizers) under valgrind's memcheck
# on small pictures of awkward sizes and on damaged transport streams; fails
# on any error valgrind reports (a read or write outside a block, a use of
# uninitialised bytes, a bad free) or a crash, with valgrind's report shown.
# A third argument "<part>/<parts>" (from 0) runs only every <parts>-th run,
# starting at the <part>-th, so that several entries share the runs side by
# side; without it every run is made.
set -u
helper="$1"
preload="$2"
share="${3:-0/1}"
part="${share%/*}"
parts="${share#*/}"
[[ "$part" =~ ^[0-9]+$ && "$parts" =~ ^[0-9]+$ && "$part" -lt "$parts" ]] || { echo "no part in '$share'"; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is not installed (scripts/install-deps.sh installs it)"; exit 1; }
[ -x "$helper" ] || { echo "no helper at $helper"; exit 1; }
[ -f "$preload" ] || { echo "no preload library at $preload"; exit 1; }
dir="$(mktemp -d /tmp/solvane-memcheck.XXXXXX)" || exit 1
trap 'rm -rf -- "$dir"' EXIT
cd "$dir" || exit 1
ff="ffmpeg -nostdin -v error -y"

make_media() {
    # 320x240 1 s, a portrait phone picture, a 5:4 picture of an odd width
    # and height (testsrc2 and the crop filter would round it to even) and
    # a 4:3 PAL picture; all short.
    $ff -f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p small.mp4 &&
    $ff -f lavfi -i testsrc2=size=360x640:rate=25:duration=0.4 -c:v libx264 -preset ultrafast -pix_fmt yuv420p portrait.mp4 &&
    $ff -f lavfi -i testsrc2=size=676x540:rate=25:duration=0.4 -vf crop=675:539:0:0:exact=1 -c:v ffv1 \
        -pix_fmt yuv420p odd.mkv &&
    $ff -f lavfi -i testsrc2=size=720x576:rate=25:duration=0.4 -vf setsar=16/15 -c:v mpeg2video pal.mpg &&
    # Transport streams whose later pieces bring a stream the first did
    # not have, each with a new version of the stream table: one in the
    # middle, seen by nothing at the open; one near the end.
    $ff -f lavfi -i testsrc=size=160x120:rate=25:duration=6 -c:v mpeg2video -f mpegts head.ts &&
    $ff -f lavfi -i testsrc=size=160x120:rate=25:duration=1 -f lavfi -i sine=duration=1 \
        -c:v mpeg2video -c:a mp2 -streamid 0:256 -streamid 1:300 -output_ts_offset 6 -tables_version 1 \
        -f mpegts tail.ts &&
    $ff -f lavfi -i testsrc=size=160x120:rate=25:duration=8 -c:v mpeg2video -b:v 2M -output_ts_offset 7 \
        -tables_version 3 -f mpegts rest.ts &&
    cat head.ts tail.ts rest.ts > newmid.ts &&
    $ff -f lavfi -i testsrc=size=160x120:rate=25:duration=1 -f lavfi -i sine=duration=1 \
        -c:v mpeg2video -c:a mp2 -streamid 0:256 -streamid 1:301 -output_ts_offset 7 -tables_version 2 \
        -f mpegts tail2.ts &&
    cat head.ts tail.ts tail2.ts > newopen.ts &&
    # Deep colour the pictures list lacks, as GStreamer's x264enc writes by
    # default (H.264 4:4:4 10-bit) and of an odd size: converted from the
    # decoder's own picture.
    $ff -f lavfi -i testsrc2=size=322x242:rate=25:duration=0.4 -c:v libx264 -preset ultrafast \
        -pix_fmt yuv444p10le deep444.mp4 &&
    $ff -f lavfi -i testsrc2=size=676x540:rate=25:duration=0.4 -vf crop=675:539:0:0:exact=1,format=yuv422p10le \
        -c:v ffv1 deep422.mkv &&
    # Interlaced (MBAFF) H.264 in open groups of 10, from the x264 program:
    # a copy after a cut restarts at a recovery point's I picture.
    $ff -f lavfi -i testsrc2=size=352x288:rate=25:duration=1 -vf setfield=tff -pix_fmt yuv420p \
        -f yuv4mpegpipe - | x264 --quiet --tff --open-gop --keyint 10 --min-keyint 10 --no-scenecut --fps 25 \
        --demuxer y4m -o openil.264 - 2>/dev/null && mkvmerge -q -o openil.mkv openil.264 &&
    # A raw HEVC stream with B-pictures, which holds no times: each
    # picture's slice header is read for where it is shown.
    $ff -f lavfi -i testsrc2=size=160x120:rate=25:duration=0.8 -pix_fmt yuv420p -f yuv4mpegpipe - |
        x265 --log-level error --no-progress --y4m --input - --bframes 3 --keyint 10 --min-keyint 10 \
        --no-scenecut -o raw.265 2>/dev/null &&
    # B-pictures in an MP4 whose showing times are lost (its composition
    # offsets made free space), and one with no B-pictures that needs none:
    # their first pictures are decoded at the open to learn their order.
    $ff -f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -c:v libx264 -bf 3 bpics.mp4 &&
    perl -0777 -pe 's/ctts/free/g' bpics.mp4 > unshown.mp4 &&
    $ff -f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -c:v libx264 -bf 0 nob.mp4 &&
    # A camera's clip with a telemetry track "gpmd" beside its pictures and sound.
    $ff -f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -f lavfi -i sine=duration=1 -c:v libx264 \
        -preset ultrafast -g 10 -pix_fmt yuv420p -c:a aac camera-0.mov &&
    head -c 2560 /dev/urandom > telemetry.bin &&
    $ff -i camera-0.mov -f data -raw_packet_size 256 -i telemetry.bin -map 0 -map 1 -c copy \
        -bsf:d setts=pts=N/10/TB:dts=N/10/TB -tag:d:0 gpmd camera.mov
}
# The three entries of one run make the same media: the first makes it and
# leaves it in the run's fixture cache (FABLECUT_FIXTURE_CACHE), under the
# recipe's own key and a lock; the others take it from there. The entry
# appears whole or not at all (made in "<entry>.part", renamed into place).
take_or_make_media() {
    local cache="${FABLECUT_FIXTURE_CACHE:-}"
    [ -n "$cache" ] && [ -d "$cache" ] || { make_media; return; }
    local key
    key="$(declare -f make_media | sha256sum | cut -c1-16)" || { make_media; return; }
    local entry="$cache/memcheck-media-$key"
    (
        flock 9 || exit 1
        if [ ! -d "$entry" ]; then
            make_media || exit 1
            rm -rf -- "$entry.part" && mkdir "$entry.part" && cp -a -- "$dir/." "$entry.part/" &&
                mv -- "$entry.part" "$entry" || rm -rf -- "$entry.part"
            exit 0
        fi
        cp -a -- "$entry/." "$dir/"
    ) 9>"$entry.lock"
}
take_or_make_media || { echo "ffmpeg could not make the test media"; exit 1; }

failed=0
seen=0
run() {
    local name="$1"; shift
    seen=$((seen + 1))
    [ $(((seen - 1) % parts)) -eq "$part" ] || return 0
    local log="$dir/$name.valgrind"
    LD_PRELOAD="$preload" valgrind --tool=memcheck --num-callers=30 --log-file="$log" "$helper" "$@" \
        > "$dir/$name.out" 2>&1
    local rc=$?
    local bad="Invalid (read|write|free)|Mismatched free|uninitialised|unaddressable|Process terminating|Jump to the invalid"
    if [ $rc -ne 0 ] || ! grep -q "ERROR SUMMARY: 0 errors" "$log" || grep -qE "$bad" "$log"; then
        echo "FAILED: $name (exit $rc)"
        cat "$dir/$name.out"
        grep "ERROR SUMMARY" "$log"
        grep -E -A25 "$bad" "$log" | head -160
        failed=1
    else
        echo "ok: $name: $(tail -1 "$dir/$name.out")"
    fi
}

run convert-320x240 convert out1.mp4 320 240 none small.mp4
# Lossless copies cut inside groups: pictures decoded and encoded again at
# the cuts, their packets put among copied ones (length-prefixed in MP4,
# start codes in a transport stream); two clips joined.
run lossless-mp4 lossless cut1.mp4 280 880 small.mp4 small.mp4
run lossless-ts lossless cut2.ts 280 880 small.mp4
run lossless-mpeg2 lossless cut3.mpg 120 360 pal.mpg
run lossless-interlaced-open lossless cut4.mkv 280 880 openil.mkv
run lossless-raw-hevc lossless cut5.mkv 0 -1 raw.265
run portrait-3d convert out2.mp4 360 640 3d portrait.mp4
run fit-16x9 convert out3.mp4 640 360 turn odd.mkv pal.mpg portrait.mp4
run deep-colour convert out4.mp4 640 360 none deep444.mp4 deep422.mkv
run deep-colour-turned convert out5.mp4 360 640 turn deep422.mkv
run odd-3d steps odd.mkv 3d
run ts-new-stream-mid-read read newmid.ts
run ts-new-stream-at-open read newopen.ts
run mp4-without-showing-times read unshown.mp4
run mp4-without-b-pictures read nob.mp4
# A multi-stream copy with a data track, whole and from inside a group.
run multi-data-whole multi multi1.mov 0 camera.mov
run multi-data-trimmed multi multi2.mp4 500 camera.mov
exit $failed
