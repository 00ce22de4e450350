"""Native libtorrent (Debian's python3-libtorrent, default disk I/O) as one
leg of bench/download.sh, on 127.0.0.1 with DHT, local discovery, port
mapping and alerts off, peers told apart by address and port.

    native_libtorrent.py leech TORRENT SAVE_FOLDER PORT TIMEOUT
        downloads; prints the wall-clock time (time.time()) at which every
        piece had passed its check, then exits; exit code 1 on timeout.
    native_libtorrent.py seed TORRENT SAVE_FOLDER PORT TIMEOUT
        seeds the complete copy in SAVE_FOLDER (checked first), prints
        "seeding" once it seeds, and runs until TIMEOUT seconds have passed or
        it is terminated.
"""
import signal
import sys
import time

import libtorrent as lt


def main():
    role, torrent, save_folder, port, timeout = sys.argv[1:6]
    deadline = time.monotonic() + float(timeout)
    session = lt.session({
        "listen_interfaces": "127.0.0.1:%d" % int(port),
        "outgoing_interfaces": "127.0.0.1",
        "enable_dht": False,
        "enable_lsd": False,
        "enable_upnp": False,
        "enable_natpmp": False,
        "alert_mask": 0,
        # Peers told apart by address and port, as CRV.exe's session does: the
        # tracker lists this session's own endpoint, and reaching itself bans
        # the peer entry, by default the whole address 127.0.0.1, after which
        # every leecher is refused right after its handshake.
        "allow_multiple_connections_per_ip": True,
    })
    params = lt.add_torrent_params()
    params.ti = lt.torrent_info(torrent)
    params.save_path = save_folder
    handle = session.add_torrent(params)
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    announced = False
    while not stop and time.monotonic() < deadline:
        if handle.status().is_seeding:
            if role == "leech":
                print("%.6f" % time.time(), flush=True)
                return 0
            if not announced:
                # a fresh announce, so the tracker lists this seeder now
                handle.force_reannounce()
                print("seeding", flush=True)
                announced = True
        time.sleep(0.02)
    return 0 if role == "seed" else 1


if __name__ == "__main__":
    sys.exit(main())
