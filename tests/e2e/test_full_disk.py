"""A full disk: the save folder on a small file system of its own (a tmpfs
mounted by the test; skipped where the machine does not allow mounting)."""
import shutil
import subprocess
import time

import pytest

from peers import bdecode, wait_for


def parses_whole(path):
    data = path.read_bytes()
    try:
        return bdecode(data)[1] == len(data)
    except (ValueError, IndexError):
        return False


@pytest.fixture
def small_folder(wine):
    folder = wine.prefix / "drive_c" / "small"
    folder.mkdir()
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % (4 << 20), "tmpfs", str(folder)],
                             capture_output=True, text=True)
    if mounted.returncode != 0:
        pytest.skip("no small file system of its own here (mounting a tmpfs needs root): " +
                    mounted.stderr.strip())
    try:
        yield folder
    finally:
        subprocess.run(["umount", "-l", str(folder)], capture_output=True)


def test_a_full_disk_damages_nothing_and_the_next_start_completes(wine, swarm, small_folder):
    size = 8 << 20
    torrent = swarm.make_torrent(size=size)
    swarm.seed(torrent)
    crv = swarm.crv_leech(wine, torrent, save_folder=small_folder)
    # The disk fills halfway through; the client goes on, seeding what it has.
    assert wait_for(lambda: shutil.disk_usage(small_folder).free < (256 << 10), timeout=180)
    time.sleep(12)  # a ten-second round of resume data with the disk full
    assert crv.process.poll() is None
    for extension in (".torrent", ".state", ".fastresume"):
        path = wine.data_folder / (torrent.hash_text + extension)
        assert path.exists() and parses_whole(path), extension
    assert not crv.same_bytes()

    # Space freed, the next start completes the download from what is there.
    subprocess.run(["mount", "-o", "remount,size=%d" % (64 << 20), str(small_folder)], check=True)
    assert wine.quit_client()[0] == 0
    assert crv.process.wait(timeout=120) == 0
    again = wine.start()
    assert crv.wait_done(timeout=240), "the download did not complete after space was freed"
    wine.quit_client()
    assert again.wait(timeout=120) == 0
