"""The driver of bench/exit_time.sh: exit_time.py CRV.EXE CRVPROBE.EXE RUNS.

The torrent's tracker is a front for the local one; the runs take turns
between a front that answers, one that answers all but the "stopped"
announce (a tracker hanging at the end: the bound on that announce shows as
the difference) and one that never answers CRV.exe."""
import pathlib
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "e2e"))

from conftest import JOB_MANAGER_CLASS, make_wine  # noqa: E402
from peers import Swarm, wait_for  # noqa: E402

LEGS = (("answering", False), ("never answering \"stopped\"", {"stopped"}), ("never answering", True))


def main():
    crv, probe, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    wine = make_wine(crv, probe)
    swarm = Swarm(tempfile.mkdtemp(prefix="crv-peers."))
    times = {name: [] for name, _ in LEGS}
    stopped_unanswered = 0
    try:
        front = swarm.silent_tracker()
        torrent = swarm.make_torrent(size=64 << 20, announce=front.announce)
        swarm.seed(torrent, extra=["--max-upload-limit=300K"])
        front.silent = False
        leecher = swarm.crv_leech(wine, torrent)
        process = leecher.process
        for run in range(len(LEGS) * runs):
            name, silent = LEGS[run % len(LEGS)]
            front.silent = silent
            if run:
                process = wine.start()
            assert wine.wait_window(JOB_MANAGER_CLASS), "CRV.exe did not start"
            # Downloading for a while: peers connected, blocks in flight.
            time.sleep(8)
            start = time.monotonic()
            wine.quit_client()
            process.wait(timeout=120)
            times[name].append(time.monotonic() - start)
            wait_for(lambda: wine.probe_run("wait-gone", JOB_MANAGER_CLASS, "1000")[0] == 0, timeout=30)
        stopped_unanswered = front.unanswered.count("stopped")
        assert not leecher.same_bytes(), "the download finished: the runs measured no download"
    finally:
        wine.close()
        swarm.close()
        shutil.rmtree(wine.prefix, ignore_errors=True)
        shutil.rmtree(swarm.folder, ignore_errors=True)
    for name, _ in LEGS:
        values = times[name]
        print("exit with one torrent downloading, tracker %s: median %.2f s, min %.2f s, max %.2f s over %d runs" %
              (name, statistics.median(values), min(values), max(values), len(values)))
    print("\"stopped\" announces left unanswered: %d" % stopped_unanswered)


if __name__ == "__main__":
    main()
