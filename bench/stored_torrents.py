#!/usr/bin/env python3
"""Stored torrents for the scale benchmarks: COUNT small single-file torrents
with their data, each with the ".torrent", ".state" and ".fastresume" a
seeding client keeps in its data folder (the resume data says every piece is
there, so nothing is checked at start-up).

    stored_torrents.py DATA_FOLDER SEED_FOLDER COUNT SAVE_PATH

SAVE_PATH is SEED_FOLDER as the program sees it (a C:\\ path of the prefix).
Needs Debian's python3-libtorrent."""
import pathlib
import sys

import libtorrent as lt

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "e2e"))
from peers import crv_state  # noqa: E402


def main():
    data_folder, seed, count, save_path = (pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), int(sys.argv[3]),
                                           sys.argv[4])
    data_folder.mkdir(parents=True, exist_ok=True)
    seed.mkdir(parents=True, exist_ok=True)
    # A seeder's torrents have completed: no "finished" handling at start-up.
    state = crv_state(save_path).replace(b"10:completioni0e", b"10:completioni1e")
    for i in range(count):
        name = "t%04d.bin" % i
        (seed / name).write_bytes((b"%04d" % i) * 4096)
        files = lt.file_storage()
        lt.add_files(files, str(seed / name))
        creator = lt.create_torrent(files, 16384, flags=lt.create_torrent.v1_only)
        creator.add_tracker("http://127.0.0.1:1/announce")
        lt.set_piece_hashes(creator, str(seed))
        raw = lt.bencode(creator.generate())
        info = lt.torrent_info(lt.bdecode(raw))
        text = str(info.info_hashes().v1).upper()
        (data_folder / (text + ".torrent")).write_bytes(raw)
        (data_folder / (text + ".state")).write_bytes(state)
        params = lt.add_torrent_params()
        params.ti = info
        params.info_hashes = info.info_hashes()
        params.save_path = save_path
        params.have_pieces = [True] * info.num_pieces()
        (data_folder / (text + ".fastresume")).write_bytes(lt.write_resume_data_buf(params))


if __name__ == "__main__":
    main()
