#!/usr/bin/env bash
# Start-up with many stored torrents and the files dialog of a torrent with
# many files, under Wine. Sourced by bench/scale.sh for its "startup" and
# "files dialog" lines, or run alone:
#   bench/startup_scale.sh PREFIX [torrents]
# where PREFIX is a Wine prefix whose data folder already holds the stored
# torrents (see bench/scale.sh); DISPLAY must be set.
#
# startup_seconds PREFIX TORRENTS: starts CRV.exe as an installed client (so
# its torrent list opens after the first scan) and waits for the program's
# own line "Start-up: N torrents shown, ... (unix time T)" in its debug log;
# prints "startup N torrents: X s", X from the launch to T.
# files_dialog_seconds FILES: the files dialog bench's first line,
# "files dialog N files: X s" (from DoModal to every row listed, OK enabled).

startup_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
startup_build=${CRV_BUILD_DIR:-$startup_top/build}

# The registry of an installed client: a data folder under the application
# data, and the main window at the end of the first scan.
startup_register_installed() {
  local prefix=$1
  mkdir -p "$prefix/drive_c/Corvane"
  printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\CorvaneWorks\\Corvane]\n@="C:\\\\Corvane"\n"Version"="9.9.9"\n' \
    > "$prefix/drive_c/installed.reg"
  WINEPREFIX=$prefix wine regedit /S 'C:\installed.reg' >/dev/null 2>&1
}

startup_seconds() {
  local prefix=$1 torrents=$2
  local log="$prefix/drive_c/Crvapp.log"
  rm -f "$log"
  local start
  start=$(date +%s.%N)
  WINEPREFIX=$prefix wine "$startup_build/CRV.exe" >/dev/null 2>&1 &
  local crv=$! line=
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
  # Ended the way the end of a Windows session ends it (a posted quit from
  # another process is ignored).
  local class='Corvane\643C679883EE4f1d8E1894F6A490D155'
  WINEPREFIX=$prefix wine "$startup_build/tests/crvprobe.exe" send "$class" 17 0 0 >/dev/null 2>&1 || true
  WINEPREFIX=$prefix wine "$startup_build/tests/crvprobe.exe" send "$class" 22 1 0 >/dev/null 2>&1 || true
  for _ in $(seq 600); do
    kill -0 "$crv" 2>/dev/null || break
    sleep 0.1
  done
  kill "$crv" 2>/dev/null || true
}

files_dialog_seconds() {
  local files=${1:-20000}
  wine "$startup_build/tests/files_dialog_bench.exe" "$files" 2>/dev/null | tr -d '\r'
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  prefix=${1:?usage: bench/startup_scale.sh PREFIX [torrents]}
  torrents=${2:-1000}
  export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  startup_seconds "$prefix" "$torrents"
  files_dialog_seconds 20000
fi
