"""The update check at start-up and the download of translations, against
the update server of tests/core/update_server.py on 127.0.0.1."""
import os
import pathlib
import shutil
import subprocess
import sys
import time

from conftest import screenshot, wait_until, JOB_MANAGER_CLASS, MAIN_CAPTION

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "core"))
import update_server  # noqa: E402

IDYES = 6
IDNO = 7
IDC_MSGBOX_CHECK = 1066
VK_SPACE = 0x20
VK_DOWN = 0x28
VK_RIGHT = 0x27
VK_RETURN = 0x0D
WM_APP = 0x8000
WM_RBUTTONUP = 0x205
SETTINGS = r"HKEY_CURRENT_USER\Software\CorvaneWorks\Corvane"



def install_client(wine, server, version="2.0.120"):
    """A registered installed client of version whose server is the test's."""
    (wine.prefix / "drive_c" / "crv").mkdir(exist_ok=True)
    wine.set_registry(SETTINGS, {None: "C:\\crv", "Version": version, "PackageServer": server.url})
    # Not asked about the .torrent association at start-up: that question is another test's.
    wine.set_registry(SETTINGS + "\\Options", {"CheckAssociation": 0})


def test_startup_offers_a_newer_version_and_refuses_an_unsigned_installer(wine):
    server = update_server.UpdateServer("newer")
    try:
        install_client(wine, server)
        process = wine.start()
        code, caption = wine.probe_run("dialog", "Corvane", "60000")
        assert code == 0, "no new-version question"
        screenshot("update-question")
        text = wine.message_box(button=IDYES)
        assert text is not None and "New version of Corvane is available" in text, text
        assert "Currently installed version is: 2.0.120" in text and "New version is available: 2.0.121" in text
        # The installer is not signed: refused, deleted, and the program goes on.
        # The progress dialog has the product caption too: past it to the box.
        refused = None
        for _ in range(20):
            refused = wine.message_box(timeout_ms=60000)
            if refused is None or "Downloading Corvane components" not in refused:
                break
            time.sleep(0.5)
        assert refused is not None and "Unable to start installation of Corvane." in refused, refused
        assert "CRV.$$$\\CRVSetup.exe" in refused, refused
        assert not (wine.temp / "CRV.$$$" / "CRVSetup.exe").exists()
        assert wine.wait_window(JOB_MANAGER_CLASS), "the program must go on after a refused installer"
        assert any(r.startswith("/bin/version.php?version=2.0.120&os=nt&") for r in server.requests), server.requests
        assert any(r.startswith("/bin/update.php?version=2.0.121&os=nt&") for r in server.requests), server.requests
        wine.quit_client()
        assert process.wait(timeout=60) == 0
    finally:
        server.stop()


def test_startup_without_a_newer_version_asks_nothing(wine):
    server = update_server.UpdateServer()
    try:
        install_client(wine, server)
        for reply in ("equal", "older", "lineend", "empty", "huge", "error"):
            server.httpd.version_reply = reply
            before = len(server.requests)
            process = wine.start()
            assert wine.wait_window(JOB_MANAGER_CLASS), reply
            assert len(server.requests) > before, reply  # it did ask
            assert wine.message_box(timeout_ms=2000) is None, reply
            wine.quit_client()
            assert process.wait(timeout=60) == 0, reply
        # A server that cannot be reached: no question either.
        wine.set_registry(SETTINGS, {"PackageServer": "http://127.0.0.1:1"})
        process = wine.start()
        assert wine.wait_window(JOB_MANAGER_CLASS)
        assert wine.message_box(timeout_ms=2000) is None
        wine.quit_client()
        assert process.wait(timeout=60) == 0
    finally:
        server.stop()


def version_requests(server):
    return [r for r in server.requests if r.startswith("/bin/version.php")]


