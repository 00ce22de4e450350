"""A copy of CRV.exe with torrents appended stores them at every start."""
import configparser
import pathlib
import struct
import sys
import zlib

from test_place_torrent import make_torrent, stored_torrents
from test_startup import JOB_MANAGER_CLASS

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tools"))
import make_payload  # noqa: E402


def write_downloader(wine, chain, name="Downloader.exe"):
    folder = wine.prefix / "drive_c" / "dl"
    folder.mkdir(exist_ok=True)
    exe = folder / name
    exe.write_bytes(pathlib.Path(wine.crv).read_bytes() + chain)
    return exe, "C:\\dl\\" + name


def run_to_loop_and_quit(wine, windows_path):
    process = wine.start_exe(windows_path)
    assert wine.wait_window(JOB_MANAGER_CLASS), "the downloader never reached its message loop"
    wine.quit_client()
    assert process.wait(timeout=60) == 0


def test_chain_stores_torrent_files_links_and_language(wine):
    torrent = make_torrent(wine.prefix / "drive_c")
    chain = (make_payload.record(0x0100, "t.torrent", torrent.read_bytes())
             + make_payload.record(0x0400, "banner.html", b"<html>before</html>")
             + make_payload.record(0x8001 | 0x0010, "after.html", b"<html>after</html>" * 50)
             + make_payload.record(0x0020 | 0x0100, "xx", b"Code=xx\r\n")       # language wins over torrent
             + make_payload.record(0x0000, "..\\evil.txt", b"escape")          # refused names
             + make_payload.record(0x0000, "CON.html", b"device")
             + make_payload.record(0x0800, "skipped.html", b"skip"))
    exe, windows_path = write_downloader(wine, chain)
    run_to_loop_and_quit(wine, windows_path)

    stored = stored_torrents(wine)
    assert len(stored) == 1
    hash_text = stored[0][:40]
    folder = wine.data_folder / hash_text
    assert sorted(p.name for p in folder.iterdir()) == sorted(["banner.html", "after.html", hash_text + ".url"])
    assert (folder / "after.html").read_bytes() == b"<html>after</html>" * 50
    shortcut = configparser.ConfigParser()
    link_bytes = (folder / (hash_text + ".url")).read_bytes()
    assert link_bytes[:2] == b"\xff\xfe", "the banner-link file is UTF-16 with its byte-order mark"
    shortcut.read(folder / (hash_text + ".url"), encoding="utf-16")
    assert shortcut["InternetShortcut"]["URL"].endswith(hash_text + "\\banner.html")
    assert shortcut["InternetShortcut"]["URLPost"].endswith(hash_text + "\\after.html")
    assert (exe.parent / "Language" / "xx.lng").read_bytes() == b"Code=xx\r\n"
    assert not (wine.data_folder / "evil.txt").exists()
    assert not list(wine.prefix.rglob("*.crvtmp"))

    # A second start overwrites nothing.
    (folder / "banner.html").write_bytes(b"changed by the user")
    run_to_loop_and_quit(wine, windows_path)
    assert (folder / "banner.html").read_bytes() == b"changed by the user"


def test_bare_torrent_overlay(wine):
    torrent = make_torrent(wine.prefix / "drive_c")
    _, windows_path = write_downloader(wine, torrent.read_bytes())
    run_to_loop_and_quit(wine, windows_path)
    assert len(stored_torrents(wine)) == 1


def test_a_bad_magic_reports_and_leaves_nothing_partial(wine):
    torrent = make_torrent(wine.prefix / "drive_c")
    good = make_payload.record(0x0100, "t.torrent", torrent.read_bytes())
    _, windows_path = write_downloader(wine, good + make_payload.record(0, "a.html", b"x", magic=b"XXXX"), "Bad.exe")
    process = wine.start_exe(windows_path)
    text = wine.message_box()
    assert text is not None and "It seems that file has been damaged" in text, text
    assert process.wait(timeout=60) == 255
    assert len(stored_torrents(wine)) == 1  # the record before the damage stays stored
    assert not list(wine.prefix.rglob("*.crvtmp"))


def test_cut_records_and_streams_keep_what_came_before(wine):
    """A truncated last record is ignored; a cut zlib stream stores what was
    inflated; neither stops the start."""
    text = b"Code=de\r\n" + b"".join(b"%d=line %d\r\n" % (i, i) for i in range(3000))
    packed = zlib.compress(text, 9)
    # A whole record whose zlib stream is cut (record() would compress it whole).
    cut_stream = packed[:len(packed) // 2]
    torrent = make_torrent(wine.prefix / "drive_c")
    chain = (make_payload.record(0x0100, "t.torrent", torrent.read_bytes())
             + b"CRVP" + struct.pack("<IH", len(cut_stream), 0x8001 | 0x0020) + "de".encode("utf-16-le").ljust(64, b"\0")
             + cut_stream
             + make_payload.record(0x0020, "fr", b"Code=fr\r\n")
             + make_payload.record(0, "a.html", b"0123456789")[:-3])
    _, windows_path = write_downloader(wine, chain, "Cut.exe")
    run_to_loop_and_quit(wine, windows_path)
    language = wine.prefix / "drive_c" / "dl" / "Language"
    cut = (language / "de.lng").read_bytes()
    assert 0 < len(cut) < len(text) and text.startswith(cut)
    assert (language / "fr.lng").read_bytes() == b"Code=fr\r\n"
    assert len(stored_torrents(wine)) == 1
    assert not list(wine.prefix.rglob("*.crvtmp"))


def test_sfx_reads_the_payload_of_another_file(wine):
    torrent = make_torrent(wine.prefix / "drive_c")
    write_downloader(wine, make_payload.record(0x0100, "t.torrent", torrent.read_bytes()), "Other.exe")
    first = wine.start("--sfx", "C:\\dl\\Other.exe")
    assert wine.wait_window(JOB_MANAGER_CLASS)
    assert len(stored_torrents(wine)) == 1
    wine.quit_client()
    assert first.wait(timeout=60) == 0
    # A source that cannot be opened: message 154 with the path, exit -1.
    process = wine.start("--sfx=C:\\dl\\missing.exe")
    text = wine.message_box()
    assert text is not None and "Unable to open file for reading." in text and "C:\\dl\\missing.exe" in text, text
    assert "0x80070002" in text, text
    assert process.wait(timeout=60) == 255
