#!/usr/bin/env bash
# The main window's one-second refresh with 1,000 jobs under Wine: fake jobs,
# then a real job manager on a hermetic session with 1,000 small torrents.
# Prints "fake: median X ms, worst Y ms" and "session: median X ms, worst Y ms".
# Usage: bench/refresh.sh [jobs [rounds]]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$top/scripts/lib.sh"
run_without_address_randomization "$0" "$@"
build=${CRV_BUILD_DIR:-$top/build}
bench=${CRV_REFRESH_BENCH:-$build/tests/refresh_bench.exe}

export WINEPREFIX=$(mktemp -d /tmp/crv-bench.XXXXXX) WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY
xvfb=
trap 'wineserver -k 2>/dev/null; [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$WINEPREFIX"' EXIT
"$top/scripts/wine-copy" "$("$top/scripts/wine-template")" "$WINEPREFIX"
if [ -z "${DISPLAY:-}" ]; then
  Xvfb :96 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=:96
  sleep 1
fi
# Nothing but loopback: no DHT, local discovery or port mapping, any free port.
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\CorvaneWorks\\Corvane\\Options]\n"EnableDHT"=dword:00000000\n"EnableLSD"=dword:00000000\n"EnableUPnP"=dword:00000000\n"EnableNAT-PMP"=dword:00000000\n"ListeningPort"=dword:00000000\n' > "$WINEPREFIX/drive_c/hermetic.reg"
wine regedit /S 'C:\hermetic.reg' >/dev/null 2>&1

# Optional: the number of jobs and of steady rounds (1000 30).
jobs=${1:-1000}
rounds=${2:-30}
wine "$bench" fake "$jobs" "$rounds" 2>/dev/null | tr -d '\r'
wine "$bench" session "$jobs" "$rounds" 2>/dev/null | tr -d '\r'
