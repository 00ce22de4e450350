#!/usr/bin/env bash
# Ten aria2c leechers downloading one torrent at once from CRV.exe as the only
# seeder, CRV.exe pinged every half second meanwhile. Prints
# "ten leechers from CRV.exe: done in X s, slowest ping Y ms of N (U unanswered), peak memory Z MiB".
# Usage: bench/load.sh [MiB]
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bench_display 93
/usr/bin/python3 "$top/bench/load.py" "$build/CRV.exe" "$build/tests/crvprobe.exe" "${1:-32}"
