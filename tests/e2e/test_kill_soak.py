"""Three cycles of the kill soak (bench/soak.sh runs twenty): CRV.exe killed
during the ten-second resume-data save, during an add and during a removal,
and started again each time; what a kill leaves half-written goes at the
next start."""
import os
import random
import time

from conftest import JOB_MANAGER_CLASS
from soak import Soak


def test_kills_lose_no_torrent_and_no_state_file_and_the_files_end_whole(wine, swarm):
    # Each seeder at 128 KiB/s: 2 MiB take about 16 s, so the kills fall in the download.
    soak = Soak(wine, swarm, 2 << 20, 128 << 10, random.Random(7))
    soak.run_moments(["resume-data save", "add", "removal"])
    assert soak.problems == []


def test_a_start_removes_what_a_killed_run_left_half_written_and_nothing_else(wine):
    # Its finish shown in an earlier run: this start writes no state file of
    # its own that the checks below could catch half-way.
    hash_text = wine.stay_running(quiet=True)
    data = wine.data_folder
    (data / hash_text).mkdir()
    ours = [data / (hash_text + ".state.crvtmp"), data / (hash_text + ".fastresume.crvtmp"),
            data / "session.state.crvtmp", data / hash_text / "cover.jpg.crvtmp"]
    # A file of the user's with the same ending, and a temporary outside our folders.
    others = [data / "notes.txt.crvtmp", wine.prefix / "drive_c" / "kept" / (hash_text + ".state.crvtmp")]
    an_hour_ago = time.time() - 3600
    for path in ours + others:
        path.write_bytes(b"d1:")  # cut short by the kill
        os.utime(path, (an_hour_ago, an_hour_ago))
    state = (data / (hash_text + ".state")).read_bytes()

    process = wine.start()
    assert wine.wait_window(JOB_MANAGER_CLASS)
    assert [p.name for p in ours if p.exists()] == []
    assert [p.name for p in others if not p.exists()] == []
    assert (data / (hash_text + ".state")).read_bytes() == state
    wine.quit_client()
    assert process.wait(timeout=120) == 0
