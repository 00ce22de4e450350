"""A full disk: the save folder on a small file system of its own (a tmpfs
mounted by the test; skipped where the machine does not allow mounting)."""
import os
import shutil
import subprocess
import time

import pytest

from conftest import screenshot, JOB_MANAGER_CLASS, MAIN_CAPTION
from peers import bdecode, wait_for

LOW_DISK_SPACE_LIMIT = 100 << 20  # below it the row refresh pauses a download
PAUSE_RESUME_BUTTON = (20, 18)  # the first row's pause/resume button in the list's client area


def parses_whole(path):
    data = path.read_bytes()
    try:
        return bdecode(data)[1] == len(data)
    except (ValueError, IndexError):
        return False


def assert_state_files_whole(wine, torrent):
    for extension in (".torrent", ".state", ".fastresume"):
        path = wine.data_folder / (torrent.hash_text + extension)
        assert path.exists() and parses_whole(path), extension


def mounted_tmpfs(folder, size):
    """A tmpfs of `size` bytes on `folder` for the test's time (skipped where mounting is not allowed)."""
    folder.mkdir()
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % size, "tmpfs", str(folder)],
                             capture_output=True, text=True)
    if mounted.returncode != 0:
        pytest.skip("no small file system of its own here (mounting a tmpfs needs root): " +
                    mounted.stderr.strip())
    try:
        yield folder
    finally:
        subprocess.run(["umount", "-l", str(folder)], capture_output=True)


@pytest.fixture
def small_folder(wine):
    yield from mounted_tmpfs(wine.prefix / "drive_c" / "small", 4 << 20)


@pytest.fixture
def small_drive(wine, request):
    """Drive E: of the prefix on a tmpfs of its own of `request.param` bytes: the free
    space of E:\\ is the tmpfs's (a folder on C: would report the machine's disk)."""
    drive = wine.prefix / "dosdevices" / "e:"
    assert not os.path.lexists(drive)
    for folder in mounted_tmpfs(wine.prefix / "small-drive", request.param):
        drive.symlink_to(folder)
        yield folder



def test_a_full_disk_damages_nothing_and_the_next_start_completes(wine, swarm, small_folder):
    size = 8 << 20
    torrent = swarm.make_torrent(size=size)
    swarm.seed(torrent)
    crv = swarm.crv_leech(wine, torrent, save_folder=small_folder)
    # The disk fills halfway through; the client goes on, seeding what it has.
    assert wait_for(lambda: shutil.disk_usage(small_folder).free < (256 << 10), timeout=180)
    time.sleep(12)  # a ten-second round of resume data with the disk full
    assert crv.process.poll() is None
    assert_state_files_whole(wine, torrent)
    assert not crv.same_bytes()
    # The failed write is the torrent's error with the system's code for a
    # full disk (ERROR_DISK_FULL, in Wine's words).
    log = (wine.prefix / "drive_c" / "Crvapp.log").read_text(errors="replace").splitlines()
    assert any(line.endswith("Alert: payload.bin file_write (C:\\small\\payload.bin) error: Disk full")
               for line in log), "no disk-full error of the write"

    # Space freed, the next start completes the download from what is there.
    subprocess.run(["mount", "-o", "remount,size=%d" % (64 << 20), str(small_folder)], check=True)
    assert wine.quit_client()[0] == 0
    assert crv.process.wait(timeout=120) == 0
    again = wine.start()
    assert crv.wait_done(timeout=240), "the download did not complete after space was freed"
    wine.quit_client()
    assert again.wait(timeout=120) == 0


# Short of space: the main window open, the row refresh pauses the download
# when E: has less than its limit free, with the balloon. A full disk: the
# window closed meanwhile, the disk fills and the library stops writing; the
# window, opened then, keeps it paused. In both the row's Resume completes the
# download once space is freed, in the same run.
@pytest.mark.parametrize("small_drive, size, window_first", [
    pytest.param(LOW_DISK_SPACE_LIMIT + (6 << 20), 16 << 20, True, id="short of space"),
    pytest.param(4 << 20, 8 << 20, False, id="full"),
], indirect=["small_drive"])
def test_a_drive_short_of_space_pauses_and_resume_completes_in_the_same_run(wine, swarm, small_drive, size,
                                                                           window_first):
    torrent = swarm.make_torrent(size=size)
    swarm.seed(torrent, extra=["--max-upload-limit=1M"])
    crv = swarm.crv_leech(wine, torrent, save_folder=small_drive / "downloads", windows_save="E:\\downloads")
    if window_first:
        balloon = subprocess.Popen(["wine", wine.probe, "balloon", "240000"], env=wine.env,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        assert wine.wait_window(JOB_MANAGER_CLASS)
        assert wine.open_main_window()
        text = balloon.communicate(timeout=300)[0].decode("utf-8", "replace").replace("\r", "")
        assert balloon.returncode == 0, "no balloon: " + text
        assert text.startswith("There is low space (") and \
            ") on disk E:\nTorrent \"payload.bin\" was paused." in text, text
    else:
        assert wait_for(lambda: shutil.disk_usage(small_drive).free < (256 << 10), timeout=180)
        assert wine.open_main_window()
    # The library's pause alert, whoever paused it (the full disk's error, or the refresh).
    log = wine.prefix / "drive_c" / "Crvapp.log"
    assert wait_for(lambda: "Paused: payload.bin paused" in log.read_text(errors="replace"), timeout=90), \
        "the torrent was not paused"
    screenshot("short-of-space-paused-" + ("balloon" if window_first else "full"))
    assert not crv.same_bytes()
    assert_state_files_whole(wine, torrent)

    # Space freed, the row's Resume clicked: the download completes in this run.
    subprocess.run(["mount", "-o", "remount,size=%d" % (LOW_DISK_SPACE_LIMIT + (64 << 20)), str(small_drive)],
                   check=True)
    assert wine.probe_run("row-click", MAIN_CAPTION, *map(str, PAUSE_RESUME_BUTTON))[0] == 0
    assert crv.wait_done(timeout=300), "the download did not complete after Resume"
    screenshot("short-of-space-resumed-" + ("balloon" if window_first else "full"))
    assert crv.process.poll() is None
    assert wine.quit_client()[0] == 0
    assert crv.process.wait(timeout=120) == 0
