#!/usr/bin/env bash
# CRV.exe under Wine with 1,000 stored torrents (bench/make_data_folder.py:
# each with its ".state" and ".fastresume", nothing to download, no peers),
# on an Xvfb of its own. Prints, for a script to read:
#   refresh 1000 torrents: X ms      median over a minute of the main window's
#                                    one-second refresh (its own trace line: the
#                                    user-interface thread's time for the refresh
#                                    and the repaint it causes), scrolled to the middle
#   idle cpu 1000 torrents: X %      CRV.exe and its wineserver over a minute,
#                                    main window closed (a line for it open too)
#   startup 1000 torrents: X s       from the start of CRV.exe to every row shown
#   files dialog 20000 files: X s    from opening to every row listed
#   close 1000 torrents: X s         from the close box to the window off the
#                                    screen and the program answering again
#   filter 1000 torrents: X ms       a key typed into the filter box (and taken
#                                    back), the slower of the two filterings
#   private bytes 1000 torrents: X MiB  with the torrents loaded
#   remove one 1000 torrents: X ms   the user-interface thread's time for it
#   pause all 1000 torrents: X ms    (and "resume all"), from the tray menu
#   slowest answer during startup 1000 torrents: X ms  a ping every 50 ms
#   exit 1000 torrents: X s          from the end of the session to the process's end
# (bench/startup_scale.sh), and the files dialog's lines for 20,000 and
# 100,000 files ("files dialog ok N files: X ms" its OK).
# Usage: bench/scale.sh [torrents [seconds]]   (1000 60); display $CRV_BENCH_DISPLAY (:98);
# CRV_SCALE_QUICK=1 stops after the refresh, idle and memory lines (and the commands);
# CRV_SCALE_TRACE=FILE keeps a copy of CRV.exe's trace lines there.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$top/scripts/lib.sh"
run_without_address_randomization "$0" "$@"
build=${CRV_BUILD_DIR:-$top/build}
crv_exe=${CRV_EXE:-$build/CRV.exe}        # another build's CRV.exe, for a figure before a change
probe_exe=${CRV_PROBE:-$build/tests/crvprobe.exe}
count=${1:-1000}
seconds=${2:-60}
display=${CRV_BENCH_DISPLAY:-:98}
class='Corvane\643C679883EE4f1d8E1894F6A490D155'
caption='Corvane - Torrents List'
WM_JM_SHOW_MAIN_WINDOW=$((0x400 + 115))

export WINEPREFIX=$(mktemp -d /tmp/crv-scale.XXXXXX) WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY
xvfb= crv=
cleanup() {
  [ -n "$crv" ] && kill "$crv" 2>/dev/null
  [ -n "${CRV_SCALE_TRACE:-}" ] && [ -f "$WINEPREFIX/trace.txt" ] && tr -d '\r' < "$WINEPREFIX/trace.txt" |
    grep -a 'OutputDebugString' > "$CRV_SCALE_TRACE" || true
  wineserver -k 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
"$top/scripts/wine-copy" "$("$top/scripts/wine-template")" "$WINEPREFIX"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
sleep 1
wineserver -p
# Nothing but loopback: no DHT, local discovery or port mapping, any free port.
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\CorvaneWorks\\Corvane\\Options]\n"EnableDHT"=dword:00000000\n"EnableLSD"=dword:00000000\n"EnableUPnP"=dword:00000000\n"EnableNAT-PMP"=dword:00000000\n"ListeningPort"=dword:00000000\n' > "$WINEPREFIX/drive_c/hermetic.reg"
wine regedit /S 'C:\hermetic.reg' >/dev/null 2>&1
probe() { wine "$probe_exe" "$@" 2>/dev/null | tr -d '\r'; }

# The data folder of a copy that is not installed: %TEMP%\Corvane\Torrents.
temp=$(sed -n 's/^"TEMP"="\(.*\)"$/\1/p' "$WINEPREFIX/user.reg" | head -1 | sed 's/\\\\/\\/g')
temp_linux="$WINEPREFIX/drive_c/$(printf '%s' "${temp:3}" | tr '\\' '/')"
/usr/bin/python3 "$top/bench/make_data_folder.py" "$temp_linux/Corvane/Torrents" "$WINEPREFIX/drive_c/scale" 'C:\scale' "$count"

# CRV.exe's own trace lines (OutputDebugString) arrive on Wine's "seh" warnings.
trace="$WINEPREFIX/trace.txt"
WINEDEBUG=-all,warn+seh wine "$crv_exe" 2>"$trace" &
crv=$!
probe wait-window "$class" 120000 >/dev/null

