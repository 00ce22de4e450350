"""A second CRV.exe started with a torrent while the first is ending waits
for the first to go and then runs as the first instance with its torrent."""
import shutil
import threading

from conftest import JOB_MANAGER_CLASS
from peers import crv_state, wait_for


def test_a_start_during_shutdown_waits_and_runs_with_its_torrent(wine, swarm):
    running = swarm.make_torrent(size=3 << 20)
    swarm.seed(running, extra=["--max-upload-limit=150K"])
    given = swarm.make_torrent(size=400000)
    swarm.seed(given)
    first = swarm.crv_leech(wine, running)
    assert wine.wait_window(JOB_MANAGER_CLASS)
    first_pid = wine.ping()
    assert first_pid > 0
    # The given torrent has its ".state": no files dialog when it is added.
    # Both files are named payload.bin: the given one goes to a folder of its own.
    (wine.data_folder / (given.hash_text + ".state")).write_bytes(crv_state("C:\\downloads\\given"))
    shutil.copyfile(given.path, wine.prefix / "drive_c" / "given.torrent")

    # The end of the Windows session ends the first; the second starts once
    # the first is ending.
    quitting = threading.Thread(target=wine.quit_client)
    quitting.start()

    # Answers as ending, or its window is gone.
    assert wait_for(lambda: wine.ping() <= 0, timeout=60, step=0.05)
    second = wine.start("C:\\given.torrent")
    quitting.join(timeout=120)
    assert first.process.wait(timeout=120) == 0
    assert second.poll() is None, "the second start ended instead of running as the first"
    assert wine.wait_window(JOB_MANAGER_CLASS)
    answer = wine.ping()
    assert answer > 0 and answer != first_pid, answer

    # It runs with its torrent, and the first one's goes on.
    copy = wine.prefix / "drive_c" / "downloads" / "given" / given.name
    assert wait_for(lambda: copy.exists() and copy.read_bytes() == given.content.read_bytes(), timeout=180)
    assert first.wait_done(timeout=300)
    wine.quit_client()
    assert second.wait(timeout=120) == 0
