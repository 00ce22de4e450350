#!/usr/bin/env bash
# Download and seeding times of one single-file torrent (512 MiB unless
# --size) through opentracker, all on 127.0.0.1, the legs one after the other
# in the same run:
#   leeching from one aria2c seeder: aria2c, native libtorrent (Debian's
#   python3-libtorrent, default disk I/O) with the library's default
#   settings, native libtorrent with CRV.exe's session settings where they
#   change speed ("same settings", listed side by side), libtorrent alone
#   under Wine (tests/ltleech.exe: CRV.exe's library build, settings and disk
#   back end without its windows, alerts and logs), and CRV.exe under Wine;
#   seeding, the only seeder each time, to an aria2c leecher: CRV.exe (its
#   downloaded copy), then native libtorrent (its downloaded copy);
#   a swarm: a second torrent (1 GiB unless --swarm-size, 0 skips it) seeded
#   by two aria2c and two native libtorrent seeders, so that the leecher is
#   the bottleneck, leeched by native libtorrent (same settings), then by a
#   fresh CRV.exe.
# Prints each leg's time, first block, transfer, CPU seconds and peak memory,
# the ratios, and the load average at the start and the end.
# CRV.exe's CPU is its process's over the leg, with the CPU of the prefix's
# wineserver (the round trips it serves) shown apart and counted in.
# An idle Wine program keeps the prefix's session (Wine's own programs) up
# through every CRV.exe leg, so that none of them pays for starting it.
# --server-trace runs the first one-seeder and the first swarm CRV.exe leg with
# a tracing Wine server (wineserver -d1; their times are then the trace's, not
# CRV.exe's) and prints how many of each request they made per MiB, in all and
# by thread, and the sizes of the network thread's socket reads and writes.
# The legs that are compared run --rounds times (3 unless given): the
# one-seeder and swarm leeches alternately, native libtorrent then CRV.exe in
# each round (in the one-seeder ones libtorrent under Wine between them); the
# seeding legs CRV.exe's rounds, then native's. Every round's
# figures are printed; the ratio lines come from the rounds' medians (peak
# memory: the highest round).
#   bench/download.sh [--size=MiB] [--swarm-size=MiB] [--crv-timeout=SECONDS] [--rounds=N] [--server-trace]
# Exits with 1 when CRV.exe's download did not complete.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$top/scripts/lib.sh"
run_without_address_randomization "$0" "$@"
build=${CRV_BUILD_DIR:-$top/build}
size_mib=512
swarm_size=1024
crv_timeout=600
server_trace=
rounds=3
for arg in "$@"; do
  case "$arg" in
    --size=*) size_mib=${arg#--size=} ;;
    --swarm-size=*) swarm_size=${arg#--swarm-size=} ;;
    --crv-timeout=*) crv_timeout=${arg#--crv-timeout=} ;;
    --server-trace) server_trace=1 ;;
    --rounds=*) rounds=${arg#--rounds=} ;;
    *) echo "usage: $0 [--size=MiB] [--swarm-size=MiB] [--crv-timeout=SECONDS] [--rounds=N] [--server-trace]" >&2; exit 2 ;;
  esac
done
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
class='Corvane\643C679883EE4f1d8E1894F6A490D155'
py=/usr/bin/python3
peers() { PYTHONPATH="$top/tests/e2e" "$py" -c "import peers; $1"; }

