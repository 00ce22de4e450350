"""Torrents made by the program's creation code (crvcreate.exe, the code the
create-torrent dialog runs), read by a bencode reader of the test suite and
Python's hashlib, loaded by aria2c, and seeded by CRV.exe."""
import hashlib
import os
import pathlib
import re
import subprocess
import tempfile
import time

import pytest

from conftest import screenshot

from peers import Torrent, bdecode, info_hash, tree_bytes

TRACKERS = ["http://127.0.0.1:6969/announce", "https://127.0.0.1/tr\u00e4cker"]
COMMENT = "Gr\u00fc\u00dfe \u0436 comment"


@pytest.fixture
def create_exe(request):
    path = request.config.getoption("--create")
    if not path:
        pytest.skip("no --create given")
    return path


def windows(wine, path):
    return "C:\\" + str(pathlib.PureWindowsPath(pathlib.Path(path).relative_to(wine.prefix / "drive_c")))


def run_create(wine, create_exe, source, out, *args):
    with tempfile.TemporaryFile() as log:
        result = subprocess.run(["wine", create_exe, "--source", windows(wine, source), "--out", windows(wine, out),
                                 *args], env=wine.env, stdout=log, stderr=subprocess.STDOUT, timeout=300)
        log.seek(0)
        text = log.read().decode("utf-8", "replace")
    assert result.returncode == 0, text
    return text


def make_content(root, multi, empty=False):
    """Files whose sizes end inside pieces and a subfolder (an empty file too
    when asked); or one file."""
    if not multi:
        root.parent.mkdir(parents=True, exist_ok=True)
        root.write_bytes(os.urandom(100000))
        return
    files = {"a.bin": 40000, "sub/b.bin": 1, "sub/deeper/c.bin": 70001, "\u00fcml\u00e4ut.txt": 5000}
    if empty:
        files["empty.txt"] = 0
    for relative, size in files.items():
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(os.urandom(size))


def check_torrent(data, content, piece_length, private):
    """Everything a v1 client reads, decoded and recomputed independently of libtorrent."""
    meta, end = bdecode(data)
    assert end == len(data)
    info = meta[b"info"]
    assert set(info) <= {b"name", b"piece length", b"pieces", b"length", b"files", b"private"}, sorted(info)
    assert info[b"name"] == content.name.encode("utf-8")
    assert info[b"piece length"] == piece_length
    if content.is_file():
        assert b"files" not in info
        entries = [(content.name, info[b"length"])]
        on_disk = {content.name: content.read_bytes()}
    else:
        assert b"length" not in info
        entries = [("/".join(p.decode("utf-8") for p in f[b"path"]), f[b"length"]) for f in info[b"files"]]
        assert all(set(f) == {b"path", b"length"} for f in info[b"files"]), "no pad files, no attributes"
        on_disk = {k.replace(os.sep, "/"): v for k, v in tree_bytes(content).items()}
    assert sorted(name for name, _ in entries) == sorted(on_disk)
    assert all(length == len(on_disk[name]) for name, length in entries)
    joined = b"".join(on_disk[name] for name, _ in entries)
    pieces = info[b"pieces"]
    count = (len(joined) + piece_length - 1) // piece_length
    assert len(pieces) == 20 * count
    for i in range(count):
        assert hashlib.sha1(joined[i * piece_length:(i + 1) * piece_length]).digest() == pieces[20 * i:20 * i + 20], i
    assert info.get(b"private", 0) == (1 if private else 0)
    assert meta[b"announce"] == TRACKERS[0].encode("utf-8")
    assert meta[b"announce-list"] == [[t.encode("utf-8") for t in TRACKERS]], "one tier, in order"
    assert meta[b"comment"] == COMMENT.encode("utf-8")
    assert re.fullmatch(rb"Corvane/2\.0\.120 libtorrent/2\.0\.8", meta[b"created by"]), meta[b"created by"]
    assert b"piece layers" not in meta


@pytest.mark.parametrize("multi", [False, True], ids=["single-file", "multi-file"])
def test_created_torrent_read_independently_and_loaded_by_aria2c(wine, create_exe, multi):
    content = wine.prefix / "drive_c" / "create" / ("album" if multi else "payload.bin")
    make_content(content, multi, empty=True)
    out = wine.prefix / "drive_c" / "create" / "made.torrent"
    args = ["--piece", "16384", "--comment", COMMENT, "--private", "--creator", "Corvane/2.0.120 libtorrent/2.0.8"]
    for tracker in TRACKERS:
        args += ["--tracker", tracker]
    # A trailing separator must still name the torrent after the folder.
    source = pathlib.Path(str(content) + ("/" if multi else ""))
    printed = run_create(wine, create_exe, source, out, *args)
    data = out.read_bytes()
    check_torrent(data, content, 16384, private=True)
    assert "infohash %s" % info_hash(data).hex() in printed
    shown = subprocess.run(["aria2c", "--show-files=true", str(out)], capture_output=True, text=True, timeout=60)
    assert shown.returncode == 0, shown.stdout + shown.stderr
    assert info_hash(data).hex() in shown.stdout.lower()


