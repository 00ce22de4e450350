#!/usr/bin/python3
"""Fills a data folder with N small generated torrents, each with its
".torrent", ".state" and ".fastresume" (every piece present) and its payload
file in a save folder, so that CRV.exe starts seeding them all at once without
a files dialog, a check or a peer. Every tenth torrent is a folder of three
files.

    make_data_folder.py DATA_FOLDER SAVE_FOLDER SAVE_FOLDER_AS_WINDOWS_PATH [COUNT]

The one place the scale benchmarks make their data folder; the torrents have
no tracker, so nothing leaves the machine.
"""
import hashlib
import pathlib
import sys
import time

import libtorrent as lt

PIECE = 16 * 1024


def payload(index):
    """Two pieces of bytes that differ per torrent (so do the info-hashes)."""
    size = PIECE + 1 + index
    seed = hashlib.sha1(b"corvane scale %d" % index).digest()
    return (seed * (size // len(seed) + 1))[:size]


def split(data):
    """The three files of a folder torrent: the payload cut in three."""
    third = len(data) // 3
    return [("a.bin", data[:third]), ("b.bin", data[third:2 * third]), ("c.bin", data[2 * third:])]


def torrent_bytes(name, data, multi):
    pieces = b"".join(hashlib.sha1(data[at:at + PIECE]).digest() for at in range(0, len(data), PIECE))
    info = {"name": name.encode(), "piece length": PIECE, "pieces": pieces}
    if multi:
        info["files"] = [{"length": len(part), "path": [file.encode()]} for file, part in split(data)]
    else:
        info["length"] = len(data)
    return lt.bencode({"creation date": 1700000000, "info": info})


def state_bytes(save_path, order):
    return lt.bencode({"added_on": time.strftime("%Y%m%dT%H%M%S").encode(), "completion": 1, "left": -1,
                       "order": order, "ratio": 100, "remove_when_done": 0, "save_path": save_path.encode(),
                       "seeding_option": 0, "start_resumed": 1, "time": 18000, "top": -1})


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    data_folder = pathlib.Path(sys.argv[1])
    save_folder = pathlib.Path(sys.argv[2])
    save_path = sys.argv[3]
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 1000
    data_folder.mkdir(parents=True, exist_ok=True)
    save_folder.mkdir(parents=True, exist_ok=True)
    for index in range(1, count + 1):
        multi = index % 10 == 0
        name = "scale-%04d" % index if multi else "scale-%04d.bin" % index
        data = payload(index)
        if multi:
            (save_folder / name).mkdir(exist_ok=True)
            for file, part in split(data):
                (save_folder / name / file).write_bytes(part)
        else:
            (save_folder / name).write_bytes(data)
        encoded = torrent_bytes(name, data, multi)
        info = lt.torrent_info(lt.bdecode(encoded))
        hash_text = str(info.info_hashes().v1).upper()
        (data_folder / (hash_text + ".torrent")).write_bytes(encoded)
        (data_folder / (hash_text + ".state")).write_bytes(state_bytes(save_path, index))
        params = lt.add_torrent_params()
        params.ti = info
        # The hash the program's own resume data names: without it the
        # stored data is refused and every torrent is checked.
        params.info_hashes = info.info_hashes()
        params.save_path = save_path
        params.have_pieces = [True] * info.num_pieces()
        (data_folder / (hash_text + ".fastresume")).write_bytes(lt.write_resume_data_buf(params))


if __name__ == "__main__":
    main()
