"""Hostile .torrent files given to CRV.exe while it downloads another torrent:
each gets its message, or its files land under safe names inside its save
folder; nothing is written outside it, and the other torrent goes on."""
import hashlib
import os
import pathlib
import subprocess
import tempfile

from conftest import JOB_MANAGER_CLASS, WM_JM_PING
from peers import bencode, crv_state, info_bytes, info_hash, wait_for

PIECE = 16384
SAVE = "C:\\dl\\save"
DEVICE_NAMES = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"} | \
    {"%s%d" % (kind, n) for kind in ("COM", "LPT") for n in range(10)}


class Made:
    """A torrent written here byte by byte, as the tracker's whitelist wants it."""

    def __init__(self, data, v2=False):
        self.data = data
        self.info_hash = raw_info_hash(data, v2)

    @property
    def hash_text(self):
        return self.info_hash.hex().upper()


def raw_info_hash(data, v2):
    if not v2:
        return info_hash(data)
    return hashlib.sha256(info_bytes(data)).digest()[:20]


def v1_torrent(announce, name, files, extra=None):
    """files: (path elements, content) pairs; one piece list over all of them."""
    blob = b"".join(content for _, content in files)
    pieces = b"".join(hashlib.sha1(blob[i:i + PIECE]).digest() for i in range(0, len(blob), PIECE))
    info = {"name": name, "piece length": PIECE, "pieces": pieces,
            "files": [{"length": len(content), "path": path} for path, content in files]}
    return bencode(dict({"announce": announce, "info": info}, **(extra or {})))


def v2_torrent(announce, folder):
    import libtorrent as lt
    source = folder / "v2.bin"
    source.write_bytes(os.urandom(3 * PIECE + 777))
    files = lt.file_storage()
    lt.add_files(files, str(source))
    creator = lt.create_torrent(files, PIECE, lt.create_torrent.v2_only)
    creator.add_tracker(announce)
    lt.set_piece_hashes(creator, str(folder))
    return lt.bencode(creator.generate()), source.read_bytes()


def hostile_names():
    """Path elements that try to leave the folder, name a device, end in dots
    or spaces, are over 255 characters, or make a path over 260; and two
    names that differ only in case."""
    paths = [["..", "..", "escape.bin"], ["C:", "abs.bin"], ["/", "root.bin"], ["CON"], ["aux.txt"],
             ["NUL.tar.gz"], ["com1"], ["Lpt9.log"], ["dots..."], ["spaces  "], ["x" * 300 + ".bin"],
             ["d" * 60] * 5 + ["deep.bin"], ["Case.txt"], ["CASE.TXT"]]
    return [(path, os.urandom(1000 + 37 * i)) for i, path in enumerate(paths)]


def windows_units(text):
    return len(text.encode("utf-16-le")) // 2


def unsafe_parts(relative):
    """What is wrong with a path below the save folder on Windows, if anything."""
    wrong = []
    if windows_units(SAVE + "\\" + str(pathlib.PureWindowsPath(relative))) > 259:
        wrong.append("path over MAX_PATH")
    for element in relative.parts:
        if element.split(".")[0].rstrip(" ").upper() in DEVICE_NAMES:
            wrong.append("device name " + element)
        if element[-1] in ". ":
            wrong.append("trailing dot or space " + element)
        if windows_units(element) > 255:
            wrong.append("name over 255")
    return wrong


def files_outside_windows(drive_c):
    """Every file of C:\\ but those of the system and of the user's profile."""
    found = set()
    for top in drive_c.iterdir():
        if top.name.lower() not in ("windows", "users"):
            found |= {top} if top.is_file() else {p for p in top.rglob("*") if p.is_file()}
    return found


