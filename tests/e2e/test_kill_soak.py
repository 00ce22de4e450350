"""Three cycles of the kill soak (bench/soak.sh runs twenty): CRV.exe killed
during the ten-second resume-data save, during an add and during a removal,
and started again each time."""
import random

from soak import Soak


def test_kills_lose_no_torrent_and_no_state_file_and_the_files_end_whole(wine, swarm):
    # Each seeder at 128 KiB/s: 2 MiB take about 16 s, so the kills fall in the download.
    soak = Soak(wine, swarm, 2 << 20, 128 << 10, random.Random(7))
    soak.run_moments(["resume-data save", "add", "removal"])
    assert soak.problems == []
