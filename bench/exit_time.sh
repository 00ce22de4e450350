#!/usr/bin/env bash
# Time from the end of the Windows session (the quit of CRV.exe) to the end of
# its process, with one torrent downloading from a local seeder through a
# local tracker, in runs that take turns between a tracker that answers, one
# that never answers the "stopped" announce and one that never answers
# CRV.exe at all. Prints for each
# "exit with one torrent downloading, tracker T: median X s, min Y s, max Z s over N runs".
# Usage: bench/exit_time.sh [runs of each]
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bench_display 94
/usr/bin/python3 "$top/bench/exit_time.py" "$build/CRV.exe" "$build/tests/crvprobe.exe" "${1:-5}"
