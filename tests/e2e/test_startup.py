"""Start-up, single instance and the command line, as a user meets them."""
import subprocess
import time

import pytest

from conftest import JOB_MANAGER_CLASS, WM_USER, wait_until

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


@pytest.mark.parametrize("action", ["ping", "quit"])
def test_the_harness_reaches_a_client_busy_past_the_hung_limit(wine, action):
    """Wine drops, unqueued, a message sent with SMTO_ABORTIFHUNG to a thread
    that has read none of its queue for 5 s, as a client's may not at start
    under load. The probe's sends wait for it instead."""
    said = wine.prefix / "drive_c" / "busy.txt"
    with said.open("wb") as out:
        busy = subprocess.Popen(["wine", wine.probe, "busy", JOB_MANAGER_CLASS, "20"], env=wine.env, stdout=out,
                                stderr=subprocess.DEVNULL)
    wine.processes.append(busy)
    assert wait_until(lambda: b"ready" in said.read_bytes(), timeout=60), said.read_bytes()
    time.sleep(6)  # past the limit, the window's thread still busy
    if action == "ping":
        assert wine.ping() > 0, "a ping unanswered"
    else:
        wine.quit_client()
        assert busy.wait(timeout=60) == 0


def test_internal_messages_from_another_process_are_ignored(wine):
    wine.stay_running()
    first = wine.start()
    assert wine.wait_window(JOB_MANAGER_CLASS)
    # The quit, a removal with its data, a pointer for "add this file" and a
    # ticket of the private channel, all from the probe's process.
    for verb, message, wparam, lparam in [("post", WM_JM_QUIT, 0, 0), ("post", WM_USER + 114, 1, 1),
                                          ("send", WM_USER + 113, 0x1234, 0), ("send", WM_USER + 126, 0x1234, 0),
                                          ("send", WM_USER + 128, 1, 0), ("post", WM_USER + 128, 2, 0)]:
        # Each reaches the client: a message never taken would prove nothing.
        assert wine.probe_run(verb, JOB_MANAGER_CLASS, str(message), str(wparam), str(lparam))[0] == 0, verb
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
    # A torrent keeps it running until the quit: without one it would end by itself.
    wine.stay_running(quiet=True)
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
