#!/bin/sh
# Runs a command on a virtual X screen of its own, of the size given
# (WIDTHxHEIGHTxDEPTH), under the openbox window manager, as a desktop runs
# the program: the window is framed, placed and activated. Exits 77 (the
# test is skipped) where Xvfb or openbox is not installed.
#
#   on_virtual_screen.sh 1600x1000x24 <program> [arguments...]
set -u
size=$1
shift
if ! command -v Xvfb >/dev/null 2>&1 || ! command -v openbox >/dev/null 2>&1 || ! command -v xprop >/dev/null 2>&1; then
  echo "Xvfb, openbox or xprop is not installed: nothing run"
  exit 77
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/fablecut-screen-XXXXXX")
# The server picks a free display and names it once it listens.
Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
server=$!
until [ -s "$dir/display" ]; do
  if ! kill -0 "$server" 2>/dev/null; then
    cat "$dir/xvfb.log"
    rm -rf -- "$dir"
    echo "Xvfb did not start"
    exit 1
  fi
  sleep 0.1
done
DISPLAY=:$(head -n 1 "$dir/display")
export DISPLAY
openbox --sm-disable >"$dir/openbox.log" 2>&1 &
manager=$!
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
  if ! kill -0 "$manager" 2>/dev/null; then
    cat "$dir/openbox.log"
    kill "$server"
    wait "$server"
    rm -rf -- "$dir"
    echo "openbox did not start"
    exit 1
  fi
  sleep 0.1
done
"$@"
status=$?
kill "$manager" "$server"
wait "$manager" "$server" 2>/dev/null
rm -rf -- "$dir"
exit "$status"
