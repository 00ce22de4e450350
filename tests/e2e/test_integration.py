"""Integration with Windows as an installed client meets it: the start-up
question about .torrent files, the keys it writes, and a .torrent opened
through the shell reaching the running client."""
import re
import shutil
import subprocess

from conftest import JOB_MANAGER_CLASS, wait_until
from test_place_torrent import make_torrent

IDYES = 6
SETTINGS_KEY = r"HKCU\Software\CorvaneWorks\Corvane"
HASH_NAME = re.compile(r"^[0-9A-F]{40}\.torrent$")


def install_client(wine):
    """CRV.exe in a folder with a blank in its name, registered as the installed copy."""
    folder = wine.prefix / "drive_c" / "Program Files" / "Corvane"
    folder.mkdir(parents=True, exist_ok=True)
    shutil.copy(wine.crv, folder / "CRV.exe")
    for value, data in ((None, "C:\\Program Files\\Corvane\\"), ("Version", "2.0.120")):
        args = ["wine", "reg", "add", SETTINGS_KEY, "/f", "/t", "REG_SZ", "/d", data]
        args += ["/v", value] if value else ["/ve"]
        subprocess.run(args, env=wine.env, check=True, timeout=60, capture_output=True)
    wine.crv = "C:\\Program Files\\Corvane\\CRV.exe"


def stored_torrents(wine):
    return sorted(p.name for p in wine.prefix.glob("drive_c/users/*/AppData/Roaming/Corvane/Torrents/*.torrent")
                  if HASH_NAME.match(p.name))


def test_installed_client_takes_the_association_and_opens_torrents_through_it(wine):
    install_client(wine)
    first = wine.start()
    text = wine.message_box(button=IDYES)
    assert text is not None, "no association question"
    assert "default application for opening .torrent files" in text
    assert wine.wait_window(JOB_MANAGER_CLASS)

    code, out_command = wine.reg_query(r"HKCU\Software\Classes\Corvane.torrent\Shell\Open\Command")
    assert code == 0
    assert '"C:\\Program Files\\Corvane\\CRV.exe" "%1"' in out_command, out_command
    code, out = wine.reg_query(r"HKCU\Software\Classes\.torrent")
    assert code == 0 and "Corvane.torrent" in out, out
    code, out = wine.reg_query(r"HKCU\Software\CorvaneWorks\Corvane\Options", "CheckAssociation")
    assert code == 0 and "0x1" in out, out

    # A .torrent opened the way the shell does, by the association's command
    # with %1 filled in: a second CRV.exe hands it to the first.
    torrent = make_torrent(wine.prefix / "drive_c")
    command = re.search(r"REG_SZ\s+(.*)$", out_command, re.M).group(1).strip()
    exe, argument = re.fullmatch(r'"([^"]+)" "(%1)"', command).groups()
    second = wine.start_exe(exe, argument.replace("%1", "C:\\" + torrent.name))
    assert second.wait(timeout=120) == 0
    assert wait_until(lambda: len(stored_torrents(wine)) == 1, timeout=60), stored_torrents(wine)
    stored = wine.prefix.glob("drive_c/users/*/AppData/Roaming/Corvane/Torrents/" + stored_torrents(wine)[0])
    assert next(stored).read_bytes() == torrent.read_bytes()

    wine.quit_client()
    assert first.wait(timeout=60) == 0
    # Ours now: the next start asks nothing.
    second = wine.start()
    assert wine.wait_window(JOB_MANAGER_CLASS)
    assert wine.message_box(timeout_ms=5000) is None
    wine.quit_client()
    assert second.wait(timeout=60) == 0