def test_hostile_torrents_get_a_message_or_safe_names_and_the_others_go_on(wine, swarm):
    drive_c = wine.prefix / "drive_c"
    save = drive_c / "dl" / "save"
    save.mkdir(parents=True)
    # No install offer when a download finishes: the boxes read here are the torrents'.
    subprocess.run(["wine", "reg", "add", r"HKCU\Software\CorvaneWorks\Corvane\View", "/v", "AskToInstall",
                    "/t", "REG_DWORD", "/d", "0", "/f"], env=wine.env, check=True, timeout=60, capture_output=True)
    normal = swarm.make_torrent(size=3 << 20)
    swarm.seed(normal, extra=["--max-upload-limit=150K"])
    crv = swarm.crv_leech(wine, normal)
    assert wine.wait_window(JOB_MANAGER_CLASS)
    before = files_outside_windows(drive_c)

    announce = swarm.tracker.announce
    names = hostile_names()
    hostile = Made(v1_torrent(announce, "hostile", names))
    v2_data, v2_content = v2_torrent(announce, swarm._new_folder("v2"))
    v2 = Made(v2_data, v2=True)
    many = Made(v1_torrent(announce, "many", [(["f%06d" % i], b"m") for i in range(100000)]))
    # 2,000,000 piece hashes and a long comment: about 50 MB.
    huge_info = {"name": "huge.bin", "piece length": PIECE, "length": 2000000 * PIECE,
                 "pieces": os.urandom(2000000 * 20)}
    huge = Made(bencode({"announce": announce, "comment": "c" * (10 << 20), "info": huge_info}))
    for made in (hostile, v2, many, huge):
        swarm.tracker.allow(made)
    swarm.lt_seed(hostile.data, [content for _, content in names])
    swarm.lt_seed(v2.data, [v2_content])

    # Accepted, each given on the command line and stored under the info-hash
    # text. Each has a ".state", so no files dialog, and each runs: it
    # announces itself to the tracker. Counted with the seeders the first two
    # have. The huge one is given at once after the one of 100,000 files: its
    # start pings the first instance while that adds them, and pings every
    # quarter second go on meanwhile; none may find it not responding.
    def hand_over(name, made):
        (wine.data_folder / (made.hash_text + ".state")).write_bytes(crv_state(SAVE))
        (drive_c / (name + ".torrent")).write_bytes(made.data)
        assert wine.run("C:\\%s.torrent" % name, timeout=120) == 0, name
        assert (wine.data_folder / (made.hash_text + ".torrent")).read_bytes() == made.data, name

    def announced(made, peers):
        return wait_for(lambda: (swarm.tracker.scrape(made) or {}).get("incomplete", 0) +
                        (swarm.tracker.scrape(made) or {}).get("complete", 0) >= peers, timeout=300)

    for name, made in (("hostile", hostile), ("v2only", v2)):
        hand_over(name, made)
        assert announced(made, 2), name
    with tempfile.TemporaryFile() as out:
        pings = subprocess.Popen(["wine", wine.probe, "send-times", JOB_MANAGER_CLASS, str(WM_JM_PING), "40", "250"],
                                 env=wine.env, stdout=out, stderr=subprocess.DEVNULL)
        try:
            hand_over("many", many)
            hand_over("huge", huge)
            assert pings.wait(timeout=180) == 0, "pings left unanswered while 100,000 files were added"
        finally:
            if pings.poll() is None:
                pings.kill()
    for made in (many, huge):
        assert announced(made, 1), made.hash_text

    # Refused with the message: damaged info dictionaries.
    good_info = {"name": "bad", "piece length": PIECE, "length": 5, "pieces": b"p" * 20}
    damaged = [
        ("cut", v1_torrent(announce, "cut", [(["a"], b"abc")])[:-30]),
        ("pieces", bencode({"info": dict(good_info, pieces=b"p" * 30)})),
        ("noname", bencode({"info": {k: v for k, v in good_info.items() if k != "name"}})),
        ("nopiece", bencode({"info": dict(good_info, **{"piece length": 0})})),
        ("negative", bencode({"info": dict(good_info, length=-5)})),
        ("notdict", bencode({"info": [1, 2, 3]})),
    ]
    for name, data in damaged:
        (drive_c / ("bad-%s.torrent" % name)).write_bytes(data)
        process = wine.start("C:\\bad-%s.torrent" % name)
        text = wine.message_box()
        assert text is not None and "invalid torrent file\nC:\\bad-%s.torrent" % name in text, (name, text)
        assert process.wait(timeout=60) == 255, name
    # Placed into the data folder by hand: kept and ignored.
    (wine.data_folder / ("0" * 40 + ".torrent")).write_bytes(damaged[0][1])

    # The hostile names arrive whole, under safe names, inside the save folder.
    expected = sorted(content for _, content in names)
    hostile_root = save / "hostile"

    def arrived():
        found = [p for p in hostile_root.rglob("*") if p.is_file()] if hostile_root.exists() else []
        return sorted(p.read_bytes() for p in found) == expected
    assert wait_for(arrived, timeout=300), sorted(str(p.relative_to(save)) for p in save.rglob("*"))
    for path in hostile_root.rglob("*"):
        assert unsafe_parts(path.relative_to(save)) == [], path
    assert wait_for(lambda: (save / "v2.bin").exists() and (save / "v2.bin").read_bytes() == v2_content,
                    timeout=300)

    assert crv.wait_done(timeout=300), "the other torrent stopped downloading"
    assert wine.ping() > 0
    wine.quit_client()
    assert crv.process.wait(timeout=120) == 0
    written = files_outside_windows(drive_c) - before
    given = {drive_c / (name + ".torrent") for name in ("hostile", "v2only", "many", "huge")} | \
        {drive_c / ("bad-%s.torrent" % name) for name, _ in damaged}
    # The per-torrent log files "C:\\log_<name>.log" are the one other place written.
    logs = {p for p in written if p.parent == drive_c and p.name.startswith("log_") and p.suffix == ".log"}
    outside = sorted(str(p) for p in written - given - logs
                     if save not in p.parents and crv.save_folder not in p.parents)
    assert outside == []
