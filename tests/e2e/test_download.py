"""Torrents downloaded by CRV.exe under Wine from a real seeder on 127.0.0.1."""
import os
import signal

from conftest import JOB_MANAGER_CLASS, wait_until
from peers import PIECE_LENGTH_LOG2, bdecode, wait_for


def fastresume(wine, torrent):
    path = wine.data_folder / (torrent.hash_text + ".fastresume")
    return bdecode(path.read_bytes())[0] if path.exists() else None


def test_multi_file_torrent_is_downloaded_whole(wine, swarm):
    torrent = swarm.make_torrent(multi=True)
    swarm.seed(torrent)
    crv = swarm.crv_leech(wine, torrent)
    assert crv.wait_done(timeout=180), "the download did not complete"
    # The resume data follows within the ten-second round.
    assert wait_until(lambda: (fastresume(wine, torrent) or {}).get(b"total_downloaded", 0) > 0, timeout=30)
    assert wine.quit_client()[0] == 0
    assert crv.process.wait(timeout=60) == 0
    assert crv.same_bytes()
    stored = sorted(p.name for p in wine.data_folder.iterdir() if p.name.startswith(torrent.hash_text))
    assert stored == [torrent.hash_text + e for e in (".fastresume", ".state", ".torrent")]
    assert not list(wine.data_folder.glob("*.crvtmp"))


def downloaded(wine, torrent):
    return (fastresume(wine, torrent) or {}).get(b"total_downloaded", 0)


def on_disk(crv, torrent):
    """The bytes of the single-file torrent's pieces that the client's file
    holds (the content is random: a piece not written yet never matches)."""
    piece = 1 << PIECE_LENGTH_LOG2
    try:
        had = (crv.save_folder / torrent.name).read_bytes()
    except OSError:
        return 0
    whole = torrent.content.read_bytes()
    return sum(len(whole[i:i + piece]) for i in range(0, len(whole), piece) if had[i:i + piece] == whole[i:i + piece])


def test_restart_resumes_from_the_resume_data(wine, swarm):
    size = 3 << 20
    torrent = swarm.make_torrent(size=size)
    seeder = swarm.seed(torrent, extra=["--max-upload-limit=150K"])
    crv = swarm.crv_leech(wine, torrent)
    # Stopped with a good part downloaded: the end of the run saves the resume
    # data. Told by the file, not by the resume data of the 10-second rounds
    # (one may come with most of the file there), and the seeder is held while
    # the client ends: the download would go on until the session ends.
    assert wait_for(lambda: on_disk(crv, torrent) >= size * 9 // 20, timeout=120)
    seeder.hold()
    assert wine.quit_client()[0] == 0
    assert crv.process.wait(timeout=60) == 0
    seeder.go_on()
    before = downloaded(wine, torrent)
    assert size // 3 <= before < size
    assert not crv.same_bytes()

    again = wine.start()
    assert wine.wait_window(JOB_MANAGER_CLASS)
    assert wait_for(crv.same_bytes, timeout=180)
    wine.quit_client()  # saves the resume data of the changed torrent
    assert again.wait(timeout=60) == 0
    # The counter went on from the stored value (without it, this run alone
    # counts at most two thirds), and what was had was not fetched again. The
    # library adds a second's bytes to its totals once a second, so a counter
    # stored right after the last block may miss up to a second of transfer.
    assert size - size // 10 <= downloaded(wine, torrent) < size + size // 10


def test_a_killed_client_loses_no_torrent_and_no_state_file(wine, swarm):
    size = 3 << 20
    torrent = swarm.make_torrent(size=size)
    # Slow enough that the first resume round (10 s) comes in the middle.
    swarm.seed(torrent, extra=["--max-upload-limit=150K"])
    crv = swarm.crv_leech(wine, torrent)
    assert wait_for(lambda: downloaded(wine, torrent) > 0, timeout=120)
    # Killed the hard way in the middle of the download (no shutdown at all).
    os.kill(crv.process.pid, signal.SIGKILL)
    crv.process.wait(timeout=30)
    assert not crv.same_bytes()
    assert wait_for(lambda: wine.probe_run("wait-gone", JOB_MANAGER_CLASS, "1000")[0] == 0, timeout=30)
    for extension in (".torrent", ".state", ".fastresume"):
        assert (wine.data_folder / (torrent.hash_text + extension)).exists(), extension
    assert bdecode((wine.data_folder / (torrent.hash_text + ".state")).read_bytes())[0][b"save_path"]

    again = wine.start()
    # A quit sent before the client's window exists would be lost.
    assert wine.wait_window(JOB_MANAGER_CLASS)
    assert wait_for(crv.same_bytes, timeout=180)
    wine.quit_client()
    assert again.wait(timeout=60) == 0
    assert not list(wine.data_folder.glob("*.crvtmp"))


def test_a_downloader_removes_its_torrent_when_done_and_quits(wine, swarm):
    torrent = swarm.make_torrent(multi=True)
    swarm.seed(torrent)
    # Seeding policy: by time, none at all, and remove when done (files kept).
    crv = swarm.crv_leech(wine, torrent, state_fields={b"seeding_option": 2, b"time": 0, b"remove_when_done": 1})
    assert crv.process.wait(timeout=180) == 0, "a downloader without torrents quits"
    assert crv.same_bytes(), "the downloaded files stay"
    assert not [p for p in wine.data_folder.iterdir() if p.name.startswith(torrent.hash_text)]
