"""A row's commands in CRV.exe under Wine: a peer typed into the add-peer
dialog is connected (a real aria2c seeder on 127.0.0.1 that no tracker
announces) and the download completes; "View log" opens the torrent's
report window, which follows the download; the status bar's port part has
its menu; "Show Log" opens the log viewer, which follows the log file."""
import os
import socket
import subprocess
import tempfile
import time

from conftest import screenshot, JOB_MANAGER_CLASS, MAIN_CAPTION, wait_until
from peers import Aria2

ID_ROW_ADD_PEER = 32847
ID_ROW_VIEW_LOG = 1111
ID_TOOLS_SHOW_LOG = 32873
STATUS_BAR = 0xE801



def listening(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


def status_bar_menu(wine, from_right, shot=None):
    """Right-clicks the status bar; True when a popup menu came."""
    env = dict(wine.env, CRV_PROBE_PAUSE_MS="4000" if shot else "0")
    with tempfile.TemporaryFile() as out:
        probe = subprocess.Popen(["wine", wine.probe, "rclick-menu", MAIN_CAPTION, str(STATUS_BAR), str(from_right)],
                                 env=env, stdout=out, stderr=subprocess.DEVNULL)
        if shot:
            time.sleep(2.5)
            screenshot(shot)
        probe.wait(timeout=60)
        out.seek(0)
        return out.read().decode("utf-8", "replace").strip() == "menu"


def test_a_peer_added_by_hand_completes_the_download(wine, swarm):
    subprocess.run(["wine", "reg", "add", r"HKCU\Software\CorvaneWorks\Corvane\Options", "/v", "StoreLog",
                    "/t", "REG_DWORD", "/d", "1", "/f"], env=wine.env, capture_output=True, timeout=60)
    # Off the tracker's whitelist: the tracker names no peer to anyone.
    torrent = swarm.make_torrent(size=600000, allow=False)
    seeder = Aria2(torrent, torrent.source_dir, ["--check-integrity=true", "--seed-ratio=0.0"],
                   swarm.folder / "hand-seeder.log")
    swarm.processes.append(seeder)
    assert wait_until(lambda: listening(seeder.port), timeout=60), "the seeder does not listen"

    crv = swarm.crv_leech(wine, torrent)
    assert wine.wait_window(JOB_MANAGER_CLASS)
    assert wine.open_main_window()
    assert wait_until(lambda: wine.probe_run(
        "row-command", MAIN_CAPTION, str(ID_ROW_VIEW_LOG))[0] == 0, timeout=60), "no row menu"
    report = "Log : payload.bin"
    assert wine.probe_run("wait-caption", report, "30000")[0] == 0, "no report window"
    assert not crv.wait_done(timeout=10), "nothing to download from before the peer is added"

    # "Show Log" (StoreLog is on): the viewer follows the text log as it grows.
    assert wine.probe_run("click", MAIN_CAPTION, str(ID_TOOLS_SHOW_LOG))[0] == 0
    assert wine.probe_run("wait-caption", "log_viewer", "30000")[0] == 0, "no log viewer"
    shown = lambda: wine.probe_run("get-text", "log_viewer", "1002")[1]
    assert wait_until(lambda: "[" in shown(), timeout=30), "the viewer shows no line"
    before_download = len(shown())

    assert wine.probe_run("row-command", MAIN_CAPTION, str(ID_ROW_ADD_PEER))[0] == 0
    assert wine.probe_run("dialog", "Add peer", "30000")[0] == 0, "no add-peer dialog"
    screenshot("add-peer-dialog")
    assert wine.probe_run("dialog-ip", "Add peer", "1100", "127.0.0.1")[0] == 0
    assert wine.probe_run("dialog-set", "Add peer", "1106", str(seeder.port))[0] == 0
    screenshot("add-peer-dialog-filled")
    assert wine.probe_run("dialog-click", "Add peer", "1", "10000")[0] == 0
    assert crv.wait_done(timeout=180), "the added peer did not give the whole torrent"
    screenshot("report-window-after-download")
    assert wait_until(lambda: len(shown()) > before_download, timeout=30), "the viewer did not follow the log"
    screenshot("log-viewer")

    # The report window followed the download as it went (the torrent's
    # first state changes may come before its job exists).
    code, text = wine.probe_run("get-text", report, "1112")
    assert code == 0
    assert " finished downloading" in text, text[-2000:]

    # The port part of the status bar has the port test; the rates part nothing.
    assert status_bar_menu(wine, 150, shot="status-bar-menu")
    assert not status_bar_menu(wine, 300)

    assert wine.quit_client()[0] == 0
    assert crv.process.wait(timeout=60) == 0
