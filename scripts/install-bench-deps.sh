#!/usr/bin/env bash
# Installs the other programs the benches time beside fablecut's own on
# Debian 12: HandBrakeCLI and melt, which convert the same clip with the
# same x264 settings as the output task does. Not needed to build, run or
# test fablecut (scripts/install-deps.sh installs all of that); the benches
# run this when a program they time is missing. Safe to run again:
# apt-get skips what is already installed.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

packages=(
  handbrake-cli
  melt
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
