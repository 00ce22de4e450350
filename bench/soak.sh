#!/usr/bin/env bash
# The kill soak: three torrents downloading from local seeders, CRV.exe killed
# twenty times at random moments (also during the resume-data save, an add and
# a removal) and started again; every state file must parse after each kill
# and every file must end whole. Prints one line per cycle, then
# "refetch (bytes the seeder sent / file size): A, B, C" and
# "soak: N kills, P problems"; exit code 1 when there were problems.
# Usage: bench/soak.sh [--cycles=20] [--size=MiB] [--rate=KiB/s] [--seed=N]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${CRV_BUILD_DIR:-$top/build}
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY
xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null' EXIT
if [ -z "${DISPLAY:-}" ]; then
  Xvfb :95 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=:95
  sleep 1
fi
/usr/bin/python3 "$top/tests/e2e/soak.py" --crv="$build/CRV.exe" --probe="$build/tests/crvprobe.exe" "$@"