# CPU seconds of CRV.exe and of its wineserver (which does the work of its
# messages, timers and waits), from /proc.
server=
for p in /proc/[0-9]*; do
  case "$(cat "$p/comm" 2>/dev/null)" in wineserver*) ;; *) continue ;; esac
  if tr '\0' '\n' 2>/dev/null < "$p/environ" | grep -qx "WINEPREFIX=$WINEPREFIX"; then
    server=${p#/proc/}
  fi
done
ticks=$(getconf CLK_TCK)
cpu_seconds() {
  local total=0 pid
  for pid in "$crv" $server; do
    total=$((total + $(awk '{ print $14 + $15 }' "/proc/$pid/stat")))
  done
  echo "$total"
}
idle_percent() {
  local before after
  before=$(cpu_seconds)
  sleep "$seconds"
  after=$(cpu_seconds)
  echo "$before $after" | awk -v t="$ticks" -v s="$seconds" '{ printf "%.1f", 100 * ($2 - $1) / t / s }'
}

# Every torrent added and the first statuses in; then the main window,
# scrolled to the middle of the list.
sleep 20
probe post "$class" "$WM_JM_SHOW_MAIN_WINDOW" >/dev/null
probe wait-caption "$caption" 300000 >/dev/null || { echo "no main window"; exit 1; }
# The caption comes with the first refresh, before its rows: wait for that
# refresh's trace line with every row (five minutes at most).
for _ in $(seq 600); do
  grep -a -q "refresh: [0-9.]* ms, $count rows" "$trace" && break
  sleep 0.5
done
sleep 5
probe scroll "$caption" $((count * 68 / 2)) >/dev/null  # rows of 67 pixels and a line || echo "(the list was not scrolled)"
sleep 2
from=$(wc -l < "$trace")
open_cpu=$(idle_percent)
tail -n +"$((from + 1))" "$trace" | tr -d '\r' |
  sed -n 's/.*OutputDebugStringA "refresh: \([0-9.]*\) ms, \([0-9]*\) rows.*/\1 \2/p' > "$WINEPREFIX/refresh.txt"
rows=$(awk 'END { print $2 }' "$WINEPREFIX/refresh.txt")
sort -n "$WINEPREFIX/refresh.txt" | awk -v n="$count" -v rows="$rows" '
  { a[NR] = $1 } END { if (NR == 0) { print "refresh " n " torrents: no trace line"; exit }
    printf "refresh %d torrents: %.1f ms\n", n, a[int((NR + 1) / 2)]
    printf "  (%d refreshes of %d rows, worst %.1f ms)\n", NR, rows, a[NR] }'
echo "idle cpu $count torrents, main window open: $open_cpu %"
# A key typed into the filter box, then taken back: each filters the list
# (its own trace line, the filtering and the repaint it causes); the slower.
from=$(wc -l < "$trace")
probe type "$caption" 1109 "5" >/dev/null || echo "(nothing typed into the filter box)"
sleep 3
probe type "$caption" 1109 "$(printf '\b')" >/dev/null || true
sleep 3
tail -n +"$((from + 1))" "$trace" | tr -d '\r' |
  sed -n 's/.*OutputDebugStringA "filter: \([0-9.]*\) ms, \([0-9]*\) rows.*/\1 \2/p' |
  awk -v n="$count" '{ if ($1 > worst) worst = $1; shown = shown (NR > 1 ? ", " : "") $2 }
    END { if (NR == 0) { print "filter " n " torrents: no trace line"; exit }
      printf "filter %d torrents: %.1f ms\n  (%d filterings, rows shown %s)\n", n, worst, NR, shown }'
# Removing one torrent, pausing all and resuming all, each as a user does it
# (the row's menu and its question; the tray menu): the user-interface
# thread's CPU (the process's main thread) from the command until the
# refreshes that show it are done (its refresh lines, then two seconds with
# at most 20 ms of that thread above its quiet rate), less what it spends at
# its quiet rate,
# measured just before over 20 s (its ten-second rounds twice). The thread's
# time in nanoseconds from the scheduler (schedstat), not in the 10-ms ticks
# of its stat line.
ui_ns() { awk '{ print $1 }' "/proc/$crv/task/$crv/schedstat"; }
ui_settle() { # ns of the thread's quiet rate per 2 s
  local a b
  for _ in $(seq 60); do
    a=$(ui_ns); sleep 2; b=$(ui_ns)
    [ $((b - a)) -le $((20000000 + $1)) ] && return 0
  done
  return 1
}
# The main window's refresh lines after line FROM of the trace: "ms rows read behind".
refreshes_after() {
  tail -n +"$(($1 + 1))" "$trace" | tr -d '\r' |
    sed -n 's/.*OutputDebugStringA "refresh: \([0-9.]*\) ms, \([0-9]*\) rows, \([0-9]*\) read, \([0-9]*\) behind.*/\1 \2 \3 \4/p'
}
# Until a refresh after line FROM showed the command (a row read, left behind
# or gone from ROWS) and a later one had no row left to bring up to date (a
# minute at most): the thread may look quiet before the session's statuses come.
shown_after() {
  local from=$1 rows=$2
  for _ in $(seq 600); do
    refreshes_after "$from" | awk -v rows="$rows" '
      !seen && ($3 > 0 || $4 > 0 || $2 != rows) { seen = 1; next }
      seen && $3 == 0 && $4 == 0 { done = 1 } END { exit done ? 0 : 1 }' && return 0
    sleep 0.1
  done
  return 1
}
command_ms() {
  local name=$1 quiet_from quiet_to from to start end quiet_seconds line rows
  shift
  # Before it: at most 20 ms above a quiet rate of 10 ms a second.
  ui_settle 20000000 || echo "($name: the window never settled before it)"
  start=$(date +%s.%N); quiet_from=$(ui_ns); sleep 20; quiet_to=$(ui_ns); end=$(date +%s.%N)
  quiet_seconds=$(echo "$end - $start" | bc -l)
  line=$(wc -l < "$trace")
  rows=$(refreshes_after 0 | awk 'END { print $2 }')
  start=$(date +%s.%N); from=$(ui_ns)
  "$@" >/dev/null || echo "($name: the command failed)"
  sleep 1
  shown_after "$line" "$rows" || echo "($name: no refresh showed it within a minute)"
  ui_settle "$(echo "($quiet_to - $quiet_from) * 2 / $quiet_seconds" | bc)" ||
    echo "($name: the window did not settle within two minutes)"
  to=$(ui_ns); end=$(date +%s.%N)
  awk -v n="$count" -v name="$name" -v q="$((quiet_to - quiet_from))" -v qs="$quiet_seconds" \
    -v c="$((to - from))" -v s="$(echo "$end - $start" | bc -l)" 'BEGIN {
      ms = (c - q * s / qs) / 1e6
      printf "%s %d torrents: %.0f ms\n  (user-interface thread %.0f ms in %.1f s until quiet, %.0f ms in %.1f s quiet before)\n",
        name, n, ms < 0 ? 0 : ms, c / 1e6, s, q / 1e6, qs }'
}
remove_one() {
  probe row-command "$caption" 1081 || return 1  # ID_ROW_REMOVE
  probe msgbox Corvane 10000 6                   # Yes
}
tray_pause_resume() {
  probe post "$class" $((0x8000)) 1 $((0x205)) || return 1  # the tray icon's right button
  probe wait-window '#32768' 10000 || return 1
  local key
  for key in 40 40 40 13; do probe menu-key "$key" || return 1; done  # down to "Pause/Resume", Enter
}
# Closed as its close box closes it (a double click posted to the hidden
# window from another process is ignored). Idle is measured once the window
# and its rows are gone and what their destruction left behind has settled.
# Closing as the user feels it: until the window is off the screen and the
# program answers again (crvprobe's own clock, no process start inside).
closing=$(probe close-time "$caption" "$class" || true)
echo "$closing" | awk -v n="$count" '/^hidden/ {
    printf "close %d torrents: %.1f s\n", n, ($4 > $2 ? $4 : $2) / 1000
    printf "  (off the screen after %.2f s, answering after %.2f s, destroyed after %.2f s)\n", $2 / 1000, $4 / 1000, $6 / 1000 }'