def test_startup_check_follows_its_options_and_the_registered_version(wine):
    server = update_server.UpdateServer("newer")
    try:
        # The registered client is older than the running program: its version is the one asked about.
        install_client(wine, server, version="2.0.119")

        # Turned off: the server is not even asked.
        wine.set_registry(SETTINGS + "\\Options", {"CheckForUpdate": 0})
        process = wine.start()
        assert wine.wait_window(JOB_MANAGER_CLASS)
        assert wine.message_box(timeout_ms=2000) is None
        assert version_requests(server) == []
        wine.quit_client()
        assert process.wait(timeout=60) == 0

        # On, with betas: the question comes; the box is unticked and No pressed.
        wine.set_registry(SETTINGS + "\\Options", {"CheckForUpdate": 1, "UpdateToBeta": 1})
        process = wine.start()
        assert wine.probe_run("dialog", "Corvane", "60000")[0] == 0, "no new-version question"
        requests = version_requests(server)
        assert len(requests) == 1 and requests[0].startswith("/bin/version.php?version=2.0.119&betas=on&os=nt&"), \
            requests
        assert wine.probe_run("box-check", "Corvane", str(IDC_MSGBOX_CHECK), "0", "10000")[0] == 0
        text = wine.message_box(button=IDNO)
        assert text is not None and "Currently installed version is: 2.0.119" in text, text
        assert wine.wait_window(JOB_MANAGER_CLASS), "the program goes on after No"

        def stored():
            code, out = wine.reg_query(SETTINGS + r"\Options", "CheckForUpdate")
            return code == 0 and "0x0" in out.split("CheckForUpdate", 1)[-1]
        assert wait_until(stored, timeout=30), wine.reg_query(SETTINGS + r"\Options", "CheckForUpdate")
        assert not any(r.startswith("/bin/update.php") for r in server.requests), server.requests
        wine.quit_client()
        assert process.wait(timeout=60) == 0

        # The stored answer holds at the next start.
        process = wine.start()
        assert wine.wait_window(JOB_MANAGER_CLASS)
        assert wine.message_box(timeout_ms=2000) is None
        assert len(version_requests(server)) == 1
        wine.quit_client()
        assert process.wait(timeout=60) == 0
    finally:
        server.stop()


def test_downloaded_translation_is_installed_and_selectable(wine):
    rus = update_server.language_file("rus", "Русский (test)", "343=Закрыть Corvane?\r\n".encode("utf-8"))
    package = (update_server.record(0x0020, "rus.lng", rus)
               + update_server.record(0x0020, "deu", update_server.language_file("deu", "Deutsch"), compress=True)
               + update_server.record(0x0100, "t.torrent", b"d4:infoe")
               + update_server.record(0x0000, "banner.html", b"<html>")
               + update_server.record(0x0020, "..\\evil", b"code=xxx\r\n"))
    server = update_server.UpdateServer(package=package)
    try:
        folder = wine.prefix / "drive_c" / "crv"
        (folder / "Language").mkdir(parents=True)
        shutil.copy(wine.crv, folder / "CRV.exe")
        wine.crv = "C:\\crv\\CRV.exe"
        wine.set_registry(SETTINGS, {"PackageServer": server.url})
        wine.stay_running()
        process = wine.start()
        assert wine.wait_window(JOB_MANAGER_CLASS)
        wine.start().wait(timeout=60)  # a second start shows the main window
        assert wine.probe_run("wait-caption", MAIN_CAPTION, "60000")[0] == 0
        assert wine.probe_run("click", MAIN_CAPTION, "2048")[0] == 0
        code, caption = wine.probe_run("dialog", "Download translations", "60000")
        assert code == 0, "no translations dialog"
        assert wine.probe_run("key", "Download translations", "1084", str(VK_SPACE))[0] == 0  # tick Russian
        screenshot("translations-dialog")
        assert wine.probe_run("dialog-click", "Download translations", "1", "10000")[0] == 0
        language = folder / "Language"
        assert wait_until(lambda: (language / "rus.lng").exists(), timeout=60)
        assert (language / "rus.lng").read_bytes() == rus
        assert sorted(p.name for p in language.iterdir()) == ["rus.lng"]  # deu was not asked for
        assert not list(wine.prefix.rglob("evil*")) and not list(wine.prefix.rglob("banner.html"))
        assert any(r == "/bin/translation.php?version=2.0.120&rus" for r in server.requests), server.requests
        # The tray's language menu offers it at once: open it and choose it.
        assert wine.probe_run("post", JOB_MANAGER_CLASS, str(WM_APP), "1", str(WM_RBUTTONUP))[0] == 0
        for key in (VK_DOWN, VK_DOWN, VK_RIGHT):
            assert wine.probe_run("menu-key", str(key))[0] == 0
        screenshot("language-menu")
        # The submenu opened with its first item, the one language, selected.
        assert wine.probe_run("menu-key", str(VK_RETURN))[0] == 0

        def chosen():
            code, out = wine.reg_query(SETTINGS + r"\View", "Language")
            return code == 0 and "rus" in out
        assert wait_until(chosen, timeout=30), wine.reg_query(SETTINGS + r"\View", "Language")
        wine.quit_client()
        assert process.wait(timeout=60) == 0
    finally:
        server.stop()
