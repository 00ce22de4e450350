#!/usr/bin/env bash
# Time from starting CRV.exe under Wine to its message loop running (the
# hidden job-manager window exists), over several runs in a warm prefix.
# A probe that is already running polls for the window every 50 ms.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$top/scripts/lib.sh"
run_without_address_randomization "$0" "$@"
build=${CRV_BUILD_DIR:-$top/build}
runs=${1:-5}
class='Corvane\643C679883EE4f1d8E1894F6A490D155'

export WINEPREFIX=$(mktemp -d /tmp/crv-bench.XXXXXX) WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null; rm -rf "$WINEPREFIX"' EXIT
"$top/scripts/wine-copy" "$("$top/scripts/wine-template")" "$WINEPREFIX"
if [ -z "${DISPLAY:-}" ]; then
  Xvfb :97 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  export DISPLAY=:97
  sleep 1
fi
wineserver -p
# Nothing but loopback: no DHT, local discovery or port mapping, any free port.
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\CorvaneWorks\\Corvane\\Options]\n"EnableDHT"=dword:00000000\n"EnableLSD"=dword:00000000\n"EnableUPnP"=dword:00000000\n"EnableNAT-PMP"=dword:00000000\n"ListeningPort"=dword:00000000\n' > "$WINEPREFIX/drive_c/hermetic.reg"
wine regedit /S 'C:\hermetic.reg' >/dev/null 2>&1
wine "$build/tests/crvprobe.exe" wait-window nothing 1 >/dev/null 2>&1 || true  # warm the prefix

times=()
for i in $(seq "$runs"); do
  wine "$build/tests/crvprobe.exe" wait-window "$class" 60000 >/dev/null 2>&1 &
  probe=$!
  sleep 1.5  # the probe is up and polling
  start=$(date +%s.%N)
  wine "$build/CRV.exe" >/dev/null 2>&1 &
  wait $probe
  end=$(date +%s.%N)
  wine "$build/tests/crvprobe.exe" post "$class" $((0x400 + 109)) >/dev/null 2>&1
  wait
  times+=("$(echo "$end - $start" | bc -l)")
done
printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "start to message loop under Wine: median %.3f s, min %.3f s, max %.3f s over %d runs\n", a[int((NR + 1) / 2)], a[1], a[NR], NR }'
