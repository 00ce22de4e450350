#!/usr/bin/env bash
# Whether CRV.exe answers a second start while it adds a torrent of many
# files: an installed client with an empty data folder, then a torrent of N
# one-byte files with its ".state" placed into the folder (as a second start
# places it) while the ping a second start sends goes every 100 ms for 40 s.
# Prints "pings while adding N files: slowest X ms, U of S unanswered"
# (unanswered: no reply within the 5 s a second start waits). With "new" the
# torrent comes without its ".state": the files dialog opens, is answered OK,
# and the line reads "pings while adding N new files: ...", followed by
# "add after files dialog N files: X ms" (the user-interface thread's time
# from the dialog's answer to the session, the program's own trace line).
# Usage: bench/big_add.sh [files] [new]   (100000); CRV_EXE for another build's CRV.exe
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
. "$top/bench/startup_scale.sh"
files=${1:-100000}
new=${2:-}
crv_exe=${CRV_EXE:-$build/CRV.exe}
class='Corvane\643C679883EE4f1d8E1894F6A490D155'
export WINEPREFIX=$(mktemp -d /tmp/crv-big.XXXXXX) WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
crv=
cleanup() {
  if [ -n "$crv" ]; then kill "$crv" 2>/dev/null || true; fi
  wineserver -k 2>/dev/null || true
  if [ -n "$bench_xvfb" ]; then kill "$bench_xvfb" 2>/dev/null || true; fi
  rm -rf "$WINEPREFIX"
}
bench_display 93
trap cleanup EXIT
"$top/scripts/wine-copy" "$("$top/scripts/wine-template")" "$WINEPREFIX"
wineserver -p >/dev/null 2>&1 # not holding this script's output open
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\CorvaneWorks\\Corvane\\Options]\n"EnableDHT"=dword:00000000\n"EnableLSD"=dword:00000000\n"EnableUPnP"=dword:00000000\n"EnableNAT-PMP"=dword:00000000\n"ListeningPort"=dword:00000000\n' > "$WINEPREFIX/drive_c/hermetic.reg"
wine regedit /S 'C:\hermetic.reg' >/dev/null 2>&1
startup_prepare "$WINEPREFIX" 0
user=$(ls "$WINEPREFIX/drive_c/users" | grep -v -i '^public$' | head -1)
data="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Corvane/Torrents"
probe() { wine "$build/tests/crvprobe.exe" "$@" 2>/dev/null | tr -d '\r'; }

# CRV.exe's own trace lines (OutputDebugString) arrive on Wine's "seh" warnings.
trace="$WINEPREFIX/trace.txt"
WINEDEBUG=-all,warn+seh wine "$crv_exe" >/dev/null 2>"$trace" &
crv=$!
probe wait-window "$class" 120000 >/dev/null
sleep 3
pings="$WINEPREFIX/pings.txt"
( probe send-times "$class" $((0x400 + 119)) 40 100 > "$pings" || true ) &
sender=$!
sleep 2
/usr/bin/python3 - "$top" "$data" "$files" "$new" <<'PY'
import hashlib, sys
sys.path.insert(0, sys.argv[1] + "/tests/e2e")
from peers import bencode, crv_state, info_hash
folder, count, piece = sys.argv[2], int(sys.argv[3]), 16384
blob = b"m" * count
pieces = b"".join(hashlib.sha1(blob[i:i + piece]).digest() for i in range(0, len(blob), piece))
data = bencode({"info": {"name": "many", "piece length": piece, "pieces": pieces,
                         "files": [{"length": 1, "path": ["f%06d" % i]} for i in range(count)]}})
text = info_hash(data).hex().upper()
if sys.argv[4] != "new":
    open(folder + "/" + text + ".state", "wb").write(crv_state("C:\\bigsave"))
open(folder + "/" + text + ".torrent", "wb").write(data)
PY
if [ "$new" = new ]; then
  probe dialog-click "Add download" 1 30000 >/dev/null || echo "no files dialog" >&2
fi
wait "$sender"
sed -n 's/^sent \([0-9]*\) unanswered \([0-9]*\) slowest \([0-9]*\)$/\1 \2 \3/p' "$pings" |
  awk -v n="$files" -v kind="${new:+new }" '{ printf "pings while adding %d %sfiles: slowest %d ms, %d of %d unanswered\n", n, kind, $3, $2, $1 }'
if [ "$new" = new ]; then
  tr -d '\r' < "$trace" | sed -n 's/.*OutputDebugStringA "add after files dialog: \([0-9.]*\) ms.*/\1/p' | head -1 |
    awk -v n="$files" '{ printf "add after files dialog %d files: %.1f ms\n", n, $1; seen = 1 }
      END { if (!seen) printf "add after files dialog %d files: no trace line\n", n }'
fi
probe send "$class" 17 0 0 >/dev/null || true
probe send "$class" 22 1 0 >/dev/null || true
for _ in $(seq 600); do
  kill -0 "$crv" 2>/dev/null || break
  sleep 0.1
done
