#!/usr/bin/env bash
# Download and seeding times of one single-file torrent (512 MiB unless
# --size) through opentracker, all on 127.0.0.1, the legs one after the other
# in the same run:
#   leeching from one aria2c seeder: aria2c, native libtorrent (Debian's
#   python3-libtorrent, default disk I/O) and CRV.exe under Wine;
#   seeding, the only seeder each time, to an aria2c leecher: CRV.exe (its
#   downloaded copy), then native libtorrent (its downloaded copy).
# Prints each leg's time, CPU seconds and peak memory, and the ratios.
# CRV.exe's CPU is its process's over the leg, with the CPU of the prefix's
# wineserver (the round trips it serves) shown apart and counted in.
#   bench/download.sh [--size=MiB] [--crv-timeout=SECONDS]
# Exits with 1 when CRV.exe's download did not complete.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${CRV_BUILD_DIR:-$top/build}
size_mib=512
crv_timeout=600
for arg in "$@"; do
  case "$arg" in
    --size=*) size_mib=${arg#--size=} ;;
    --crv-timeout=*) crv_timeout=${arg#--crv-timeout=} ;;
    *) echo "usage: $0 [--size=MiB] [--crv-timeout=SECONDS]" >&2; exit 2 ;;
  esac
done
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

# The content and its torrent on a tracker port picked free on 127.0.0.1.
mkdir -p "$work/source" "$work/tracker" "$work/aria2" "$work/native" "$work/aria2-from-crv" "$work/aria2-from-native"
head -c $((size_mib * 1024 * 1024)) /dev/urandom > "$work/source/payload.bin"
tracker_port=$(peers 'print(peers.free_port())')
piece_log2=$([ "$size_mib" -ge 64 ] && echo 20 || echo 16)
mktorrent -a "http://127.0.0.1:$tracker_port/announce" -l "$piece_log2" -o "$work/payload.torrent" \
  "$work/source/payload.bin" >/dev/null
hash=$(peers "print(peers.Torrent('$work/payload.torrent', '$work/source/payload.bin').hash_text)")
scrape_complete() {
  peers "t = peers.Torrent('$work/payload.torrent', '$work/source/payload.bin')
print((peers.scrape($tracker_port, t) or {}).get('complete', 0))" 2>/dev/null || echo 0
}

# opentracker, whitelist-only: it chroots into its folder as "nobody".
chmod 755 "$work/tracker"
echo "$hash" > "$work/tracker/whitelist.txt"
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
pids+=($!)
disown
seeder_listed() { [ "$(scrape_complete)" -ge 1 ]; }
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
threads_of() {
  local task
  for task in /proc/"$1"/task/*; do
    awk -v tid="${task##*/}" '{ name = $0; sub(/^[^(]*\(/, "", name); sub(/\) .*$/, "", name); gsub(/ /, "_", name)
      sub(/^.*\) /, ""); print tid, $12 + $13, name }' "$task/stat" 2>/dev/null || true
  done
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
native() { "$py" "$top/bench/native_libtorrent.py" "$@"; }

# Native libtorrent as the leecher: from its start to every piece checked.
start=$(date +%s.%N)
first_block "$work/native/payload.bin" "$work/native.first" 3600 >/dev/null &
native_end=$(timeout 3600 /usr/bin/time -v -o "$work/native.time" "$py" "$top/bench/native_libtorrent.py" leech \
  "$work/payload.torrent" "$work/native" "$(peers 'print(peers.free_port())')" 3000 2>"$work/native.log") \
  || { echo "the native libtorrent leecher failed; its log:" >&2; cat "$work/native.log" >&2; exit 1; }
