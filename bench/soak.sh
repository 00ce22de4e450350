#!/usr/bin/env bash
# The kill soak: three torrents downloading from local seeders, CRV.exe killed
# twenty times at random moments (also during the resume-data save, an add and
# a removal) and started again; every state file must parse after each kill
# and every file must end whole. Prints one line per cycle, then
# "refetch (bytes the seeder sent / file size): A, B, C" and
# "soak: N kills, P problems"; exit code 1 when there were problems.
# Usage: bench/soak.sh [--cycles=20] [--size=MiB] [--rate=KiB/s] [--seed=N]
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
bench_display 95
/usr/bin/python3 "$top/tests/e2e/soak.py" --crv="$build/CRV.exe" --probe="$build/tests/crvprobe.exe" "$@"
