#!/bin/bash
# Runs one compile or link of the build and appends what it cost to the file
# $FABLECUT_BUILD_LOG, a line "<compile|link> <user s> <system s> <wall s>
# <output>" each. Given to CMake as the compiler and linker launcher:
#   -DCMAKE_CXX_COMPILER_LAUNCHER=.../bench/build_cost_launcher.sh (C likewise)
#   -DCMAKE_CXX_LINKER_LAUNCHER=.../bench/build_cost_launcher.sh
# bench/build_costs.py sums such a log per target.
log=${FABLECUT_BUILD_LOG:-/tmp/fablecut-build-costs.log}
kind=link
out=""
prev=""
for arg in "$@"; do
  [ "$arg" = "-c" ] && kind=compile
  [ "$prev" = "-o" ] && out=$arg
  prev=$arg
done
case $out in
  /*) ;;
  *) out=$PWD/$out ;;
esac
exec /usr/bin/time -a -o "$log" -f "$kind %U %S %e $out" "$@"
