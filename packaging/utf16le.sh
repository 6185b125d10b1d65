#!/usr/bin/env bash
# utf16le.sh IN OUT: writes the UTF-8 text IN to OUT in UTF-16 little-endian with a byte order
# mark, the form that Task Scheduler exports and schtasks /XML reads without a doubt.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 IN OUT" >&2
  exit 2
fi
# Through a file beside OUT, so that a failed conversion leaves no half of one.
work=$(mktemp "$2.XXXXXX")
trap 'rm -f "$work"' EXIT
{
  printf '\377\376'
  iconv -f UTF-8 -t UTF-16LE "$1"
} >"$work"
chmod 644 "$work"
mv -f "$work" "$2"
trap - EXIT
