#!/usr/bin/env bash
# The desktop entry as desktop-file-validate sees it: any line it prints, a
# hint as much as an error, fails, so the entry stays clean for every
# desktop that reads it.
#
#   desktop_entry.sh FILE
set -uo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 FILE" >&2
  exit 2
fi
if ! command -v desktop-file-validate >/dev/null; then
  echo "FAIL: desktop-file-validate is not installed (scripts/install-deps installs it)"
  exit 1
fi
if [ ! -f "$1" ]; then
  echo "FAIL: no such file: $1"
  exit 1
fi
out=$(desktop-file-validate "$1" 2>&1)
rc=$?
if [ $rc -ne 0 ] || [ -n "$out" ]; then
  echo "FAIL: desktop-file-validate $1 (exit $rc):"
  echo "$out"
  exit 1
fi
echo "desktop_entry: $1 is valid"
