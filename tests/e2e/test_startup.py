"""Start-up, single instance and the command line, as a user meets them."""
import pathlib
import subprocess
import sys
import tempfile
import time

from conftest import JOB_MANAGER_CLASS, MAIN_CAPTION, WM_USER, wait_until

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tools"))
import make_payload  # noqa: E402

WM_JM_QUIT = WM_USER + 109


def test_a_downloader_without_torrents_ends_by_itself(wine):
    first = wine.start()
    assert first.wait(timeout=60) == 0
    assert wine.data_folder.is_dir(), "the first start creates the data folder"
    assert not (wine.data_folder / ".torrent").exists()


def test_first_start_runs_its_loop_and_keeps_its_settings(wine):
    wine.stay_running()
    first = wine.start()
    assert wine.wait_window(JOB_MANAGER_CLASS), "the hidden job-manager window never appeared"
    assert wine.data_folder.is_dir()
    assert (wine.data_folder / ".torrent").exists(), "the data folder's lock file is missing"
    code, out = wine.reg_query(r"HKCU\Software\CorvaneWorks\Corvane\Options", "AddFirewallException")
    assert code == 0 and "0x1" in out, out
    # The text log's debug copy starts empty with the job manager.
    assert (wine.prefix / "drive_c" / "Crvapp.log").exists()

    # The session listens on the port it was given (any free one here) and keeps it.
    code, out = wine.reg_query(r"HKCU\Software\CorvaneWorks\Corvane\Options", "ListeningPort")
    assert code == 0 and "0x0\n" not in out.replace("\r", "") and "ListeningPort" in out, out
    code, out = wine.reg_query(r"HKCU\Software\CorvaneWorks\Corvane\Options", "EnableDHT")
    assert "0x0" in out, "a feature the user turned off must stay off"

    assert wine.ping() > 0
    assert first.poll() is None
    assert wine.quit_client()[0] == 0
    assert first.wait(timeout=60) == 0
    # The lock file goes with the process that held it.
    assert not (wine.data_folder / ".torrent").exists()


def test_internal_messages_from_another_process_are_ignored(wine):
    wine.stay_running()
    first = wine.start()
    assert wine.wait_window(JOB_MANAGER_CLASS)
    # The quit, a removal with its data, a pointer for "add this file" and a
    # ticket of the private channel, all from the probe's process.
    for verb, message, wparam, lparam in [("post", WM_JM_QUIT, 0, 0), ("post", WM_USER + 114, 1, 1),
                                          ("send", WM_USER + 113, 0x1234, 0), ("send", WM_USER + 126, 0x1234, 0),
                                          ("send", WM_USER + 128, 1, 0), ("post", WM_USER + 128, 2, 0)]:
        wine.probe_run(verb, JOB_MANAGER_CLASS, str(message), str(wparam), str(lparam))
    time.sleep(1)
    assert first.poll() is None, "a forged quit must not end the client"
    assert wine.ping() > 0
    wine.quit_client()
    assert first.wait(timeout=60) == 0


def test_second_start_hands_off_and_exits(wine):
    wine.stay_running()
    first = wine.start()
    assert wine.wait_window(JOB_MANAGER_CLASS)
    started = time.monotonic()
    assert wine.run(timeout=60) == 0
    assert wine.run("--autorun", timeout=60) == 0
    assert time.monotonic() - started < 30
    assert first.poll() is None, "the first instance must keep running"
    wine.quit_client()
    assert first.wait(timeout=60) == 0


def test_bad_command_line_is_reported(wine):
    process = wine.start("a.torrent", "b.torrent")
    text = wine.message_box()
    assert text is not None, "no message box appeared"
    assert "Incorrect command line argument!" in text
    assert process.wait(timeout=60) == 255  # -1 on the Windows side


def test_firewall_option_ends_the_run(wine):
    # Every user is an administrator under Wine: no message, exit -1, no instance claimed.
    assert wine.run("--firewall=true", timeout=60) == 255
    wine.stay_running()
    first = wine.start()
    assert wine.wait_window(JOB_MANAGER_CLASS)
    wine.quit_client()
    assert first.wait(timeout=60) == 0


def test_unknown_options_are_ignored(wine):
    first = wine.start("-x", "/help", "--no-such-option")
    assert wine.wait_window(JOB_MANAGER_CLASS)
    wine.quit_client()
    assert first.wait(timeout=60) == 0


def test_session_state_is_saved_every_ten_seconds(wine):
    wine.stay_running()
    first = wine.start()
    assert wine.wait_window(JOB_MANAGER_CLASS)
    state = wine.data_folder / "session.state"
    assert wait_until(state.exists, timeout=30), "no session.state after the 10-second timer"
    assert state.read_bytes() == b"d19:download_rate_limiti-1e6:pausedi0e17:upload_rate_limiti-1ee"
    wine.quit_client()
    assert first.wait(timeout=60) == 0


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
    from test_place_torrent import make_torrent, stored_torrents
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


def test_tray_icon_menu_and_double_click(wine):
    """The tray icon as a user clicks it: the right button's menu opens the
    main window from its first item, a double click closes it again."""
    wm_app, wm_lbuttondblclk, wm_rbuttonup = 0x8000, 0x203, 0x205
    vk_escape, vk_down, vk_return = 0x1B, 0x28, 0x0D
    wine.stay_running(quiet=True)
    first = wine.start()
    assert wine.wait_window(JOB_MANAGER_CLASS)

    def tray(notification):
        assert wine.probe_run("post", JOB_MANAGER_CLASS, str(wm_app), "1", str(notification))[0] == 0

    def main_window_shown(timeout_ms=0):
        return wine.probe_run("wait-caption", MAIN_CAPTION, str(timeout_ms), timeout=60)[0] == 0

    def menu_open():
        return wine.probe_run("wait-window", "#32768", "0")[0] == 0

    # The icon comes after the first scan: until then its notifications are not ours.
    def menu_comes():
        tray(wm_rbuttonup)
        return wait_until(menu_open, timeout=3)
    assert wait_until(menu_comes, timeout=30), "no tray menu"
    assert wine.probe_run("menu-key", str(vk_escape))[0] == 0
    assert wait_until(lambda: not menu_open(), timeout=10)
    assert not main_window_shown()

    tray(wm_rbuttonup)
    for key in (vk_down, vk_return):
        assert wine.probe_run("menu-key", str(key))[0] == 0
    assert main_window_shown(30000), "the menu's first item opens the main window"
    tray(wm_lbuttondblclk)
    assert wait_until(lambda: not main_window_shown(), timeout=30), "a double click closes it"
    tray(wm_lbuttondblclk)
    assert main_window_shown(30000), "and the next opens it again"
    assert first.poll() is None
    wine.quit_client()
    assert first.wait(timeout=60) == 0

