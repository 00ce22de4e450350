"""A .torrent given on the command line reaches the data folder, or a clear message."""
import re
import subprocess

from test_startup import JOB_MANAGER_CLASS

HASH_NAME = re.compile(r"^[0-9A-F]{40}\.torrent$")


def make_torrent(folder, name="payload.bin", size=100000):
    data = folder / name
    data.write_bytes(bytes((i * 7) % 251 for i in range(size)))
    torrent = folder / (name + ".torrent")
    subprocess.run(["mktorrent", "-a", "http://127.0.0.1:6969/announce", "-l", "16", "-o", str(torrent), str(data)],
                   check=True, capture_output=True)
    return torrent


def stored_torrents(wine):
    return sorted(p.name for p in wine.data_folder.glob("*.torrent") if HASH_NAME.match(p.name))


def test_torrent_is_copied_under_its_hash_and_a_second_time_is_no_error(wine, tmp_path):
    torrent = make_torrent(wine.prefix / "drive_c")
    kept = wine.stay_running() + ".torrent"
    first = wine.start()
    assert wine.wait_window(JOB_MANAGER_CLASS)
    assert wine.run("C:\\" + torrent.name) == 0
    stored = [name for name in stored_torrents(wine) if name != kept]
    assert len(stored) == 1, stored
    assert (wine.data_folder / stored[0]).read_bytes() == torrent.read_bytes()
    # Already stored: the first instance is told by copy-data, nothing is copied again.
    assert wine.run("C:\\" + torrent.name) == 0
    assert [name for name in stored_torrents(wine) if name != kept] == stored
    wine.quit_client()
    assert first.wait(timeout=60) == 0


def test_bad_torrent_paths_give_their_message_and_exit_code(wine):
    (wine.prefix / "drive_c" / "notes.torrent").write_text("just some text\n")
    (wine.prefix / "drive_c" / "windows" / "relative.torrent").write_text("")
    cases = [
        ("relative.torrent", 'Unable to open file.\n"relative.torrent"'),
        ("C:\\missing.torrent", 'Unable to open file.\n"C:\\missing.torrent"'),
        ("C:\\notes.torrent", "invalid torrent file\nC:\\notes.torrent"),
    ]
    for argument, expected in cases:
        process = wine.start(argument)
        text = wine.message_box()
        assert text is not None, argument
        assert expected in text, (argument, text)
        assert process.wait(timeout=60) == 255, argument
    assert stored_torrents(wine) == []
