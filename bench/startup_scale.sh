#!/usr/bin/env bash
# Start-up with many stored torrents and the files dialog of a torrent with
# many files, under Wine. bench/scale.sh sources it for its "startup" and
# "files dialog" lines; run alone it makes its own prefix:
#   bench/startup_scale.sh [torrents]        (default 1000)
#
# startup_prepare PREFIX TORRENTS: an installed client's registry (so its
# torrent list opens after the first scan; no question at start) and TORRENTS stored torrents in its
# data folder (bench/make_data_folder.py, the one generator).
# startup_seconds PREFIX TORRENTS: starts CRV.exe and waits for the program's
# own line "Start-up: N torrents shown, ... (unix time T)" in its debug log;
# prints "startup N torrents: X s", X from the launch to T, and the slowest
# answer to a ping every 50 ms from the window's creation on
# ("slowest answer during startup N torrents: X ms"), then the exit.
# files_dialog_seconds FILES: the files dialog bench's lines, the first
# "files dialog N files: X s" (from DoModal to every row listed, OK enabled),
# then "files dialog ok N files: X ms".

startup_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
startup_build=${CRV_BUILD_DIR:-$startup_top/build}

startup_prepare() {
  local prefix=$1 torrents=$2
  mkdir -p "$prefix/drive_c/Corvane"
  # No association question and no update check at start: a box would hold
  # the start until someone answered it.
  printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\CorvaneWorks\\Corvane]\n@="C:\\\\Corvane"\n"Version"="9.9.9"\n\n[HKEY_CURRENT_USER\\Software\\CorvaneWorks\\Corvane\\Options]\n"CheckAssociation"=dword:00000000\n"CheckForUpdate"=dword:00000000\n' \
    > "$prefix/drive_c/installed.reg"
  WINEPREFIX=$prefix wine regedit /S 'C:\installed.reg' >/dev/null 2>&1
  local user
  user=$(ls "$prefix/drive_c/users" | grep -v -i '^public$' | head -1)
  /usr/bin/python3 "$startup_top/bench/make_data_folder.py" \
    "$prefix/drive_c/users/$user/AppData/Roaming/Corvane/Torrents" "$prefix/drive_c/seed" 'C:\seed' "$torrents"
}

startup_seconds() {
  local prefix=$1 torrents=$2
  local log="$prefix/drive_c/Crvapp.log"
  rm -f "$log"
  local start
  local class='Corvane\643C679883EE4f1d8E1894F6A490D155'
  local probe_exe="$startup_build/tests/crvprobe.exe" pings="$prefix/startup-pings.txt"
  start=$(date +%s.%N)
  WINEPREFIX=$prefix wine "${CRV_EXE:-$startup_build/CRV.exe}" >/dev/null 2>&1 &
  local crv=$! line=
  # From its window on, the program is pinged every 50 ms through the start
  # (a second start's ping, WM_JM_PING): the slowest answer.
  ( WINEPREFIX=$prefix wine "$probe_exe" wait-window "$class" 120000 >/dev/null 2>&1 &&
      WINEPREFIX=$prefix wine "$probe_exe" send-times "$class" $((0x400 + 119)) "${CRV_STARTUP_PING_SECONDS:-30}" 50 \
        2>/dev/null | tr -d '\r' > "$pings" ) &
  local pinger=$!
  for _ in $(seq 1200); do # two minutes at most
    sleep 0.1
    line=$(grep -a -m1 'Start-up: ' "$log" 2>/dev/null | tr -d '\r') && [ -n "$line" ] && break
  done
  if [ -z "$line" ]; then
    echo "startup $torrents torrents: no start-up line within two minutes"
  else
    local shown at
    shown=$(echo "$line" | sed -n 's/.*Start-up: \([0-9]*\) torrents shown.*/\1/p')
    at=$(echo "$line" | sed -n 's/.*(unix time \([0-9.]*\)).*/\1/p')
    [ "$shown" = "$torrents" ] || echo "(the program showed $shown torrents, not $torrents)"
    printf 'startup %s torrents: %.1f s\n' "$torrents" "$(echo "$at - $start" | bc -l)"
  fi
  wait "$pinger" 2>/dev/null || true
  awk -v n="$torrents" '/^sent/ { printf "slowest answer during startup %d torrents: %d ms\n  (%d pings, %d unanswered)\n", n, $6, $2, $4 }' "$pings"
  [ -s "$pings" ] || echo "slowest answer during startup $torrents torrents: no answer"
  # Ended the way the end of a Windows session ends it (a posted quit from
  # another process is ignored); timed from the end-of-session message to the
  # process's end, the resume data's wait's outcome from the log.
  WINEPREFIX=$prefix wine "$probe_exe" send "$class" 17 0 0 >/dev/null 2>&1 || true
  local quit
  quit=$(date +%s.%N)
  WINEPREFIX=$prefix wine "$probe_exe" send "$class" 22 1 0 >/dev/null 2>&1 || true
  for _ in $(seq 1200); do
    kill -0 "$crv" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$crv" 2>/dev/null; then
    echo "exit $torrents torrents: still running after a minute"
    kill "$crv" 2>/dev/null || true
  else
    printf 'exit %s torrents: %.1f s\n' "$torrents" "$(echo "$(date +%s.%N) - $quit" | bc -l)"
  fi
  grep -a 'resume data written' "$log" 2>/dev/null | tr -d '\r' | sed 's/^.*Shutdown: /  (/; s/$/)/' || true
}

files_dialog_seconds() {
  local files=${1:-20000}
  # In a desktop of Wine's own: on a bare X server the hiding of a dialog
  # waits two seconds for a window manager that never answers (Wine's, not
  # the dialog's time; Windows has no such wait).
  wine explorer /desktop=files-bench,1280x1024 "$(winepath -w "$startup_build/tests/files_dialog_bench.exe")" "$files" \
    2>/dev/null | tr -d '\r'
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  torrents=${1:-1000}
  export WINEPREFIX=$(mktemp -d /tmp/crv-bench.XXXXXX) WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY
  xvfb=
  trap 'wineserver -k 2>/dev/null; [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$WINEPREFIX"' EXIT
  "$startup_top/scripts/wine-copy" "$("$startup_top/scripts/wine-template")" "$WINEPREFIX"
  if [ -z "${DISPLAY:-}" ]; then
    Xvfb :95 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY=:95
    sleep 1
  fi
  wineserver -p
  # Nothing but loopback: no DHT, local discovery or port mapping, any free port.
  printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\CorvaneWorks\\Corvane\\Options]\n"EnableDHT"=dword:00000000\n"EnableLSD"=dword:00000000\n"EnableUPnP"=dword:00000000\n"EnableNAT-PMP"=dword:00000000\n"ListeningPort"=dword:00000000\n' > "$WINEPREFIX/drive_c/hermetic.reg"
  wine regedit /S 'C:\hermetic.reg' >/dev/null 2>&1
  startup_prepare "$WINEPREFIX" "$torrents"
  startup_seconds "$WINEPREFIX" "$torrents"
  files_dialog_seconds 20000
fi
