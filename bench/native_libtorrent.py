"""Native libtorrent (Debian's python3-libtorrent, default disk I/O) as one
leg of bench/download.sh, on 127.0.0.1 with DHT, local discovery, port
mapping and alerts off, peers told apart by address and port.

    native_libtorrent.py leech TORRENT SAVE_FOLDER PORT TIMEOUT [NAME=VALUE...]
        downloads; prints the wall-clock time (time.time()) at which every
        piece had passed its check, then exits; exit code 1 on timeout.
    native_libtorrent.py seed TORRENT SAVE_FOLDER PORT TIMEOUT [NAME=VALUE...]
        seeds the complete copy in SAVE_FOLDER (checked first, unless
        seed_mode=1 is given), prints "seeding" once it seeds, and runs until
        TIMEOUT seconds have passed or it is terminated.
    native_libtorrent.py settings SESSION_SOURCE
        prints "NAME CRV SAME DEFAULT" lines for the settings that change a
        transfer's speed: as the session set-up source (engine/SessionSetup.cpp)
        sets them ("-" where it leaves the library's default), as a leg given
        those runs, and as a leg given none runs.

NAME=VALUE pairs are session settings applied on top of the bench's own.
"""
import re
import signal
import sys
import time

import libtorrent as lt

# The settings that change how fast a peer is reached and fed, and how many
# are: the one-seeder and swarm legs run native libtorrent with CRV.exe's
# values of these.
SPEED_SETTINGS = [
    "enable_outgoing_utp", "enable_incoming_utp", "enable_outgoing_tcp", "enable_incoming_tcp",
    "mixed_mode_algorithm", "send_buffer_low_watermark", "send_buffer_watermark", "send_buffer_watermark_factor",
    "max_peer_recv_buffer_size", "send_socket_buffer_size", "recv_socket_buffer_size",
    "connections_limit", "unchoke_slots_limit", "connection_speed", "active_downloads", "active_seeds",
    "active_limit", "allow_multiple_connections_per_ip", "max_out_request_queue", "max_allowed_in_request_queue",
    "request_queue_time", "whole_pieces_threshold", "max_queued_disk_bytes", "aio_threads", "hashing_threads",
    "download_rate_limit", "upload_rate_limit", "send_redundant_have",
]


def value_of(text):
    """A setting's value as the C++ source or a NAME=VALUE pair gives it."""
    text = text.strip()
    if text in ("true", "True"):
        return True
    if text in ("false", "False"):
        return False
    if not re.fullmatch(r"[-0-9 *+()]+", text):
        raise ValueError("not a literal value: %r" % text)
    return int(eval(text, {"__builtins__": {}}))  # digits and arithmetic only


def crv_settings(source):
    """The speed settings the session set-up sets to literal values."""
    found = {}
    pattern = re.compile(r"set_(?:int|bool)\(\s*lt::settings_pack::(\w+)\s*,\s*([^;]*?)\)\s*;")
    with open(source, encoding="utf-8") as f:
        body = f.read()
    # Only the set-up of the session, not the later switches.
    start = body.find("BuildSessionSettings(")
    end = body.find("\n}\n", start)
    for name, value in pattern.findall(body[start:end]):
        if name in SPEED_SETTINGS:
            try:
                found[name] = value_of(value)
            except ValueError:
                pass
    return found


def base_settings(port):
    """What every leg runs with, before the NAME=VALUE pairs."""
    return {
        "listen_interfaces": "127.0.0.1:%d" % port,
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
    }


def settings_table(source):
    crv = crv_settings(source)
    defaults = lt.default_settings()
    defaults.update(base_settings(0))
    for name in SPEED_SETTINGS:
        print(name, crv.get(name, "-"), crv.get(name, defaults[name]), defaults[name])


def main():
    if sys.argv[1] == "settings":
        settings_table(sys.argv[2])
        return 0
    role, torrent, save_folder, port, timeout = sys.argv[1:6]
    extra = dict(pair.split("=", 1) for pair in sys.argv[6:])
    seed_mode = extra.pop("seed_mode", "0") == "1"
    deadline = time.monotonic() + float(timeout)
    settings = base_settings(int(port))
    settings.update((name, value_of(value)) for name, value in extra.items())
    session = lt.session(settings)
    params = lt.add_torrent_params()
    params.ti = lt.torrent_info(torrent)
    params.save_path = save_folder
    if seed_mode:
        params.flags |= lt.torrent_flags.seed_mode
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
