"""Torrents downloaded by CRV.exe under Wine from a real seeder on 127.0.0.1."""
import os
import signal
import time

from conftest import JOB_MANAGER_CLASS, wait_until
from peers import bdecode, bencode, tree_bytes, wait_for


def fastresume(wine, torrent):
    path = wine.data_folder / (torrent.hash_text + ".fastresume")
    return bdecode(path.read_bytes())[0] if path.exists() else None


def test_multi_file_torrent_is_downloaded_whole(wine, swarm):
    torrent = swarm.make_torrent(multi=True)
    swarm.seed(torrent)
    crv = swarm.crv_leech(wine, torrent)
    assert crv.wait_done(timeout=180), "the download did not complete"
    # The resume data follows within the ten-second round.
    assert wait_until(lambda: (fastresume(wine, torrent) or {}).get(b"total_downloaded", 0) > 0, timeout=30)
    assert wine.quit_client()[0] == 0
    assert crv.process.wait(timeout=60) == 0
    assert crv.same_bytes()
    stored = sorted(p.name for p in wine.data_folder.iterdir() if p.name.startswith(torrent.hash_text))
    assert stored == [torrent.hash_text + e for e in (".fastresume", ".state", ".torrent")]
    assert not list(wine.data_folder.glob("*.crvtmp"))