def test_single_file_has_the_info_hash_of_mktorrent(wine, create_exe):
    content = wine.prefix / "drive_c" / "create" / "payload.bin"
    make_content(content, multi=False)
    ours = content.parent / "ours.torrent"
    theirs = content.parent / "theirs.torrent"
    run_create(wine, create_exe, content, ours, "--piece", "32768", "--tracker", TRACKERS[0])
    subprocess.run(["mktorrent", "-a", TRACKERS[0], "-l", "15", "-o", str(theirs), str(content)], check=True,
                   capture_output=True, timeout=60)
    assert info_hash(ours.read_bytes()) == info_hash(theirs.read_bytes())


def test_crv_seeds_a_created_multi_file_torrent_from_its_content_folder(wine, second_wine, swarm, create_exe):
    """The road of start seeding: the state written first with the content
    folder as save path, then the .torrent placed; nothing is downloaded again.
    Other clients download it from CRV.exe as the only seed: aria2c, then a
    second CRV.exe."""
    from peers import crv_state
    content = wine.prefix / "drive_c" / "seedsrc" / "album"
    make_content(content, multi=True)
    out = wine.prefix / "drive_c" / "seedsrc" / "album.torrent"
    run_create(wine, create_exe, content, out, "--tracker", swarm.tracker.announce)
    torrent = Torrent(out, content)
    swarm.tracker.allow(torrent)
    wine.data_folder.mkdir(parents=True, exist_ok=True)
    (wine.data_folder / (torrent.hash_text + ".state")).write_bytes(crv_state(windows(wine, content.parent)))
    before = tree_bytes(content)
    wine.start(windows(wine, out))
    # The tracker lists it complete only after its check found every piece.
    assert wait_scraped(swarm, torrent), "CRV.exe did not announce itself as a seed"
    assert tree_bytes(content) == before, "the seeder's content is unchanged"
    aria2 = swarm.aria2_leech(torrent)
    assert aria2.wait_done(120) and aria2.same_bytes(), "aria2c did not download from CRV.exe; see " + aria2.log.name
    aria2.stop()
    second = swarm.crv_leech(second_wine, torrent)
    assert second.wait_done(120), "the second CRV.exe did not download from the first"
    assert tree_bytes(content) == before


def wait_scraped(swarm, torrent, timeout=120):
    from peers import wait_for
    return wait_for(lambda: (swarm.tracker.scrape(torrent) or {}).get("complete", 0) >= 1, timeout, step=0.5)


def probe(wine, *args, timeout=60):
    code, out = wine.probe_run(*args, timeout=timeout)
    return code == 0, out



def test_the_clients_dialog_creates_a_torrent_and_seeds_it(wine, swarm, create_exe):
    """The whole road through CRV.exe's windows: the main window's menu
    command, the dialog, the progress, the save dialog, start seeding."""
    from conftest import JOB_MANAGER_CLASS, MAIN_CAPTION, wait_until
    wine.stay_running()
    content = wine.prefix / "drive_c" / "gui" / "album"
    make_content(content, multi=True)
    # The same content with the same settings gives the same info-hash: the
    # tracker's whitelist gets it before the dialog makes the torrent.
    expected = wine.prefix / "drive_c" / "gui" / "expected.torrent"
    run_create(wine, create_exe, content, expected, "--tracker", swarm.tracker.announce)
    swarm.tracker.allow(Torrent(expected, content))
    before = tree_bytes(content)

    wine.start()
    assert wine.wait_window(JOB_MANAGER_CLASS)
    # The downloader's kept torrent is complete: it offers to install first.
    offer = wine.message_box(timeout_ms=30000, button=7)
    assert offer and "install" in offer, offer
    main = MAIN_CAPTION
    assert wine.open_main_window(30000)
    assert probe(wine, "click", main, "32845")[0]             # File, "Create a new torrent..."
    dialog = "Create a new torrent"
    assert probe(wine, "wait-caption", dialog, "30000")[0]
    assert probe(wine, "set-text", dialog, "1068", windows(wine, content))[0]
    assert probe(wine, "set-text", dialog, "1092", swarm.tracker.announce)[0]
    assert probe(wine, "check", dialog, "1098", "1")[0]
    screenshot("client-create-dialog")
    assert probe(wine, "click", dialog, "1")[0]
    assert probe(wine, "wait-caption", "Save As", "60000")[0], "no save dialog"
    made = wine.prefix / "drive_c" / "gui" / "made.torrent"
    named = [probe(wine, "set-text", "Save As", str(i), windows(wine, made))[0] for i in (0x47C, 0x480)]
    assert any(named), "no file name box in the save dialog"
    assert probe(wine, "click", "Save As", "1")[0]
    assert wait_until(made.exists, timeout=60)
    torrent = Torrent(made, content)
    assert torrent.info_hash == info_hash(expected.read_bytes())
    assert wait_until(lambda: (wine.data_folder / (torrent.hash_text + ".state")).exists(), timeout=30)
    assert wait_scraped(swarm, torrent), "CRV.exe does not seed the created torrent"
    time.sleep(3)  # the list's next refresh shows the new row
    screenshot("client-seeding-row")
    state = bdecode((wine.data_folder / (torrent.hash_text + ".state")).read_bytes())[0]
    assert state[b"save_path"] == windows(wine, content.parent).encode("utf-8")
    assert state[b"completion"] == 1
    assert tree_bytes(content) == before, "nothing was downloaded again"