case "$closing" in hidden*) ;; *) echo "(the main window was not closed: $closing)" ;; esac
sleep 10
echo "idle cpu $count torrents: $(idle_percent) %"
# Wine does not report another process's private bytes (0): the process's
# own anonymous memory, as Linux counts it, stands in for them.
{ probe memory "$class" || true; } | awk -v anon="$(awk '/^RssAnon:/ { print $2 }' "/proc/$crv/status")" \
  -v n="$count" '{ printf "private bytes of CRV.exe: %.0f MiB (reported %.0f MiB, working set %.0f MiB)\n", anon / 1024, $1 / 1048576, $2 / 1048576
        printf "private bytes %d torrents: %.0f MiB\n", n, anon / 1024 }'
# The commands last, the main window opened again with every row: what
# resuming ten thousand torrents sets going would count in the idle lines.
probe post "$class" "$WM_JM_SHOW_MAIN_WINDOW" >/dev/null
probe wait-caption "$caption" 300000 >/dev/null || echo "(no main window for the commands)"
from=$(wc -l < "$trace")
for _ in $(seq 600); do
  tail -n +"$((from + 1))" "$trace" | grep -a -q "refresh: [0-9.]* ms, $count rows" && break
  sleep 0.5
done
command_ms "remove one" remove_one
command_ms "pause all" tray_pause_resume
command_ms "resume all" tray_pause_resume
# Ended the way the end of a Windows session ends it (a quit posted from
# another process is ignored), within a minute.
probe send "$class" 17 0 0 >/dev/null || true  # WM_QUERYENDSESSION
probe send "$class" 22 1 0 >/dev/null || true  # WM_ENDSESSION
for _ in $(seq 600); do
  kill -0 "$crv" 2>/dev/null || break
  sleep 0.1
done
kill "$crv" 2>/dev/null || true
wait "$crv" 2>/dev/null || true
crv=

[ "${CRV_SCALE_QUICK:-0}" = 1 ] && exit 0
# Start-up and the files dialog (an installed client's data folder this time).
. "$top/bench/startup_scale.sh"
startup_prepare "$WINEPREFIX" "$count"
startup_seconds "$WINEPREFIX" "$count"
files_dialog_seconds 20000
files_dialog_seconds 100000
