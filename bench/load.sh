#!/usr/bin/env bash
# Ten aria2c leechers downloading one torrent at once from CRV.exe as the only
# seeder, CRV.exe pinged every half second meanwhile; a leg with a tracker
# that answers, then one whose tracker never answers CRV.exe. Prints for each
# "tracker T: ten leechers from CRV.exe: W of 10 whole, done in X s, peak memory Z MiB"
# "ping during the first 90 s: slowest Y ms of N (U unanswered)".
# Usage: bench/load.sh [MiB]
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bench_display 93
status=0
for tracker in answering silent; do
  /usr/bin/python3 "$top/bench/load.py" "$build/CRV.exe" "$build/tests/crvprobe.exe" "${1:-32}" "$tracker" || status=1
done
exit $status