work=$(mktemp -d /tmp/crv-bench-download.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY
pids=()
xvfb=
cleanup() {
  # TERM first: `timeout --foreground` passes it on to the tracker.
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  sleep 0.5
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Bounded wait: wait_until SECONDS COMMAND...
wait_until() {
  local end=$(( $(date +%s) + $1 )); shift
  until "$@"; do
    [ "$(date +%s)" -lt "$end" ] || return 1
    sleep 0.1
  done
}

# Records in OUT when FILE first has a block on disk (polled every 0.05 s, at
# most SECONDS): the leg's time until its first block (start-up, the
# tracker's reply, the connection and the seeder's unchoke; native libtorrent
# tries uTP first and reaches the aria2c seeder, which has none, over TCP only
# after its 3 s uTP connect time-out); the time after it is the transfer's own.
#   first_block FILE OUT SECONDS &
first_block() {
  local end=$(( $(date +%s) + $3 ))
  while [ "$(date +%s)" -lt "$end" ]; do
    if [ -f "$1" ] && [ "$(stat -c %b "$1" 2>/dev/null || echo 0)" -gt 0 ]; then
      date +%s.%N > "$2"
      return 0
    fi
    sleep 0.05
  done
}
# Seconds from START to the time in OUT, or empty: since START OUT
since() { [ -s "$2" ] && echo "$(cat "$2") - $1" | bc -l; }

# The contents and their torrents on a tracker port picked free on 127.0.0.1.
mkdir -p "$work/source" "$work/tracker" "$work/aria2" "$work/aria2-from-crv" "$work/aria2-from-native"
head -c $((size_mib * 1024 * 1024)) /dev/urandom > "$work/source/payload.bin"
tracker_port=$(peers 'print(peers.free_port())')
piece_log2=$([ "$size_mib" -ge 64 ] && echo 20 || echo 16)
mktorrent -a "http://127.0.0.1:$tracker_port/announce" -l "$piece_log2" -o "$work/payload.torrent" \
  "$work/source/payload.bin" >/dev/null
hash_of() { peers "print(peers.Torrent('$1', '$2').hash_text)"; } # hash_of TORRENT CONTENT
hash=$(hash_of "$work/payload.torrent" "$work/source/payload.bin")
swarm_hash=
if [ "$swarm_size" -gt 0 ]; then
  mkdir -p "$work/swarm-source"
  head -c $((swarm_size * 1024 * 1024)) /dev/urandom > "$work/swarm-source/swarm.bin"
  mktorrent -a "http://127.0.0.1:$tracker_port/announce" -l 20 -o "$work/swarm.torrent" \
    "$work/swarm-source/swarm.bin" >/dev/null
  swarm_hash=$(hash_of "$work/swarm.torrent" "$work/swarm-source/swarm.bin")
fi
scrape_complete() { # scrape_complete TORRENT CONTENT
  peers "t = peers.Torrent('$1', '$2')
print((peers.scrape($tracker_port, t) or {}).get('complete', 0))" 2>/dev/null || echo 0
}

# opentracker, whitelist-only: it chroots into its folder as "nobody".
chmod 755 "$work/tracker"
printf '%s\n' "$hash" $swarm_hash > "$work/tracker/whitelist.txt"
chmod 644 "$work/tracker/whitelist.txt"
(cd "$work/tracker" && exec timeout --foreground -s KILL 3600 opentracker -i 127.0.0.1 -p "$tracker_port" \
  -P "$tracker_port" -d "$work/tracker" -w whitelist.txt >/dev/null 2>&1) &
pids+=($!)
disown

aria2_common=(--no-conf=true --enable-dht=false --enable-dht6=false --bt-enable-lpd=false
  --enable-peer-exchange=false --interface=127.0.0.1 --disable-ipv6=true --file-allocation=none
  --summary-interval=0 --console-log-level=warn --bt-tracker-interval=5 --auto-save-interval=0
  --stop=3600)
aria2c "${aria2_common[@]}" --dir="$work/source" --listen-port="$(peers 'print(peers.free_port())')" \
  --check-integrity=true --seed-ratio=0.0 "$work/payload.torrent" >"$work/seeder.log" 2>&1 &
seeder=$!
pids+=($seeder)
disown
seeder_listed() { [ "$(scrape_complete "$work/payload.torrent" "$work/source/payload.bin")" -ge 1 ]; }
wait_until 300 seeder_listed || { echo "the seeder did not reach the tracker" >&2; exit 1; }

# aria2c as the leecher: from its start to its exit with the whole file.
start=$(date +%s.%N)
first_block "$work/aria2/payload.bin" "$work/aria2.first" 3600 >/dev/null &
timeout 3600 aria2c "${aria2_common[@]}" --dir="$work/aria2" --listen-port="$(peers 'print(peers.free_port())')" \
  --seed-time=0 "$work/payload.torrent" >"$work/aria2.log" 2>&1 \
  || { echo "the aria2c leecher failed; its log:" >&2; cat "$work/aria2.log" >&2; exit 1; }
aria2_time=$(echo "$(date +%s.%N) - $start" | bc -l)
aria2_first=$(since "$start" "$work/aria2.first")
cmp -s "$work/source/payload.bin" "$work/aria2/payload.bin" || { echo "aria2c's copy differs" >&2; exit 1; }
rm -f "$work/aria2/payload.bin"

# Seconds of CPU (user and system) of a live process, from /proc.
clk_tck=$(getconf CLK_TCK)
cpu_of() { awk -v t="$clk_tck" '{ sub(/^.*\) /, ""); printf "%.2f %.2f\n", $12 / t, $13 / t }' "/proc/$1/stat"; }
# Per-thread CPU of a process: "TID CLOCK-TICKS NAME" lines, one per live
# thread (user and system time together).
# Two processes a sample, however many threads: the samples run beside the
# leg they measure.
threads_of() {
  cat /proc/"$1"/task/*/stat 2>/dev/null | awk '{ tid = $1; name = $0; sub(/^[^(]*\(/, "", name)
    sub(/\) .*$/, "", name); gsub(/ /, "_", name); sub(/^.*\) /, ""); print tid, $12 + $13, name }' || true
}
# Samples threads_of PID into FILE every 0.2 s while PID lives: a thread that
# ends within a leg keeps its last figure.
#   sample_threads PID FILE &
sample_threads() {
  while [ -e "/proc/$1/stat" ]; do
    threads_of "$1" >> "$2"
    sleep 0.2
  done
}
# Each thread's CPU between two samples files (the last figure of each tid),
# and its part after a third one taken between them, in creation order:
# "ORDER NAME SECONDS SECONDS-AFTER-MIDDLE" lines of threads with more than
# 0.01 s.
#   thread_cpu BEFORE AFTER [MIDDLE]
thread_cpu() {
  awk -v t="$clk_tck" 'FILENAME == ARGV[1] { before[$1] = $2; next }
    FILENAME == ARGV[2] { after[$1] = $2; name[$1] = $3; next } { middle[$1] = $2 }
    END { n = 0; for (tid in after) tids[n++] = tid + 0
      for (i = 1; i < n; i++) for (j = i; j > 0 && tids[j - 1] > tids[j]; j--) { x = tids[j]; tids[j] = tids[j - 1]; tids[j - 1] = x }
      for (i = 0; i < n; i++) { tid = tids[i]; s = (after[tid] - before[tid]) / t
        m = tid in middle ? middle[tid] : (tid in before ? before[tid] : 0)
        if (s > 0.01) printf "%d %s %.2f %.2f\n", i + 1, name[tid], s, (after[tid] - m) / t } }' "$1" "$2" "${3:-$1}"
}
peak_mib_of() { awk '/^VmHWM:/ { printf "%.1f\n", $2 / 1024 }' "/proc/$1/status"; }
time_v() { awk -F': ' '/User time/ { u = $2 } /System time/ { s = $2 } /Maximum resident/ { m = $2 }
  END { printf "%.2f %.2f %.1f\n", u, s, m / 1024 }' "$1"; }

# The settings of CRV.exe's session that change speed, read from its set-up:
# "NAME CRV SAME DEFAULT" rows; SAME is what the same-settings legs run with.
"$py" "$top/bench/native_libtorrent.py" settings "$top/engine/SessionSetup.cpp" > "$work/settings.txt"
same_settings=()
while read -r name crv same default; do
  [ "$crv" = - ] || same_settings+=("$name=$crv")
done < "$work/settings.txt"

# A leecher that prints the time it had every piece checked, from its start
# to then: timed_leech TAG NAME FOLDER FILE COMMAND...
# sets TAG_time, TAG_first, TAG_user, TAG_sys and TAG_mib; exits when it fails
# or its copy differs from SOURCE_FILE ($leg_source). NAME is for messages.
timed_leech() {
  local tag=$1 name=$2 folder=$3 file=$4 start end
  shift 4
  mkdir -p "$folder"
  start=$(date +%s.%N)
  first_block "$folder/$file" "$work/$tag.first" 3600 >/dev/null &
  end=$(timeout 3600 /usr/bin/time -v -o "$work/$tag.time" "$@" 2>"$work/$tag.log" | tr -d '\r') \
    || { echo "the $name leecher ($tag) failed; its log:" >&2; cat "$work/$tag.log" >&2; exit 1; }
  printf -v "${tag}_time" '%s' "$(echo "$end - $start" | bc -l)"
  printf -v "${tag}_first" '%s' "$(since "$start" "$work/$tag.first")"
  read -r "${tag}_user" "${tag}_sys" "${tag}_mib" < <(time_v "$work/$tag.time")
  cmp -s "$leg_source" "$folder/$file" || { echo "the $name leecher's copy ($tag) differs" >&2; exit 1; }
}
# Native libtorrent as the leecher: native_leech TAG TORRENT FOLDER FILE [NAME=VALUE...]
native_leech() {
  local tag=$1 torrent=$2 folder=$3 file=$4
  shift 4
  timed_leech "$tag" "native libtorrent" "$folder" "$file" "$py" "$top/bench/native_libtorrent.py" leech \
    "$torrent" "$folder" "$(peers 'print(peers.free_port())')" 3000 "$@"
}
leg_source=$work/source/payload.bin
native_leech native "$work/payload.torrent" "$work/native" payload.bin

# The tag of a compared leg in round R: TAG in the first, TAG_rR after.
#   tag_of TAG R
tag_of() { [ "$2" -eq 1 ] && echo "$1" || echo "$1_r$2"; }

# CRV.exe as the leecher in a hermetic prefix, its torrent state pre-written
# so that no files dialog asks anything.
"$top/scripts/wine-copy" "$("$top/scripts/wine-template")" "$WINEPREFIX"
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 150 199); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=$n; break; fi
  done
  Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=":$display"
  wait_until 10 test -e "/tmp/.X11-unix/X$display"
fi
wineserver -p
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\CorvaneWorks\\Corvane\\Options]\n"EnableDHT"=dword:00000000\n"EnableLSD"=dword:00000000\n"EnableUPnP"=dword:00000000\n"EnableNAT-PMP"=dword:00000000\n"ListeningPort"=dword:00000000\n' > "$WINEPREFIX/drive_c/hermetic.reg"
wine regedit /S 'C:\hermetic.reg' >/dev/null 2>&1
data_folder=$(PYTHONPATH="$top/tests/e2e" "$py" -c "import conftest; print(conftest.Wine('$WINEPREFIX', '', '').data_folder)")
mkdir -p "$WINEPREFIX/drive_c/downloads"
# The prefix's wineserver: the one working in the prefix's server folder
# (named after the prefix's device and inode); found again for each leg, as
# a server that had no client for a while may have ended.
server_dir=server-$(printf '%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))
wineserver_pid=
find_wineserver() {
  local p
  wineserver_pid=
  for p in $(pgrep -x 'wineserver(64)?'); do
    [ "$(basename "$(readlink "/proc/$p/cwd")")" = "$server_dir" ] && wineserver_pid=$p
  done
  return 0
}
server_found() { find_wineserver; [ -n "$wineserver_pid" ]; }
server_cpu() { [ -n "$wineserver_pid" ] && [ -e "/proc/$wineserver_pid/stat" ] && cpu_of "$wineserver_pid" | awk '{ print $1 + $2 }' || echo 0; }
# Wine starts its session's own programs (wineboot, services.exe, two
# winedevice.exe, plugplay.exe, rpcss.exe, svchost.exe, winemenubuilder.exe)
# with the first program of a prefix that has none running, and ends them
# with the last; the server's ~0.3 s for that start then fell into every leg
# after the first, which found them still up from the set-up. An idle program
# (cmd.exe waiting on a pipe the bench holds open) keeps the session up for
# every leg, and its start has settled (the server's CPU still for half a
# second, at most 30 s) before a leg takes its server CPU figure.
keeper=
keep_session() {
  if [ -z "$keeper" ] || ! kill -0 "$keeper" 2>/dev/null || [[ $(ps -o stat= -p "$keeper") == Z* ]]; then
    [ -p "$work/keeper.in" ] || { mkfifo "$work/keeper.in"; exec 8<>"$work/keeper.in"; }
    wine cmd.exe /c pause <"$work/keeper.in" >/dev/null 2>&1 &
    keeper=$!
    pids+=($keeper)
  fi
  local a b end=$(( $(date +%s) + 30 ))
  find_wineserver
  b=$(server_cpu)
  while [ "$(date +%s)" -lt "$end" ]; do
    a=$b
    sleep 0.5
    find_wineserver
    b=$(server_cpu)
    [ "$a" != "$b" ] || return 0
  done
}
# Complete: every byte written (allocated blocks cover the size; cheap to ask
# every 0.1 s), then the bytes compared once.
crv_done() {
  [ -n "$leg_first" ] || { [ -f "$leg_file" ] && [ "$(stat -c %b "$leg_file")" -gt 0 ] \
    && leg_first=$(echo "$(date +%s.%N) - $leg_start" | bc -l) \
    && { cat "$work/$leg_tag.threads" 2>/dev/null; [ -z "$crv_pid" ] || threads_of "$crv_pid"; } \
      > "$work/$leg_tag-first.threads" && trace_mark first; }
  [ -f "$leg_file" ] && [ "$(stat -c %s "$leg_file")" -eq "$leg_expected" ] || return 1
  [ $(( $(stat -c %b "$leg_file") * 512 )) -ge "$leg_expected" ] || return 1
  leg_end=$(date +%s.%N)
  trace_mark end
  cmp -s "$leg_source" "$leg_file"
}
# The traced leg's trace length at its first block and at its end: the
# requests of the transfer alone lie between them.
trace_mark() { traced "$leg_tag" && wc -l < "$work/$leg_tag.server" > "$work/$leg_tag.server-$1" || true; }
# The legs a --server-trace traces: traced TAG
traced() { [ -n "$server_trace" ] && { [ "$1" = crv ] || [ "$1" = swarm ]; }; }
crv_started() { pgrep -P "$crv" >/dev/null; }
crv_ended() { local s; s=$(ps -o stat= -p "$crv") || return 0; [[ $s == Z* ]]; }
# CRV.exe, started afresh with only the torrent TORRENT (hash HASH) in its
# data folder, leeching it into C:\downloads\FILE until its copy is whole and
# the same as SOURCE; it goes on running (seeding).
#   crv_leech TAG TORRENT HASH FILE SOURCE
# sets crv (the wine process), crv_pid (CRV.exe's), TAG_time (empty when it
# did not complete within --crv-timeout), TAG_first, TAG_cpu ("USER SYSTEM"),
# TAG_server and TAG_mib; the thread samples in $work/TAG-leech.threads and
# $work/TAG-first.threads.
crv_leech() {
  leg_tag=$1 leg_file=$WINEPREFIX/drive_c/downloads/$4 leg_source=$5 leg_first= leg_end=
  leg_expected=$(stat -c %s "$5")
  rm -rf "$data_folder"
  mkdir -p "$data_folder"
  peers "open('$data_folder/$3.state', 'wb').write(peers.crv_state('C:\\\\downloads'))"
  cp "$2" "$WINEPREFIX/drive_c/$leg_tag.torrent"
  local server_start
  wineserver -p 2>/dev/null || true # persistent again; fails when one runs
  keep_session
  server_start=$(server_cpu)
  leg_start=$(date +%s.%N)
  if traced "$leg_tag"; then
    # The server writes the trace: one of its own, its output kept.
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    # A server at a debug level traces its requests to stderr and stays in the foreground.
    wineserver -d1 -p 2>"$work/$leg_tag.server" >/dev/null &
    pids+=($!)
    disown
    wait_until 10 test -s "$work/$leg_tag.server" || sleep 1
    keep_session
    server_start=$(server_cpu)
    leg_start=$(date +%s.%N)
  fi
  /usr/bin/time -v -o "$work/$leg_tag.time" wine "$build/CRV.exe" "C:\\$leg_tag.torrent" >"$work/$leg_tag.log" 2>&1 &
  crv=$!
  pids+=($crv)
  crv_pid=
  if wait_until 10 crv_started; then
    crv_pid=$(pgrep -P "$crv" | head -n 1)
    sample_threads "$crv_pid" "$work/$leg_tag.threads" &
    pids+=($!)
  fi
  # A server still starting when looked for above (not yet in its folder),
  # or one the client started, is found now: all its CPU is this leg's.
  if [ -z "$wineserver_pid" ]; then
    wait_until 10 server_found || echo "the prefix's wineserver was not found: its CPU is not counted" >&2
    server_start=0
  fi
  printf -v "${leg_tag}_time" '%s' ''
  if wait_until "$crv_timeout" crv_done; then
    printf -v "${leg_tag}_time" '%s' "$(echo "$leg_end - $leg_start" | bc -l)"
  fi
  [ -n "$crv_pid" ] || crv_pid=$(pgrep -P "$crv" | head -n 1)
  printf -v "${leg_tag}_first" '%s' "$leg_first"
  printf -v "${leg_tag}_cpu" '%s' "$(cpu_of "$crv_pid")"
  { cat "$work/$leg_tag.threads" 2>/dev/null; threads_of "$crv_pid"; } > "$work/$leg_tag-leech.threads"
  [ -s "$work/$leg_tag-first.threads" ] || cp "$work/$leg_tag-leech.threads" "$work/$leg_tag-first.threads"
  printf -v "${leg_tag}_mib" '%s' "$(peak_mib_of "$crv_pid")"
  printf -v "${leg_tag}_server" '%s' "$(echo "$(server_cpu) - $server_start" | bc -l)"
}
crv_quit() {
  wine "$build/tests/crvprobe.exe" post "$class" $((0x400 + 109)) >/dev/null 2>&1 || true
  wait_until 60 crv_ended || wineserver -k
  wait "$crv" 2>/dev/null || true
}
# libtorrent alone under Wine, in the same prefix, into C:\library: the part
# of CRV.exe's transfer that is the library's under Wine. Timed like native
# libtorrent: from its start to every piece checked.
#   library_leech TAG
# sets TAG_time, TAG_first, TAG_cpu ("USER SYSTEM"), TAG_server and TAG_mib.
library_leech() {
  local tag=$1 folder=$WINEPREFIX/drive_c/library server_start u s
  rm -rf "$folder"
  cp "$work/payload.torrent" "$WINEPREFIX/drive_c/library.torrent"
  wineserver -p 2>/dev/null || true
  keep_session
  server_start=$(server_cpu)
  timed_leech "$tag" "libtorrent under Wine" "$folder" payload.bin \
    wine "$build/tests/ltleech.exe" 'C:\library.torrent' 'C:\library' "$crv_timeout"
  u=${tag}_user s=${tag}_sys
  printf -v "${tag}_cpu" '%s' "${!u} ${!s}"
  printf -v "${tag}_server" '%s' "$(echo "$(server_cpu) - $server_start" | bc -l)"
  rm -rf "$folder"
}
# The one-seeder rounds: native libtorrent (same settings), libtorrent under
# Wine, then CRV.exe; the last CRV.exe goes on running for the seeding legs
# (and would be a second seeder to a leg after it).
for r in $(seq 1 "$rounds"); do
  native_leech "$(tag_of same "$r")" "$work/payload.torrent" "$work/native-same" payload.bin "${same_settings[@]}"
  rm -f "$work/native-same/payload.bin"
  library_leech "$(tag_of lib "$r")"
  crv_leech "$(tag_of crv "$r")" "$work/payload.torrent" "$hash" payload.bin "$work/source/payload.bin"
  crv_file=$leg_file
  if [ "$r" -lt "$rounds" ]; then
    crv_quit
    [ "$r" -ne 1 ] || { [ -s "$work/crv.time" ] && read -r crv_all_user crv_all_sys crv_all_mib < <(time_v "$work/crv.time"); }
    rm -f "$crv_file"
  fi
done
last_crv=$(tag_of crv "$rounds")

# Seeding: the aria2c seeder stops (it says so to the tracker), so CRV.exe is
# the only seeder; an aria2c leecher fetches the whole file from it.
seed_leg() { # seed_leg FOLDER [SECONDS]: prints the seconds until aria2c has the file, and until its first block
  local start
  start=$(date +%s.%N)
  first_block "$1/payload.bin" "$1.first" "${2:-3600}" >/dev/null &
  timeout "${2:-3600}" aria2c "${aria2_common[@]}" --dir="$1" --listen-port="$(peers 'print(peers.free_port())')" \
    --seed-time=0 "$work/payload.torrent" >"$1.log" 2>&1 \
    || { echo "the aria2c leecher of $1 failed; its log:" >&2; cat "$1.log" >&2; return 1; }
  cmp -s "$work/source/payload.bin" "$1/payload.bin" || { echo "the copy in $1 differs" >&2; return 1; }
  echo "$(echo "$(date +%s.%N) - $start" | bc -l) $(since "$start" "$1.first")"
}
kill -TERM "$seeder" 2>/dev/null || true
seeder_gone() { ! kill -0 "$seeder" 2>/dev/null; }
wait_until 30 seeder_gone || kill -KILL "$seeder" 2>/dev/null || true
# CRV.exe's seeding rounds, from the last leech round's CRV.exe: each sets
# TAG_time, TAG_first, TAG_cpu, TAG_server and TAG_mib (TAG crvseed, ...).
last_threads=$work/$last_crv-leech.threads
# The trace's length at the first seeding round's start and end.
seed_mark() { [ -z "$server_trace" ] || wc -l < "$work/crv.server" > "$work/crv.server-seed-$1"; }
for r in $(seq 1 "$rounds"); do
  tag=$(tag_of crvseed "$r")
  printf -v "${tag}_time" '%s' ''
  last_crv_time=${last_crv}_time
  [ -n "${!last_crv_time}" ] || break
  read -r u0 s0 < <(cpu_of "$crv_pid")
  server_start=$(server_cpu)
  rm -rf "$work/aria2-from-crv" "$work/aria2-from-crv.first"
  mkdir -p "$work/aria2-from-crv"
  [ "$r" -ne 1 ] || seed_mark start
  crv_seed=$(seed_leg "$work/aria2-from-crv") || crv_seed=
  [ "$r" -ne 1 ] || seed_mark end
  read -r "${tag}_time" "${tag}_first" <<<"$crv_seed" || true
  read -r u1 s1 < <(cpu_of "$crv_pid")
  { cat "$work/$last_crv.threads"; threads_of "$crv_pid"; } > "$work/$tag.threads"
  printf -v "${tag}_cpu" '%s' "$(echo "$u1 - $u0" | bc -l) $(echo "$s1 - $s0" | bc -l)"
  printf -v "${tag}_mib" '%s' "$(peak_mib_of "$crv_pid")"
  printf -v "${tag}_server" '%s' "$(echo "$(server_cpu) - $server_start" | bc -l)"
  printf -v "${tag}_before" '%s' "$last_threads"
  last_threads=$work/$tag.threads
done
rm -rf "$work/aria2-from-crv"
crv_quit
[ -s "$work/crv.time" ] && read -r crv_all_user crv_all_sys crv_all_mib < <(time_v "$work/crv.time")
rm -f "$crv_file"

# Native libtorrent seeding its downloaded copy, the only seeder, in as many
# rounds. A seeder that ended during a round is reported (its exit status and
# log, a crash with Python's traceback) and the round run once more with a new
# one: a gone process has no CPU to read.
native_seeder=
native_alive() { [ -n "$native_seeder" ] && [ -e "/proc/$native_seeder/stat" ] && ! [[ $(ps -o stat= -p "$native_seeder") == Z* ]]; }
start_native_seeder() {
  "$py" -X faulthandler "$top/bench/native_libtorrent.py" seed "$work/payload.torrent" "$work/native" \
    "$(peers 'print(peers.free_port())')" 3000 >"$work/native-seed.log" 2>&1 &
  native_seeder=$!
  pids+=($native_seeder)
  native_seeding() { grep -qs seeding "$work/native-seed.log" || ! native_alive; }
  wait_until 300 native_seeding || echo "the native libtorrent seeder did not start seeding" >&2
  sleep 1
}
for r in $(seq 1 "$rounds"); do
  tag=$(tag_of ltseed "$r")
  printf -v "${tag}_time" '%s' ''
  for attempt in 1 2; do
    native_alive || start_native_seeder
    if native_alive; then
      read -r u0 s0 < <(cpu_of "$native_seeder")
      rm -rf "$work/aria2-from-native" "$work/aria2-from-native.first"
      mkdir -p "$work/aria2-from-native"
      native_seed=$(seed_leg "$work/aria2-from-native" 300) || native_seed=
    fi
    if native_alive; then
      read -r "${tag}_time" "${tag}_first" <<<"$native_seed" || true
      read -r u1 s1 < <(cpu_of "$native_seeder")
      printf -v "${tag}_cpu" '%s' "$(echo "$u1 - $u0" | bc -l) $(echo "$s1 - $s0" | bc -l)"
      printf -v "${tag}_mib" '%s' "$(peak_mib_of "$native_seeder")"
      break
    fi
    status=0
    wait "$native_seeder" 2>/dev/null || status=$?
    echo "the native libtorrent seeder ended during round $r (attempt $attempt, exit status $status); its log:" >&2
    cat "$work/native-seed.log" >&2
    native_seeder=
  done
done
if native_alive; then
  kill -TERM "$native_seeder" 2>/dev/null || true
  wait "$native_seeder" 2>/dev/null || true
fi
rm -rf "$work/native" "$work/aria2-from-native"

# The swarm: two aria2c and two native libtorrent seeders (CRV.exe's settings,
# no check of the data), each in its own folder holding a hard link to the
# content; in each round native libtorrent (same settings) leeches, then a
# fresh CRV.exe.
swarm_time=
if [ "$swarm_size" -gt 0 ]; then
  swarm_torrent=$work/swarm.torrent
  for i in 1 2; do
    mkdir -p "$work/swarm-aria2-$i" "$work/swarm-lt-$i"
    ln "$work/swarm-source/swarm.bin" "$work/swarm-aria2-$i/swarm.bin"
    ln "$work/swarm-source/swarm.bin" "$work/swarm-lt-$i/swarm.bin"
    aria2c "${aria2_common[@]}" --dir="$work/swarm-aria2-$i" --listen-port="$(peers 'print(peers.free_port())')" \
      --bt-seed-unverified=true --seed-ratio=0.0 "$swarm_torrent" >"$work/swarm-aria2-$i.log" 2>&1 &
    pids+=($!)
    disown
    "$py" "$top/bench/native_libtorrent.py" seed "$swarm_torrent" "$work/swarm-lt-$i" \
      "$(peers 'print(peers.free_port())')" 3000 seed_mode=1 "${same_settings[@]}" >"$work/swarm-lt-$i.log" 2>&1 &
    pids+=($!)
    disown
  done
  swarm_listed() { [ "$(scrape_complete "$swarm_torrent" "$work/swarm-source/swarm.bin")" -ge 4 ]; }
  wait_until 300 swarm_listed || { echo "the four swarm seeders did not reach the tracker" >&2; exit 1; }
  leg_source=$work/swarm-source/swarm.bin
  for r in $(seq 1 "$rounds"); do
    native_leech "$(tag_of swarm_lt "$r")" "$swarm_torrent" "$work/swarm-native" swarm.bin "${same_settings[@]}"
    rm -rf "$work/swarm-native"
    crv_leech "$(tag_of swarm "$r")" "$swarm_torrent" "$swarm_hash" swarm.bin "$work/swarm-source/swarm.bin"
    crv_quit
    rm -f "$leg_file"
  done
fi
load_end=$(cut -d' ' -f1-3 /proc/loadavg)

cpu_line() { # cpu_line "USER SYSTEM" [WINESERVER]
  local u s w=${2:-}
  read -r u s <<<"$1"
  if [ -n "$w" ]; then
    printf 'CPU %.2f s (user %.2f + system %.2f, + wineserver %.2f)' "$(echo "$u + $s + $w" | bc -l)" "$u" "$s" "$w"
  else
    printf 'CPU %.2f s (user %.2f + system %.2f)' "$(echo "$u + $s" | bc -l)" "$u" "$s"
  fi
}
cpu_sum() { local u s; read -r u s <<<"$1"; echo "$u + $s + ${2:-0}" | bc -l; } # cpu_sum "USER SYSTEM" [WINESERVER]
# "first block after X s": start-up, the connection and the seeder's unchoke;
# the rest is the transfer.
first_text() { [ -n "$1" ] && printf ', first block after %.2f s (transfer %.2f s)' "$1" "$(echo "$2 - $1" | bc -l)"; }
# ratio_line TEXT NUMERATOR DENOMINATOR: "TEXT: X", n/a without both figures
ratio_line() {
  if [ -n "$2" ] && [ -n "$3" ]; then
    printf '%s: %.2f\n' "$1" "$(echo "($2) / ($3)" | bc -l)"
  else
    echo "$1: n/a"
  fi
}
transfer_of() { [ -n "$1" ] && [ -n "$2" ] && echo "$1 - $2" | bc -l; } # transfer_of TIME FIRST
native_line() { # native_line TEXT TAG
  local t f u s m
  t=${2}_time f=${2}_first u=${2}_user s=${2}_sys m=${2}_mib
  printf '%s: %.2f s%s, %s, peak memory %.1f MiB\n' "$1" "${!t}" "$(first_text "${!f}" "${!t}")" \
    "$(cpu_line "${!u} ${!s}")" "${!m}"
}
wine_line() { # wine_line TEXT TAG: a leg under Wine, its CPU with its wineserver's
  local t f c w m
  t=${2}_time f=${2}_first c=${2}_cpu w=${2}_server m=${2}_mib
  if [ -n "${!t}" ]; then
    printf '%s: %.2f s%s, %s, peak memory %.1f MiB\n' "$1" "${!t}" "$(first_text "${!f}" "${!t}")" \
      "$(cpu_line "${!c}" "${!w}")" "${!m}"
  else
    printf '%s: did not complete within %d s\n' "$1" "$crv_timeout"
  fi
}
crv_lines() { # crv_lines TEXT TAG
  wine_line "$1" "$2"
  thread_cpu /dev/null "$work/$2-leech.threads" "$work/$2-first.threads" | while read -r order name seconds after; do
    printf '%s thread %d (%s): CPU %.2f s, %.2f s of it after the first block\n' "$1" "$order" "$name" "$seconds" "$after"
  done
}

printf 'load average: %s at the start, %s at the end\n' "$load_start" "$load_end"
printf 'torrent: one file of %d MiB, pieces of %d KiB; everything on 127.0.0.1\n' "$size_mib" $(( (1 << piece_log2) / 1024 ))
echo 'settings that change speed (CRV.exe as its session set-up gives them, "-" for the library default;'
echo '  the values the "same settings" legs run with; the library default, or the bench'"'"'s own, of the default leg):'
while read -r name crv same default; do
  printf '  %-34s CRV.exe %-8s same settings %-8s libtorrent defaults %s\n' "$name" "$crv" "$same" "$default"
done < "$work/settings.txt"
echo '  not a setting: CRV.exe'"'"'s libtorrent keeps a downloading peer'"'"'s receive buffer between reads'
echo '    (scripts/libtorrent-kept-receive-buffer.patch, only in our MinGW build); native libtorrent has the'
echo '    library'"'"'s own; disk: CRV.exe the portable back end, patched; native the default (memory-mapped:'
echo '    its peak memory counts the pages of the file it mapped)'
# The median of the non-empty figures, empty without any: median X...
median() { printf '%s\n' "$@" | { grep -v '^$' || true; } | sort -g | awk '{ v[NR] = $1 } END { if (NR) printf "%.4f\n", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# The highest of the non-empty figures: highest X...
highest() { printf '%s\n' "$@" | { grep -v '^$' || true; } | sort -g | tail -n 1; }
# Each round's figure of a compared leg, one word each ("" when missing):
#   figures TAG KIND, KIND time, transfer or cpu (CRV.exe's with its wineserver)
figures() {
  local r tag t f c w u s
  for r in $(seq 1 "$rounds"); do
    tag=$(tag_of "$1" "$r") t=${tag}_time f=${tag}_first c=${tag}_cpu w=${tag}_server u=${tag}_user s=${tag}_sys
    case "$2" in
      time) echo "${!t:-}" ;;
      transfer) transfer_of "${!t:-}" "${!f:-}" || echo ;;
      cpu) if [ -z "${!t:-}" ]; then echo
           elif [ -n "${!c:-}" ]; then cpu_sum "${!c}" "${!w:-0}"
           else cpu_sum "${!u} ${!s}"; fi ;;
    esac
  done
}
# "TEXT: median X s of rounds A, B, C" for KIND of TAG: median_line TEXT TAG KIND
median_line() {
  local values m
  mapfile -t values < <(figures "$2" "$3")
  m=$(median "${values[@]}")
  printf '%s, median of %d rounds: %s (rounds: %s)\n' "$1" "$rounds" "${m:-n/a}" \
    "$(printf '%s\n' "${values[@]}" | awk '{ printf "%s%s", (NR > 1 ? ", " : ""), ($1 == "" ? "n/a" : sprintf("%.2f", $1)) }')"
}
m() { median $(figures "$1" "$2"); } # m TAG KIND: the median alone

printf 'aria2c leecher: %.2f s%s\n' "$aria2_time" "$(first_text "$aria2_first" "$aria2_time")"
native_line 'libtorrent leecher (defaults)' native
for r in $(seq 1 "$rounds"); do
  native_line "round $r: libtorrent leecher (same settings)" "$(tag_of same "$r")"
  wine_line "round $r: libtorrent under Wine leecher (tests/ltleech.exe)" "$(tag_of lib "$r")"
  crv_lines "round $r: CRV.exe leecher" "$(tag_of crv "$r")"
done
median_line 'libtorrent leecher (same settings) transfer s' same transfer
median_line 'libtorrent under Wine leecher transfer s' lib transfer
median_line 'CRV.exe leecher transfer s' crv transfer
median_line 'libtorrent leecher (same settings) CPU s' same cpu
median_line 'libtorrent under Wine leecher CPU s (with its wineserver)' lib cpu
median_line 'CRV.exe leecher CPU s (with its wineserver)' crv cpu
median_line 'CRV.exe leecher time s' crv time
ratio_line 'ratio CRV.exe / libtorrent' "$(m crv time)" "$native_time"
ratio_line 'ratio CRV.exe / aria2c' "$(m crv time)" "$aria2_time"
ratio_line 'ratio transfer CRV.exe / libtorrent same settings' "$(m crv transfer)" "$(m same transfer)"
ratio_line 'ratio transfer CRV.exe / libtorrent defaults' "$(m crv transfer)" \
  "$(transfer_of "$native_time" "$native_first")"
ratio_line 'ratio transfer CRV.exe / aria2c' "$(m crv transfer)" "$(transfer_of "$aria2_time" "$aria2_first")"
ratio_line 'ratio cpu CRV.exe / libtorrent same settings' "$(m crv cpu)" "$(m same cpu)"
# Of those: the library's own under Wine, and what CRV.exe adds to it.
ratio_line 'ratio transfer libtorrent under Wine / libtorrent same settings' "$(m lib transfer)" "$(m same transfer)"
ratio_line 'ratio transfer CRV.exe / libtorrent under Wine' "$(m crv transfer)" "$(m lib transfer)"
ratio_line 'ratio cpu libtorrent under Wine / libtorrent same settings' "$(m lib cpu)" "$(m same cpu)"
ratio_line 'ratio cpu CRV.exe / libtorrent under Wine' "$(m crv cpu)" "$(m lib cpu)"
for r in $(seq 1 "$rounds"); do
  tag=$(tag_of crvseed "$r") t=${tag}_time f=${tag}_first c=${tag}_cpu w=${tag}_server k=${tag}_mib b=${tag}_before
  if [ -n "${!t:-}" ]; then
    printf 'round %d: CRV.exe seeder (aria2c leeching): %.2f s%s, %s, peak memory %.1f MiB\n' "$r" "${!t}" \
      "$(first_text "${!f}" "${!t}")" "$(cpu_line "${!c}" "${!w}")" "${!k}"
    thread_cpu "${!b}" "$work/$tag.threads" | while read -r order name seconds after; do
      printf 'round %d: CRV.exe seeder thread %d (%s): CPU %.2f s\n' "$r" "$order" "$name" "$seconds"
    done
  else
    echo "round $r: CRV.exe seeder (aria2c leeching): did not complete"
  fi
done
for r in $(seq 1 "$rounds"); do
  tag=$(tag_of ltseed "$r") t=${tag}_time f=${tag}_first c=${tag}_cpu k=${tag}_mib
  if [ -n "${!t:-}" ]; then
    printf 'round %d: libtorrent seeder (aria2c leeching): %.2f s%s, %s, peak memory %.1f MiB\n' "$r" "${!t}" \
      "$(first_text "${!f}" "${!t}")" "$(cpu_line "${!c}")" "${!k}"
  else
    echo "round $r: libtorrent seeder (aria2c leeching): did not complete"
  fi
done
median_line 'CRV.exe seeder time s' crvseed time
median_line 'libtorrent seeder time s' ltseed time
ratio_line 'ratio CRV.exe seeding / libtorrent seeding' "$(m crvseed time)" "$(m ltseed time)"
[ -n "${crv_all_user:-}" ] && printf 'CRV.exe from start to quit (round 1): %s, peak memory %.1f MiB\n' \
  "$(cpu_line "$crv_all_user $crv_all_sys")" "$crv_all_mib"
if [ "$swarm_size" -gt 0 ]; then
  printf 'swarm: one file of %d MiB, pieces of 1024 KiB, two aria2c and two libtorrent seeders\n' "$swarm_size"
  for r in $(seq 1 "$rounds"); do
    native_line "round $r: swarm libtorrent leecher (same settings)" "$(tag_of swarm_lt "$r")"
    crv_lines "round $r: swarm CRV.exe leecher" "$(tag_of swarm "$r")"
  done
  median_line 'swarm libtorrent leecher (same settings) transfer s' swarm_lt transfer
  median_line 'swarm CRV.exe leecher transfer s' swarm transfer
  median_line 'swarm libtorrent leecher (same settings) CPU s' swarm_lt cpu
  median_line 'swarm CRV.exe leecher CPU s (with its wineserver)' swarm cpu
  ratio_line 'ratio transfer CRV.exe / libtorrent swarm' "$(m swarm transfer)" "$(m swarm_lt transfer)"
  ratio_line 'ratio cpu CRV.exe / libtorrent swarm' "$(m swarm cpu)" "$(m swarm_lt cpu)"
  swarm_mibs=()
  for r in $(seq 1 "$rounds"); do
    t=$(tag_of swarm "$r")_time k=$(tag_of swarm "$r")_mib
    [ -z "${!t:-}" ] || swarm_mibs+=("${!k}")
  done
  peak=$(highest "${swarm_mibs[@]}")
  if [ -n "$peak" ]; then
    printf 'peak memory CRV.exe swarm: %.1f MiB\n' "$peak"
  else
    echo 'peak memory CRV.exe swarm: n/a'
  fi
fi
if [ -n "$server_trace" ]; then
  per_mib() { # per_mib MIB: "COUNT NAME..." lines as "NAME... X per MiB"
    awk -v mib="$1" '{ printf "  %-34s %8.1f per MiB\n", $2 ($3 == "" ? "" : " " $3), $1 / mib }'
  }
  # Wine thread ids of TAG's trace named after CRV.exe's threads: a thread's
  # first request gives its Linux thread id, the samples its name.
  #   thread_names TAG > FILE
  thread_names() {
    grep -aoE '^[0-9a-f]{4}: init_(first_)?thread\( (unix_pid=[0-9]+, )?unix_tid=[0-9]+' "$work/$1.server" \
      | sed -E 's/^([0-9a-f]{4}): .*unix_tid=([0-9]+)$/\2 \1/' | sort -k1,1 > "$work/$1.wine-tids"
    cat "$work/$1"*-leech.threads \
      | awk '{ name[$1] = $3 } END { for (tid in name) print tid, name[tid] }' | sort -k1,1 \
      | join "$work/$1.wine-tids" - | awk '{ print $2, $3 }'
  }
  # The trace lines of TAG between the marks FROM and TO: trace_range TAG FROM TO
  trace_range() { sed -n "$(cat "$work/$1.server-$2"),$(cat "$work/$1.server-$3")p" "$work/$1.server"; }
  # "NAME REQUEST" lines of trace lines, NAME the thread's (else its Wine id):
  #   named_requests TAG < LINES
  named_requests() {
    grep -aoE '^[0-9a-f]{4}: [a-z_]+\( ' | tr -d ':( ' | sed 's/^\(....\)/\1 /' \
      | awk 'NR == FNR { name[$1] = $2; next } { print ($1 in name ? name[$1] : $1), $2 }' "$work/$1.thread-names" -
  }
  # The 24 most frequent of "NAME REQUEST" lines, per MiB: requests_lines FILE MIB
  requests_lines() {
    printf '  all: %.1f per MiB\n' "$(echo "$(wc -l < "$1") / $2" | bc -l)"
    echo "  by thread (CRV.exe's thread name, else the Wine thread id) and request, the 24 most:"
    sort "$1" | uniq -c | sort -rn | awk 'NR <= 24' | per_mib "$2"
  }
  # The network thread's socket reads and writes in trace lines: each
  # recv_socket or send_socket that the client carried out itself ends with
  # a set_async_direct_result of its byte count (in hex); one that waited
  # completes in the server (counted apart).
  #   socket_sizes TAG MIB < LINES
  socket_sizes() {
    local tid
    tid=$(awk '$2 == "libtorrent-netw" { print $1 }' "$work/$1.thread-names" | head -n 1)
    grep -aE "^$tid: (recv_socket|send_socket|set_async_direct_result)\( " \
      | awk -v mib="$2" 'function hex(t,  i, v) { v = 0; for (i = 1; i <= length(t); i++) v = v * 16 + index("0123456789abcdef", substr(t, i, 1)) - 1; return v }
        { kind = $2; sub(/\(.*/, "", kind) }
        kind != "set_async_direct_result" { last = kind; ops[kind]++; next }
        last != "" && match($0, /information=[0-9a-f]+/) {
          n = hex(substr($0, RSTART + 12, RLENGTH - 12)); bytes[last] += n; direct[last]++
          if (n >= 1048576) big[last]++; else if (n < 65536) small[last]++; last = "" }
        END { for (k in ops) printf "  %-12s %7.1f per MiB, %5.1f per MiB done at once, mean %6.1f KiB (under 64 KiB: %d, 1 MiB or more: %d)\n",
          k, ops[k] / mib, direct[k] / mib, direct[k] ? bytes[k] / direct[k] / 1024 : 0, small[k], big[k] }' | sort
  }
  # A span of one leg's trace: its requests and its network thread's socket
  # operations, per MiB of the torrent.
  #   span_lines TAG FROM TO NAME MIB TITLE WHAT
  span_lines() {
    trace_range "$1" "$2" "$3" | named_requests "$1" > "$work/$1.$4-requests"
    echo "$6"
    requests_lines "$work/$1.$4-requests" "$5"
    echo "  the network thread's socket operations during $7:"
    trace_range "$1" "$2" "$3" | socket_sizes "$1" "$5"
  }
  # Request lines of the trace: "TTTT: name( ... )", TTTT the Wine thread id
  # (a reply is "TTTT: name() = ...": not counted).
  grep -aoE '^[0-9a-f]{4}: [a-z_]+\( ' "$work/crv.server" | tr -d ':( ' | sed 's/^\(....\)/\1 /' > "$work/crv.requests" || true
  echo "Wine server requests from the one-seeder CRV.exe leg's start to its quit (the quit's probe too), per MiB of the torrent:"
  printf '  all: %.1f per MiB\n' "$(echo "$(wc -l < "$work/crv.requests") / $size_mib" | bc -l)"
  awk '{ print $2 }' "$work/crv.requests" | sort | uniq -c | sort -rn | awk 'NR <= 12' | per_mib "$size_mib"
  echo "  by thread (Wine thread id and request), the 12 most:"
  sort "$work/crv.requests" | uniq -c | sort -rn | awk 'NR <= 12' | per_mib "$size_mib"
  if [ -s "$work/crv.server-first" ] && [ -s "$work/crv.server-end" ]; then
    thread_names crv > "$work/crv.thread-names"
    span_lines crv first end transfer "$size_mib" \
      "  during the transfer alone (first block to the whole file), per MiB of the torrent:" "the transfer"
  fi
  if [ -s "$work/crv.server-seed-start" ] && [ -s "$work/crv.server-seed-end" ]; then
    span_lines crv seed-start seed-end seed "$size_mib" \
      "  during the first seeding round (an aria2c leecher fetching the whole file), per MiB of the torrent:" \
      "the first seeding round"
  fi
  if [ -s "$work/swarm.server-first" ] && [ -s "$work/swarm.server-end" ]; then
    thread_names swarm > "$work/swarm.thread-names"
    span_lines swarm first end transfer "$swarm_size" \
      "Wine server requests of the first swarm CRV.exe leg during the transfer alone (first block to the whole file), per MiB of the torrent:" \
      "the transfer"
  fi
fi
# Every CRV.exe leech round complete.
for r in $(seq 1 "$rounds"); do
  t=$(tag_of crv "$r")_time
  [ -n "${!t:-}" ] || exit 1
  t=$(tag_of swarm "$r")_time
  [ "$swarm_size" -eq 0 ] || [ -n "${!t:-}" ] || exit 1
done
