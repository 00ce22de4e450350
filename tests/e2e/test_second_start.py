"""A second start beside a first instance: the hand-off of a torrent stored
already, a first instance that hangs, and a start with Windows."""
import pathlib
import subprocess
import sys
import tempfile
import time

from conftest import JOB_MANAGER_CLASS, MAIN_CAPTION, wait_until
from test_place_torrent import make_torrent, stored_torrents

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tools"))
import make_payload  # noqa: E402


def test_a_torrent_stored_already_is_shown_by_the_first_instance(wine):
    """The second start finds the torrent in the data folder: it copies
    nothing and tells the first instance by copy-data, which shows that
    torrent in its main window (no show request is posted for a torrent)."""
    hash_text = wine.stay_running(quiet=True)
    first = wine.start()
    assert wine.wait_window(JOB_MANAGER_CLASS)
    before = sorted(p.name for p in wine.data_folder.glob("*.torrent"))
    assert wine.probe_run("wait-caption", MAIN_CAPTION, "0")[0] != 0, "no main window before the hand-off"
    # The job comes with the session's answer after the window: a hand-off
    # before it has nothing to show, so a few starts are allowed.
    shown = False
    for _ in range(5):
        assert wine.run("C:\\kept\\kept.torrent", timeout=60) == 0
        shown = wine.probe_run("wait-caption", MAIN_CAPTION, "5000", timeout=60)[0] == 0
        if shown:
            break
    assert shown, "the torrent was not shown"
    assert sorted(p.name for p in wine.data_folder.glob("*.torrent")) == before, "nothing is copied again"
    assert (wine.data_folder / (hash_text + ".torrent")).exists()
    assert first.poll() is None
    wine.quit_client()
    assert first.wait(timeout=60) == 0


def test_a_hung_first_instance_is_reported(wine):
    """A first instance whose window takes no message: the ping gives up
    after its bound and the second start says so, then ends with 0."""
    with tempfile.TemporaryFile() as out:
        hung = subprocess.Popen(["wine", wine.probe, "hang", "60"], env=wine.env, stdout=out,
                                stderr=subprocess.DEVNULL)
        try:
            def ready():
                out.seek(0)
                return b"ready" in out.read()
            assert wait_until(ready, timeout=60), "the hung stand-in never came up"
            second = wine.start()
            text = wine.message_box(timeout_ms=30000)
            assert text is not None, "no message about the hung instance"
            assert "It seems like Corvane is already running, but is not responding." in text, text
            assert "Please close all Corvane (CRV.exe) processes and try again." in text, text
            assert second.wait(timeout=60) == 0
            assert hung.poll() is None, "the stand-in was still hung while asked"
        finally:
            hung.kill()
            hung.wait(timeout=60)


def test_a_start_with_windows_places_no_torrent_and_reads_no_payload(wine):
    """"--autorun" acts on nothing else: neither a torrent given beside it
    nor the payload of the executable is stored, with or without a first
    instance; the first instance is not asked for its main window."""
    torrent = make_torrent(wine.prefix / "drive_c", "given.bin")
    payload_torrent = make_torrent(wine.prefix / "drive_c", "carried.bin")
    folder = wine.prefix / "drive_c" / "dl"
    (folder / "Language").mkdir(parents=True)
    (folder / "Downloader.exe").write_bytes(
        pathlib.Path(wine.crv).read_bytes()
        + make_payload.record(0x0100, "t.torrent", payload_torrent.read_bytes())
        + make_payload.record(0x0020, "xx", b"code=xx\r\n"))

    # No first instance: a downloader without torrents ends after its first scan.
    assert wine.start_exe("C:\\dl\\Downloader.exe", "--autorun", "C:\\" + torrent.name).wait(timeout=60) == 0
    assert stored_torrents(wine) == []
    assert not (folder / "Language" / "xx.lng").exists()

    kept = wine.stay_running(quiet=True) + ".torrent"
    first = wine.start()
    assert wine.wait_window(JOB_MANAGER_CLASS)
    for args in (["--autorun", "C:\\" + torrent.name], ["C:\\" + torrent.name, "--auto"]):
        assert wine.start_exe("C:\\dl\\Downloader.exe", *args).wait(timeout=60) == 0, args
    time.sleep(1)
    assert stored_torrents(wine) == [kept]
    assert not (folder / "Language" / "xx.lng").exists()
    assert wine.probe_run("wait-caption", MAIN_CAPTION, "0")[0] != 0, "a start with Windows shows no window"
    wine.quit_client()
    assert first.wait(timeout=60) == 0

