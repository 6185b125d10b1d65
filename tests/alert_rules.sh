#!/usr/bin/env bash
# alert_rules.sh RULES TESTS: promtool's checks of the shipped alert rules, then its unit tests
# of them. Exits 77, which ctest counts as skipped, when promtool is not installed, as the
# metrics tests skip without it.
set -euo pipefail
if ! command -v promtool >/dev/null; then
  echo "promtool is not installed"
  exit 77
fi
promtool check rules "$1"
promtool test rules "$2"
