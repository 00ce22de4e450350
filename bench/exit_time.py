"""The driver of bench/exit_time.sh: exit_time.py CRV.EXE CRVPROBE.EXE RUNS."""
import pathlib
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "e2e"))

from conftest import JOB_MANAGER_CLASS, make_wine  # noqa: E402
from peers import Swarm, wait_for  # noqa: E402


def main():
    crv, probe, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    wine = make_wine(crv, probe)
    swarm = Swarm(tempfile.mkdtemp(prefix="crv-peers."))
    times = []
    try:
        torrent = swarm.make_torrent(size=64 << 20)
        swarm.seed(torrent, extra=["--max-upload-limit=300K"])
        leecher = swarm.crv_leech(wine, torrent)
        process = leecher.process
        for run in range(runs):
            if run:
                process = wine.start()
            assert wine.wait_window(JOB_MANAGER_CLASS), "CRV.exe did not start"
            # Downloading for a while: peers connected, blocks in flight.
            time.sleep(8)
            start = time.monotonic()
            wine.quit_client()
            process.wait(timeout=120)
            times.append(time.monotonic() - start)
            wait_for(lambda: wine.probe_run("wait-gone", JOB_MANAGER_CLASS, "1000")[0] == 0, timeout=30)
        assert not leecher.same_bytes(), "the download finished: the runs measured no download"
    finally:
        wine.close()
        swarm.close()
        shutil.rmtree(wine.prefix, ignore_errors=True)
        shutil.rmtree(swarm.folder, ignore_errors=True)
    print("exit with one torrent downloading: median %.2f s, min %.2f s, max %.2f s over %d runs" %
          (statistics.median(times), min(times), max(times), len(times)))


if __name__ == "__main__":
    main()
