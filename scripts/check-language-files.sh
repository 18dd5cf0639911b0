#!/usr/bin/env bash
# Checks that every text the window's sources give the translator (tr(),
# the forms' texts, the names marked for translation) has a finished
# translation in the Deutsch and 简体中文 language files. Prints each text
# that has none, by its class, and fails. Reads only: the language files are
# brought up to date in copies in a folder of its own, removed at the end.
# Exits 77 (skipped) where lupdate is not installed.
set -euo pipefail
cd "$(dirname "$0")/.."

lupdate=$(command -v lupdate || true)
[ -n "$lupdate" ] || [ ! -x /usr/lib/qt5/bin/lupdate ] || lupdate=/usr/lib/qt5/bin/lupdate
if [ -z "$lupdate" ]; then
  echo "lupdate is not installed (scripts/install-deps.sh installs it): nothing checked"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/language-files-XXXXXX")
trap 'rm -rf -- "$work"' EXIT
status=0
for ts in src/main/language/fablecut_de_DE.ts src/main/language/fablecut_zh_CN.ts; do
  copy="$work/$(basename "$ts")"
  cp -- "$ts" "$copy"
  "$lupdate" -silent src dependency/QtBased platform/Vantrel -ts "$copy"
  missing=$(awk '
    /<name>/ { gsub(/.*<name>|<\/name>.*/, ""); context = $0 }
    /<source>/ { source = $0; gsub(/^ *<source>|<\/source>.*/, "", source) }
    /type="unfinished"/ { print "  " context ": " source }
  ' "$copy")
  if [ -n "$missing" ]; then
    echo "$ts has no translation of:"
    echo "$missing"
    status=1
  fi
done
exit "$status"
