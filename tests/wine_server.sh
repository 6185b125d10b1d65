#!/usr/bin/env bash
# wine_server.sh start|stop PREFIX: starts one persistent wine server for the wine tests, so
# they do not each start their own (creating the prefix on the first start), or stops it.
set -euo pipefail
export WINEPREFIX="$2" WINEDEBUG=-all
case "$1" in
  start)
    mkdir -p "$WINEPREFIX"
    # The server and wine's own services outlive this script: they must not hold its output.
    wineserver -p </dev/null >/dev/null 2>&1
    wineboot --init </dev/null >"$WINEPREFIX/../wineboot.log" 2>&1
    ;;
  stop)
    # -w waits until the server and the programs it served have ended.
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
    ;;
  *)
    echo "usage: $0 start|stop PREFIX" >&2
    exit 2
    ;;
esac