native_time=$(echo "$native_end - $start" | bc -l)
native_first=$(since "$start" "$work/native.first")
cmp -s "$work/source/payload.bin" "$work/native/payload.bin" || { echo "native libtorrent's copy differs" >&2; exit 1; }
read -r native_user native_sys native_mib < <(time_v "$work/native.time")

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
mkdir -p "$data_folder" "$WINEPREFIX/drive_c/downloads"
peers "open('$data_folder/$hash.state', 'wb').write(peers.crv_state('C:\\\\downloads'))"
cp "$work/payload.torrent" "$WINEPREFIX/drive_c/payload.torrent"
crv_file=$WINEPREFIX/drive_c/downloads/payload.bin
expected=$(stat -c %s "$work/source/payload.bin")
# Complete: every byte written (allocated blocks cover the size; cheap to ask
# every 0.1 s), then the bytes compared once.
crv_first=
crv_done() {
  [ -n "$crv_first" ] || { [ -f "$crv_file" ] && [ "$(stat -c %b "$crv_file")" -gt 0 ] \
    && crv_first=$(echo "$(date +%s.%N) - $start" | bc -l) \
    && { cat "$work/crv.threads" 2>/dev/null; [ -z "$crv_pid" ] || threads_of "$crv_pid"; } > "$work/crv-first.threads"; }
  [ -f "$crv_file" ] && [ "$(stat -c %s "$crv_file")" -eq "$expected" ] || return 1
  [ $(( $(stat -c %b "$crv_file") * 512 )) -ge "$expected" ] || return 1
  crv_end=$(date +%s.%N)
  cmp -s "$work/source/payload.bin" "$crv_file"
}
# The prefix's wineserver: the one working in the prefix's server folder
# (named after the prefix's device and inode).
server_dir=server-$(printf '%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))
wineserver_pid=
for p in $(pgrep -x 'wineserver(64)?'); do
  [ "$(basename "$(readlink "/proc/$p/cwd")")" = "$server_dir" ] && wineserver_pid=$p
done
server_cpu() { [ -n "$wineserver_pid" ] && cpu_of "$wineserver_pid" | awk '{ print $1 + $2 }' || echo 0; }
server_start=$(server_cpu)
start=$(date +%s.%N)
/usr/bin/time -v -o "$work/crv.time" wine "$build/CRV.exe" 'C:\payload.torrent' >"$work/crv.log" 2>&1 &
crv=$!
pids+=($crv)
crv_started() { pgrep -P "$crv" >/dev/null; }
crv_pid=
if wait_until 10 crv_started; then
  crv_pid=$(pgrep -P "$crv" | head -n 1)
  sample_threads "$crv_pid" "$work/crv.threads" &
  pids+=($!)
fi
crv_time=
if wait_until "$crv_timeout" crv_done; then
  crv_time=$(echo "$crv_end - $start" | bc -l)
fi
[ -n "$crv_pid" ] || crv_pid=$(pgrep -P "$crv" | head -n 1)
crv_cpu_leech=$(cpu_of "$crv_pid")
{ cat "$work/crv.threads" 2>/dev/null; threads_of "$crv_pid"; } > "$work/crv-leech.threads"
crv_mib_leech=$(peak_mib_of "$crv_pid")
server_leech=$(echo "$(server_cpu) - $server_start" | bc -l)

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
kill -TERM "${pids[1]}" 2>/dev/null || true
seeder_gone() { ! kill -0 "${pids[1]}" 2>/dev/null; }
wait_until 30 seeder_gone || kill -KILL "${pids[1]}" 2>/dev/null || true
crv_seed_time=
crv_seed_first=
if [ -n "$crv_time" ]; then
  read -r u0 s0 < <(cpu_of "$crv_pid")
  server_start=$(server_cpu)
  crv_seed=$(seed_leg "$work/aria2-from-crv") || crv_seed=
  read -r crv_seed_time crv_seed_first <<<"$crv_seed" || true
  read -r u1 s1 < <(cpu_of "$crv_pid")
  { cat "$work/crv.threads"; threads_of "$crv_pid"; } > "$work/crv-seed.threads"
  crv_cpu_seed="$(echo "$u1 - $u0" | bc -l) $(echo "$s1 - $s0" | bc -l)"
  crv_mib_seed=$(peak_mib_of "$crv_pid")
  server_seed=$(echo "$(server_cpu) - $server_start" | bc -l)
  rm -f "$work/aria2-from-crv/payload.bin"
fi
wine "$build/tests/crvprobe.exe" post "$class" $((0x400 + 109)) >/dev/null 2>&1 || true
crv_ended() { local s; s=$(ps -o stat= -p "$crv") || return 0; [[ $s == Z* ]]; }
wait_until 60 crv_ended || wineserver -k
wait "$crv" 2>/dev/null || true

# Native libtorrent seeding its downloaded copy, the only seeder. Its leg is
# run again, with a new seeder, when the seeder ended during it (its exit
# status and log are shown, a crash with Python's traceback): a gone process
# has no CPU to read, which used to end the whole bench without a word.
native_alive() { [ -e "/proc/$native_seeder/stat" ] && ! [[ $(ps -o stat= -p "$native_seeder") == Z* ]]; }
native_seed_time=
native_seed_first=
for attempt in 1 2; do
  native_seed_port=$(peers 'print(peers.free_port())')
  "$py" -X faulthandler "$top/bench/native_libtorrent.py" seed "$work/payload.torrent" "$work/native" \
    "$native_seed_port" 3000 >"$work/native-seed.log" 2>&1 &
  native_seeder=$!
  pids+=($native_seeder)
  native_seeding() { grep -q seeding "$work/native-seed.log" || ! native_alive; }
  wait_until 300 native_seeding || echo "the native libtorrent seeder did not start seeding" >&2
  sleep 1
  if native_alive; then
    read -r u0 s0 < <(cpu_of "$native_seeder")
    rm -rf "$work/aria2-from-native" "$work/aria2-from-native.first"
    mkdir -p "$work/aria2-from-native"
    native_seed=$(seed_leg "$work/aria2-from-native" 300) || native_seed=
  fi
  if native_alive; then
    read -r native_seed_time native_seed_first <<<"$native_seed" || true
    read -r u1 s1 < <(cpu_of "$native_seeder")
    native_cpu_seed="$(echo "$u1 - $u0" | bc -l) $(echo "$s1 - $s0" | bc -l)"
    native_mib_seed=$(peak_mib_of "$native_seeder")
    kill -TERM "$native_seeder" 2>/dev/null || true
    wait "$native_seeder" 2>/dev/null || true
    break
  fi
  status=0
  wait "$native_seeder" 2>/dev/null || status=$?
  echo "the native libtorrent seeder ended during its leg (attempt $attempt, exit status $status); its log:" >&2
  cat "$work/native-seed.log" >&2
  native_seed_time=
done

cpu_line() { # cpu_line "USER SYSTEM" [WINESERVER]
  local u s w=${2:-}
  read -r u s <<<"$1"
  if [ -n "$w" ]; then
    printf 'CPU %.2f s (user %.2f + system %.2f, + wineserver %.2f)' "$(echo "$u + $s + $w" | bc -l)" "$u" "$s" "$w"
  else
    printf 'CPU %.2f s (user %.2f + system %.2f)' "$(echo "$u + $s" | bc -l)" "$u" "$s"
  fi
}
printf 'torrent: one file of %d MiB, pieces of %d KiB; everything on 127.0.0.1\n' "$size_mib" $(( (1 << piece_log2) / 1024 ))
# "first block after X s": start-up, the connection and the seeder's unchoke;
# the rest is the transfer.
first_text() { [ -n "$1" ] && printf ', first block after %.2f s (transfer %.2f s)' "$1" "$(echo "$2 - $1" | bc -l)"; }
printf 'aria2c leecher: %.2f s%s\n' "$aria2_time" "$(first_text "$aria2_first" "$aria2_time")"
printf 'libtorrent leecher: %.2f s%s, %s, peak memory %.1f MiB\n' "$native_time" \
  "$(first_text "$native_first" "$native_time")" "$(cpu_line "$native_user $native_sys")" "$native_mib"
if [ -n "$crv_time" ]; then
  printf 'CRV.exe leecher: %.2f s%s, %s, peak memory %.1f MiB\n' "$crv_time" "$(first_text "$crv_first" "$crv_time")" \
    "$(cpu_line "$crv_cpu_leech" "$server_leech")" "$crv_mib_leech"
  [ -s "$work/crv-first.threads" ] || cp "$work/crv-leech.threads" "$work/crv-first.threads"
  thread_cpu /dev/null "$work/crv-leech.threads" "$work/crv-first.threads" | while read -r order name seconds after; do
    printf 'CRV.exe leecher thread %d (%s): CPU %.2f s, %.2f s of it after the first block\n' "$order" "$name" "$seconds" "$after"
  done
  printf 'ratio CRV.exe / libtorrent: %.2f\n' "$(echo "$crv_time / $native_time" | bc -l)"
  printf 'ratio CRV.exe / aria2c: %.2f\n' "$(echo "$crv_time / $aria2_time" | bc -l)"
  if [ -n "$crv_first" ] && [ -n "$native_first" ] && [ -n "$aria2_first" ]; then
    printf 'ratio of the transfers after the first block, CRV.exe / libtorrent: %.2f, CRV.exe / aria2c: %.2f\n' \
      "$(echo "($crv_time - $crv_first) / ($native_time - $native_first)" | bc -l)" \
      "$(echo "($crv_time - $crv_first) / ($aria2_time - $aria2_first)" | bc -l)"
  fi
else
  have=0
  [ -f "$crv_file" ] && have=$(( $(stat -c %b "$crv_file") * 512 ))
  printf 'CRV.exe leecher: did not complete within %d s (%d of %d bytes written to C:\\downloads\\payload.bin)\n' \
    "$crv_timeout" "$have" "$expected"
  echo 'ratio CRV.exe / libtorrent: n/a'
  echo 'ratio CRV.exe / aria2c: n/a'
fi
if [ -n "$crv_seed_time" ]; then
  printf 'CRV.exe seeder (aria2c leeching): %.2f s%s, %s, peak memory %.1f MiB\n' "$crv_seed_time" \
    "$(first_text "$crv_seed_first" "$crv_seed_time")" \
    "$(cpu_line "$crv_cpu_seed" "$server_seed")" "$crv_mib_seed"
  thread_cpu "$work/crv-leech.threads" "$work/crv-seed.threads" | while read -r order name seconds after; do
    printf 'CRV.exe seeder thread %d (%s): CPU %.2f s\n' "$order" "$name" "$seconds"
  done
else
  echo 'CRV.exe seeder (aria2c leeching): did not complete'
fi
if [ -n "$native_seed_time" ]; then
  printf 'libtorrent seeder (aria2c leeching): %.2f s%s, %s, peak memory %.1f MiB\n' "$native_seed_time" \
    "$(first_text "$native_seed_first" "$native_seed_time")" \
    "$(cpu_line "$native_cpu_seed")" "$native_mib_seed"
else
  echo 'libtorrent seeder (aria2c leeching): did not complete'
fi
if [ -n "$crv_seed_time" ] && [ -n "$native_seed_time" ]; then
  printf 'ratio CRV.exe seeding / libtorrent seeding: %.2f\n' "$(echo "$crv_seed_time / $native_seed_time" | bc -l)"
else
  echo 'ratio CRV.exe seeding / libtorrent seeding: n/a'
fi
if [ -s "$work/crv.time" ]; then
  read -r u s m < <(time_v "$work/crv.time")
  printf 'CRV.exe from start to quit: %s, peak memory %.1f MiB\n' "$(cpu_line "$u $s")" "$m"
fi
[ -n "$crv_time" ]
