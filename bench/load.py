"""The driver of bench/load.sh: load.py CRV.EXE CRVPROBE.EXE MIB [answering|silent].

"silent": the torrent's tracker never answers CRV.exe (a front that passes its
announces on to the local tracker, so the leechers still find it)."""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "e2e"))

from conftest import JOB_MANAGER_CLASS, make_wine  # noqa: E402
from peers import Swarm  # noqa: E402
from test_load import LEECHERS, peak_memory_mib, seed_with_crv  # noqa: E402
from test_startup import WM_JM_PING  # noqa: E402


def main():
    crv_exe, probe, mib = sys.argv[1], sys.argv[2], int(sys.argv[3])
    silent = len(sys.argv) > 4 and sys.argv[4] == "silent"
    wine = make_wine(crv_exe, probe)
    swarm = Swarm(tempfile.mkdtemp(prefix="crv-peers."))
    try:
        front = swarm.silent_tracker() if silent else None
        torrent, crv = seed_with_crv(wine, swarm, mib << 20, announce=front.announce if front else None)
        # Pinged every half second through the first 90 s of the load.
        pings = subprocess.Popen(["wine", probe, "send-times", JOB_MANAGER_CLASS, str(WM_JM_PING), "90", "500"],
                                 env=wine.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        start = time.monotonic()
        leechers = [swarm.aria2_leech(torrent) for _ in range(LEECHERS)]
        done = [leecher.wait_done(timeout=900) for leecher in leechers]
        took = time.monotonic() - start
        peak = peak_memory_mib(crv.pid)
        out = pings.communicate(timeout=300)[0].decode(errors="replace").split()
        whole = sum(1 for leecher in leechers if leecher.same_bytes())
        unanswered = len(front.unanswered) if front else 0
    finally:
        wine.close()
        swarm.close()
        shutil.rmtree(wine.prefix, ignore_errors=True)
        shutil.rmtree(swarm.folder, ignore_errors=True)
    print("tracker %s: ten leechers from CRV.exe: %d of %d whole, done in %.1f s, peak memory %.0f MiB" %
          ("never answering (%d announces unanswered)" % unanswered if silent else "answering", whole, LEECHERS,
           took, peak))
    print("ping during the first 90 s: slowest %s ms of %s (%s unanswered)" % (out[5], out[1], out[3]))
    return 0 if all(done) else 1


if __name__ == "__main__":
    sys.exit(main())
