#!/usr/bin/env bash
# alertmanager_config.sh CONFIG: amtool's check of the shipped Alertmanager configuration.
# Exits 77, which ctest counts as skipped, when amtool is not installed.
set -euo pipefail
if ! command -v amtool >/dev/null; then
  echo "amtool is not installed"
  exit 77
fi
amtool check-config "$1"
