#!/usr/bin/env bash
# Ten aria2c leechers downloading one torrent at once from CRV.exe as the only
# seeder, CRV.exe pinged every half second meanwhile. Prints
# "ten leechers from CRV.exe: done in X s, slowest ping Y ms of N (U unanswered), peak memory Z MiB".
# Usage: bench/load.sh [MiB]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${CRV_BUILD_DIR:-$top/build}
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY
xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null' EXIT
if [ -z "${DISPLAY:-}" ]; then
  Xvfb :93 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=:93
  sleep 1
fi
/usr/bin/python3 "$top/bench/load.py" "$build/CRV.exe" "$build/tests/crvprobe.exe" "${1:-32}"
