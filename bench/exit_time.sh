#!/usr/bin/env bash
# Time from the end of the Windows session (the quit of CRV.exe) to the end of
# its process, with one torrent downloading from a local seeder through a
# local tracker. Prints
# "exit with one torrent downloading: median X s, min Y s, max Z s over N runs".
# Usage: bench/exit_time.sh [runs]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${CRV_BUILD_DIR:-$top/build}
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY
xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null' EXIT
if [ -z "${DISPLAY:-}" ]; then
  Xvfb :94 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=:94
  sleep 1
fi
/usr/bin/python3 "$top/bench/exit_time.py" "$build/CRV.exe" "$build/tests/crvprobe.exe" "${1:-5}"
