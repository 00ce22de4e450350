#!/usr/bin/env bash
# Hashing time of one 1 GiB file (made here, read once so it is page-cached):
# the program's own creation code (crvcreate.exe, all cores) under Wine, then
# Debian's mktorrent with -t $(nproc) and with -t 1, in the same run, same
# piece length (1 MiB) and announce URL. Prints the times, the ratios of the
# program's time to mktorrent's, and the info-hashes, which must be equal.
#   bench/create.sh [--size=MiB] [--rounds=N]
# Exits with 1 when the info-hashes differ or a leg fails.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$top/scripts/lib.sh"
run_without_address_randomization "$0" "$@"
build=${CRV_BUILD_DIR:-$top/build}
size_mib=1024
rounds=3
for arg in "$@"; do
  case "$arg" in
    --size=*) size_mib=${arg#--size=} ;;
    --rounds=*) rounds=${arg#--rounds=} ;;
    *) echo "usage: $0 [--size=MiB] [--rounds=N]" >&2; exit 2 ;;
  esac
done
create_exe=$build/tests/crvcreate.exe
[ -f "$create_exe" ] || { echo "no $create_exe: build first" >&2; exit 1; }
py=/usr/bin/python3
announce=http://127.0.0.1:6969/announce

work=$(mktemp -d /tmp/crv-bench-create.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
"$top/scripts/wine-copy" "$("$top/scripts/wine-template")" "$WINEPREFIX"
wineserver -p

head -c $((size_mib * 1024 * 1024)) /dev/urandom > "$work/payload.bin"
cat "$work/payload.bin" > /dev/null # page-cached for every leg
winpath() { echo "Z:${1//\//\\}"; }
info_hash() { PYTHONPATH="$top/tests/e2e" "$py" -c "import peers; print(peers.info_hash(open('$1','rb').read()).hex())"; }
now() { date +%s.%N; }
best() { printf '%s\n' "$@" | sort -g | head -1; }

# Each leg runs `rounds` times; the best time counts (the first warms Wine and the cache).
crv_times=() ; crv_walls=() ; mk_all=() ; mk_one=()
for _ in $(seq "$rounds"); do
  rm -f "$work/crv.torrent"
  start=$(now)
  out=$(wine "$create_exe" --source "$(winpath "$work/payload.bin")" --out "$(winpath "$work/crv.torrent")" \
    --piece 1048576 --tracker "$announce" | tr -d '\r')
  crv_walls+=("$(echo "$(now) - $start" | bc -l)")
  crv_times+=("$(echo "$out" | sed -n 's/^ms //p' | awk '{print $1 / 1000}')")
  crv_hash=$(echo "$out" | sed -n 's/^infohash //p')
  for threads in "$(nproc)" 1; do
    rm -f "$work/mk.torrent"
    start=$(now)
    mktorrent -a "$announce" -l 20 -t "$threads" -o "$work/mk.torrent" "$work/payload.bin" >/dev/null
    t=$(echo "$(now) - $start" | bc -l)
    if [ "$threads" = 1 ]; then mk_one+=("$t"); else mk_all+=("$t"); fi
  done
done
mk_hash=$(info_hash "$work/mk.torrent")
crv_file_hash=$(info_hash "$work/crv.torrent")
crv=$(best "${crv_times[@]}"); all=$(best "${mk_all[@]}"); one=$(best "${mk_one[@]}")
printf 'size %d MiB, piece 1 MiB, %d cores, best of %d\n' "$size_mib" "$(nproc)" "$rounds"
printf 'crvcreate (all cores, Wine)   %.3f s   (%.3f s with the start of Wine)\n' "$crv" "$(best "${crv_walls[@]}")"
printf 'mktorrent -t %-2d              %.3f s   ratio %.2f\n' "$(nproc)" "$all" "$(echo "$crv / $all" | bc -l)"
printf 'mktorrent -t 1                %.3f s   ratio %.2f\n' "$one" "$(echo "$crv / $one" | bc -l)"
printf 'info-hash crvcreate %s (file %s)\n' "$crv_hash" "$crv_file_hash"
printf 'info-hash mktorrent %s\n' "$mk_hash"
[ "$crv_hash" = "$mk_hash" ] && [ "$crv_file_hash" = "$mk_hash" ] || { echo "info-hashes differ" >&2; exit 1; }
