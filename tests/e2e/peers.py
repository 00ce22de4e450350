"""Real BitTorrent peers on 127.0.0.1: mktorrent, opentracker and aria2c.

The `swarm` fixture gives a `Swarm`; everything it starts is killed at
teardown. Every port is picked free on 127.0.0.1, every wait is bounded,
opentracker serves only the torrents on its whitelist, and every tracker and
aria2c process ends by itself after RUN_SECONDS at the latest; aria2c runs with
DHT, local discovery and peer exchange off (it does no port mapping), and
logs every connection it makes, accepts and drops, with the reason, in its
".log.detail" file. A failed test keeps these logs and the client's (see
`kept_folder`).

    torrent = swarm.make_torrent(multi=True)   # random content, whitelisted
    swarm.seed(torrent)                         # returns once the tracker lists the seeder
    leecher = swarm.aria2_leech(torrent)
    assert leecher.wait_done(timeout=120) and leecher.same_bytes()

CRV.exe as the leecher against the same seeder is one call (with the `wine`
fixture of conftest): it pre-writes the torrent's ".state" in the data folder
(save folder C:\\downloads of the prefix unless given), so no files dialog
opens, and starts `CRV.exe <torrent>` (`crv.process`, killed with the prefix):

    crv = swarm.crv_leech(wine, torrent)
    assert crv.wait_done(timeout=300)     # every file of the torrent has its bytes
"""
import hashlib
import os
import pathlib
import random
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import urllib.parse
import urllib.request

import pytest

RUN_SECONDS = 600  # the longest any tracker or aria2c process lives
PIECE_LENGTH_LOG2 = 16


# Bencoding, as much as torrents, scrape replies and ".state" files need.
def bdecode(data, at=0):
    """The value at `at` and the offset after it."""
    kind = data[at:at + 1]
    if kind == b"i":
        end = data.index(b"e", at)
        return int(data[at + 1:end]), end + 1
    if kind in (b"l", b"d"):
        items, at = [], at + 1
        while data[at:at + 1] != b"e":
            item, at = bdecode(data, at)
            items.append(item)
        if kind == b"l":
            return items, at + 1
        return dict(zip(items[::2], items[1::2])), at + 1
    colon = data.index(b":", at)
    length = int(data[at:colon])
    return data[colon + 1:colon + 1 + length], colon + 1 + length


def bencode(value):
    if isinstance(value, int):
        return b"i%de" % value
    if isinstance(value, str):
        value = value.encode("utf-8")
    if isinstance(value, bytes):
        return b"%d:%s" % (len(value), value)
    if isinstance(value, list):
        return b"l" + b"".join(bencode(v) for v in value) + b"e"
    return b"d" + b"".join(bencode(k) + bencode(value[k]) for k in sorted(value)) + b"e"


def info_bytes(torrent_bytes):
    """The info dictionary exactly as written."""
    assert torrent_bytes[:1] == b"d"
    at = 1
    while torrent_bytes[at:at + 1] != b"e":
        key, at = bdecode(torrent_bytes, at)
        start = at
        _, at = bdecode(torrent_bytes, at)
        if key == b"info":
            return torrent_bytes[start:at]
    raise ValueError("no info dictionary")


def info_hash(torrent_bytes):
    """The v1 info-hash: SHA-1 of the info dictionary exactly as written."""
    return hashlib.sha1(info_bytes(torrent_bytes)).digest()


def quote(raw):
    """%-escapes every byte that needs it; never "+" for a space, which opentracker reads as "+"."""
    return urllib.parse.quote(raw, safe="")


# Ports handed out by this process: a peer binds its port only later, so the
# next pick must not return it again.
_given_ports = set()


def _port_range():
    """Where this test's ports come from: below the kernel's ephemeral range
    (outgoing connections and port-0 binds never take them), a share of its
    own for each lane of end-to-end tests, so tests running side by side
    never pick the same port."""
    lane = lane_id()
    low = 20000 + 3000 * lane
    return low, low + 3000


def free_port():
    """A port free on 127.0.0.1 for both TCP and UDP at the time of asking,
    not given before by this process."""
    low, high = _port_range()
    for _ in range(200):
        port = random.randrange(low, high)
        if port in _given_ports:
            continue
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as tcp, \
                socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as udp:
            try:
                tcp.bind(("127.0.0.1", port))
                udp.bind(("127.0.0.1", port))
            except OSError:
                continue
        _given_ports.add(port)
        return port
    raise RuntimeError("no free port on 127.0.0.1 in %d-%d" % (low, high))


def lane_id():
    """The lane of end-to-end tests this test runs in (0 outside ctest's
    resource allocation): ctest gives it as "id:N,slots:1"."""
    given = os.environ.get("CTEST_RESOURCE_GROUP_0_E2E_LANE", "")
    for item in given.split(","):
        name, _, value = item.partition(":")
        if name == "id" and value.isdigit():
            return int(value)
    return 0


def wait_for(predicate, timeout, step=0.2):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(step)
    return bool(predicate())


def tree_bytes(root):
    """Relative path -> content of every file under `root` (or of `root` itself)."""
    root = pathlib.Path(root)
    if root.is_file():
        return {root.name: root.read_bytes()}
    return {str(p.relative_to(root)): p.read_bytes() for p in sorted(root.rglob("*")) if p.is_file()}


class Torrent:
    def __init__(self, path, content):
        self.path = pathlib.Path(path)
        self.content = pathlib.Path(content)      # the seeded file or folder
        self.source_dir = self.content.parent     # what a seeder's --dir names
        self.name = self.content.name
        self.info_hash = info_hash(self.path.read_bytes())

    @property
    def hash_text(self):
        return self.info_hash.hex().upper()


def tracker_get(port, path):
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    with opener.open("http://127.0.0.1:%d%s" % (port, path), timeout=5) as reply:
        return reply.read()


def scrape(port, torrent):
    """{"complete", "incomplete", "downloaded"} of a torrent the tracker on `port` knows, else None."""
    try:
        reply, _ = bdecode(tracker_get(port, "/scrape?info_hash=" + quote(torrent.info_hash)))
    except (OSError, ValueError):
        return None
    entry = reply.get(b"files", {}).get(torrent.info_hash)
    return {k.decode(): v for k, v in entry.items()} if entry else None


class Tracker:
    """Debian's opentracker on 127.0.0.1, whitelist-only."""

    def __init__(self, folder):
        # opentracker chroots into its folder and drops to "nobody": the folder
        # and the whitelist must be readable by that user. It is started in
        # that folder, so the whitelist's relative name holds before and after.
        self.folder = pathlib.Path(folder)
        self.folder.chmod(0o755)
        self.whitelist = self.folder / "whitelist.txt"
        # Never empty: an empty whitelist fails to load.
        self.whitelist.write_text("0" * 40 + "\n")
        self.whitelist.chmod(0o644)
        self.log = open(self.folder / "opentracker.log", "wb")
        self.process = None
        for _ in range(3):
            self.port = free_port()
            if self._start():
                return
        self.log.close()
        raise RuntimeError("opentracker did not start")

    def _start(self):
        self.process = subprocess.Popen(
            ["timeout", "--foreground", "-s", "KILL", str(RUN_SECONDS), "opentracker", "-i", "127.0.0.1",
             "-p", str(self.port), "-P", str(self.port), "-d", str(self.folder), "-w", self.whitelist.name],
            stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True, cwd=self.folder)
        if wait_for(self._answers, 10):
            return True
        self._kill()
        return False

    @property
    def announce(self):
        return "http://127.0.0.1:%d/announce" % self.port

    def _get(self, path):
        return tracker_get(self.port, path)

    def _answers(self):
        if self.process.poll() is not None:
            return False
        try:
            self._get("/scrape")
            return True
        except OSError:
            return False

    def allow(self, torrent):
        """Adds the torrent to the whitelist; returns once the tracker serves it."""
        with open(self.whitelist, "a") as out:
            out.write(torrent.hash_text + "\n")
        # It reloads the whitelist on SIGHUP, which `timeout --foreground`
        # passes on to it alone.
        self.process.send_signal(signal.SIGHUP)
        if not wait_for(lambda: self.announce_allowed(torrent), 10, step=0.05):
            raise RuntimeError("opentracker did not take the new whitelist")

    def scrape(self, torrent):
        return scrape(self.port, torrent)

    def announce_allowed(self, torrent):
        """True when a start announce of the torrent is answered without a failure reason.

        (A stop announce is answered for any torrent; one is sent after the probe
        so that its made-up peer does not stay listed.)"""
        replies = []
        for event in ("started", "stopped"):
            query = ("info_hash=%s&peer_id=-PROBE0-000000000000&port=1&uploaded=0&downloaded=0&left=1"
                     "&compact=1&event=%s" % (quote(torrent.info_hash), event))
            try:
                replies.append(bdecode(self._get("/announce?" + query))[0])
            except (OSError, ValueError):
                return False
        return b"failure reason" not in replies[0]

    def _kill(self):
        # `timeout --foreground` passes SIGTERM on and reaps the tracker.
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        stop_process(self.process)

    def stop(self):
        self._kill()
        self.log.close()


def stop_process(process):
    """Kills a process started in a session of its own, with all it started."""
    if process is None or process.poll() is not None:
        return
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait(timeout=30)


ARIA2_COMMON = [
    "--no-conf=true", "--enable-dht=false", "--enable-dht6=false", "--bt-enable-lpd=false",
    "--enable-peer-exchange=false", "--interface=127.0.0.1", "--disable-ipv6=true",
    "--file-allocation=none", "--summary-interval=0", "--console-log-level=warn",
    "--bt-tracker-connect-timeout=5", "--bt-tracker-timeout=5", "--auto-save-interval=0",
]


class Aria2:
    """One aria2c process on 127.0.0.1 with a bounded run time."""

    def __init__(self, torrent, folder, extra, log_path):
        self.torrent = torrent
        self.folder = pathlib.Path(folder)
        self.log = open(log_path, "wb")
        self.port = free_port()
        self.process = subprocess.Popen(
            ["aria2c", *ARIA2_COMMON, "--dir=%s" % self.folder, "--listen-port=%d" % self.port,
             "--stop=%d" % RUN_SECONDS, "--log=%s.detail" % log_path, "--log-level=debug", *extra,
             str(torrent.path)],
            stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)

    def stop(self):
        stop_process(self.process)
        self.log.close()

    def hold(self):
        """Stops the process where it is (it sends and answers nothing) until `go_on`."""
        os.kill(self.process.pid, signal.SIGSTOP)

    def go_on(self):
        os.kill(self.process.pid, signal.SIGCONT)


class Aria2Leecher(Aria2):
    def wait_done(self, timeout):
        """True when aria2c downloaded everything and exited with 0 within `timeout` seconds."""
        try:
            return self.process.wait(timeout=timeout) == 0
        except subprocess.TimeoutExpired:
            return False

    def same_bytes(self):
        return tree_bytes(self.folder / self.torrent.name) == tree_bytes(self.torrent.content)


class CrvLeecher:
    """CRV.exe under Wine, given the torrent on its command line."""

    def __init__(self, torrent, save_folder, process):
        self.torrent = torrent
        self.save_folder = save_folder            # Linux path inside the prefix
        self.process = process

    def wait_done(self, timeout):
        """True when every file of the torrent has its bytes in the save folder within `timeout` seconds."""
        return wait_for(self.same_bytes, timeout, step=0.5)

    def same_bytes(self):
        try:
            return tree_bytes(self.save_folder / self.torrent.name) == tree_bytes(self.torrent.content)
        except OSError:
            return False


def crv_state(save_path, completion=0):
    """A ".state" that adds the torrent without the files dialog, saving into
    `save_path`; with `completion` set its finish was already shown."""
    return bencode({"added_on": time.strftime("%Y%m%dT%H%M%S"), "completion": completion, "left": -1, "order": 1,
                    "ratio": 100, "remove_when_done": 0, "save_path": save_path, "seeding_option": 0,
                    "start_resumed": 1, "time": 18000, "top": -1})


class LtSeeder:
    """Debian's python3-libtorrent seeding one torrent on 127.0.0.1: unlike
    aria2c it takes any file names (hostile ones too) and v2-only torrents.
    The content of file i is written where this library places file i, so
    the seed is whole whatever it makes of the names."""

    def __init__(self, torrent_bytes, contents, folder, upload_limit=0):
        import libtorrent as lt
        self.lt = lt
        self.folder = pathlib.Path(folder)
        self.port = free_port()
        self.session = lt.session({
            "listen_interfaces": "127.0.0.1:%d" % self.port, "outgoing_interfaces": "127.0.0.1",
            "enable_dht": False, "enable_lsd": False, "enable_upnp": False, "enable_natpmp": False,
            "alert_mask": 0, "allow_multiple_connections_per_ip": True})
        info = lt.torrent_info(lt.bdecode(torrent_bytes))
        files = info.files()
        real = [i for i in range(files.num_files()) if not files.file_flags(i) & lt.file_storage.flag_pad_file]
        assert len(real) == len(contents), (len(real), len(contents))
        for index, content in zip(real, contents):
            path = self.folder / files.file_path(index)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(content)
        self.handle = self.session.add_torrent({"ti": info, "save_path": str(self.folder)})
        if upload_limit:
            self.handle.set_upload_limit(upload_limit)

    def sent(self):
        """Payload bytes sent so far, over all connections."""
        return self.handle.status().total_payload_upload

    def wait_seeding(self, timeout):
        return wait_for(lambda: self.handle.status().is_seeding, timeout)

    def stop(self):
        self.session.pause()
        self.session = None


class SilentTracker:
    """A front for the swarm's opentracker that never answers CRV.exe: its
    announces are passed on (the swarm learns of it, it learns nobody), then
    the connection is held without a reply until CRV.exe gives up or the front
    stops. aria2c (peer ids "A2-...") gets opentracker's replies. `silent`:
    True (CRV.exe hears nothing), False (everyone is answered), or the events
    left unanswered (e.g. {"stopped"}: a tracker that hangs at the end). Each
    connection is bounded (30 s to send its request, RUN_SECONDS in all)."""

    def __init__(self, tracker):
        import threading
        self.tracker = tracker
        self.silent = True
        self.unanswered = []  # the events of the announces left unanswered ("" for a plain one)
        self._held = []
        self._lock = threading.Lock()
        self._listener = socket.create_server(("127.0.0.1", 0))
        self._listener.settimeout(0.5)
        self.port = self._listener.getsockname()[1]
        self._end = time.monotonic() + RUN_SECONDS
        self._running = True
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    @property
    def announce(self):
        return "http://127.0.0.1:%d/announce" % self.port

    def _serve(self):
        import threading
        while self._running and time.monotonic() < self._end:
            try:
                connection, _ = self._listener.accept()
            except OSError:
                continue
            threading.Thread(target=self._answer, args=(connection,), daemon=True).start()

    def _answer(self, connection):
        connection.settimeout(30)
        request = b""
        try:
            while b"\r\n\r\n" not in request and len(request) < 65536:
                chunk = connection.recv(4096)
                if not chunk:
                    break
                request += chunk
            path = request.split(b" ", 2)[1].decode("latin-1")
        except (OSError, IndexError):
            connection.close()
            return
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(path).query, encoding="latin-1")
        try:
            reply = self.tracker._get(path)
        except OSError:
            reply = b""
        event = query.get("event", [""])[0]
        silent = self.silent is True or (self.silent and event in self.silent)
        if silent and not query.get("peer_id", [""])[0].startswith("A2-"):
            with self._lock:
                self.unanswered.append(event)
                self._held.append(connection)  # never answered, closed when the front stops
            return
        try:
            connection.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: %d\r\n\r\n%s" %
                               (len(reply), reply))
        except OSError:
            pass
        connection.close()

    def stop(self):
        self._running = False
        self._thread.join(timeout=5)
        self._listener.close()
        with self._lock:
            for connection in self._held:
                connection.close()
            self._held.clear()


class Swarm:
    def __init__(self, folder):
        self.folder = pathlib.Path(folder)
        self._tracker = None
        self.processes = []
        self.count = 0

    @property
    def tracker(self):
        if self._tracker is None:
            tracker_folder = self.folder / "tracker"
            tracker_folder.mkdir()
            self._tracker = Tracker(tracker_folder)
        return self._tracker

    def _new_name(self, kind):
        self.count += 1
        return self.folder / ("%s-%d" % (kind, self.count))

    def _new_folder(self, kind):
        folder = self._new_name(kind)
        folder.mkdir()
        return folder

    def silent_tracker(self):
        """A SilentTracker in front of this swarm's tracker, stopped with the swarm."""
        front = SilentTracker(self.tracker)
        self.processes.append(front)
        return front

    def make_torrent(self, multi=False, size=300000, piece_length_log2=PIECE_LENGTH_LOG2, allow=True,
                     announce=None):
        """A torrent of random content on this swarm's tracker (or the `announce` URL
        of a front for it), whitelisted.

        Single file: `size` bytes. Multi-file: a folder with files of several
        sizes (piece-aligned and not, one smaller than a piece) in a subfolder too.
        `allow=False` leaves it off the whitelist.
        """
        folder = self._new_folder("source")
        if multi:
            content = folder / "album"
            piece = 1 << piece_length_log2
            files = {"cover.bin": 1000, "disc 1/track01.bin": piece * 3, "disc 1/track02.bin": piece + 12345,
                     "disc 2/track01.bin": size, "notes.txt": 77}
        else:
            content = folder / "payload.bin"
            files = {"": size}
        for relative, length in files.items():
            path = content / relative if relative else content
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(os.urandom(length))
        torrent_path = folder / (content.name + ".torrent")
        subprocess.run(["mktorrent", "-a", announce or self.tracker.announce, "-l", str(piece_length_log2), "-o",
                        str(torrent_path), str(content)], check=True, capture_output=True, timeout=300)
        torrent = Torrent(torrent_path, content)
        if allow:
            self.tracker.allow(torrent)
        return torrent

    def seed(self, torrent, timeout=120, extra=()):
        """An aria2c seeder of the torrent's content; returns once the tracker lists a seed.
        `extra`: more aria2c options, e.g. "--max-upload-limit=300K"."""
        seeder = Aria2(torrent, torrent.source_dir,
                       ["--check-integrity=true", "--seed-ratio=0.0", "--bt-tracker-interval=5", *extra],
                       self._new_name("seeder").with_suffix(".log"))
        self.processes.append(seeder)
        if not wait_for(lambda: seeder.process.poll() is None and
                        (self.tracker.scrape(torrent) or {}).get("complete", 0) >= 1, timeout):
            raise RuntimeError("the aria2c seeder did not reach the tracker; see %s" % seeder.log.name)
        return seeder

    def lt_seed(self, torrent_bytes, contents, timeout=120, upload_limit=0):
        """A python3-libtorrent seeder of a torrent given as bytes, file i
        holding contents[i] (pad files skipped); returns once it seeds.
        `upload_limit`: bytes per second, 0 for none."""
        seeder = LtSeeder(torrent_bytes, contents, self._new_folder("lt-seed"), upload_limit)
        self.processes.append(seeder)
        if not seeder.wait_seeding(timeout):
            raise RuntimeError("the libtorrent seeder did not finish its check")
        return seeder

    def aria2_leech(self, torrent):
        """An aria2c leecher into a fresh folder; it exits when the download is complete."""
        folder = self._new_folder("leecher")
        leecher = Aria2Leecher(torrent, folder, ["--seed-time=0", "--bt-tracker-interval=5"],
                               folder.with_suffix(".log"))
        self.processes.append(leecher)
        return leecher

    def crv_leech(self, wine, torrent, save_folder=None, state_fields=None, windows_save=None):
        """CRV.exe downloading the torrent into `save_folder` (a Linux path in the
        prefix, default C:\\downloads; on another drive, `windows_save` names it as
        the program sees it): pre-writes its ".state" and starts `CRV.exe torrent`."""
        save_folder = pathlib.Path(save_folder or wine.prefix / "drive_c" / "downloads")
        save_folder.mkdir(parents=True, exist_ok=True)
        if windows_save is None:
            relative = save_folder.relative_to(wine.prefix / "drive_c")
            windows_save = "C:\\" + str(pathlib.PureWindowsPath(relative))
        wine.data_folder.mkdir(parents=True, exist_ok=True)
        state = bdecode(crv_state(windows_save))[0]
        state.update(state_fields or {})
        (wine.data_folder / (torrent.hash_text + ".state")).write_bytes(bencode(state))
        given = wine.prefix / "drive_c" / torrent.path.name
        shutil.copyfile(torrent.path, given)
        return CrvLeecher(torrent, save_folder, wine.start("C:\\" + given.name))

    def close(self):
        for process in self.processes:
            process.stop()
        if self._tracker is not None:
            self._tracker.stop()


def kept_folder(item):
    """The folder that keeps the logs of the failed test `item` (made on the
    first call): under $CRV_KEEP_DIR, else the temporary folder."""
    if getattr(item, "crv_kept", None) is None:
        name = "".join(c if c.isalnum() or c in "_-" else "_" for c in item.name)
        item.crv_kept = pathlib.Path(tempfile.mkdtemp(prefix="crv-kept.%s." % name,
                                                      dir=os.environ.get("CRV_KEEP_DIR") or None))
    return item.crv_kept


def keep_logs(request, root, patterns, into):
    """When the test failed, copies the files under `root` matching the glob
    `patterns` into its kept folder's subfolder `into`."""
    kept = getattr(request.node, "crv_kept", None)
    if kept is None:
        return
    for pattern in patterns:
        for path in pathlib.Path(root).glob(pattern):
            if path.is_file():
                target = kept / into / path.relative_to(root)
                target.parent.mkdir(parents=True, exist_ok=True)
                shutil.copyfile(path, target)


@pytest.fixture
def swarm(request):
    folder = tempfile.mkdtemp(prefix="crv-peers.")
    s = Swarm(folder)
    try:
        yield s
    finally:
        s.close()
        keep_logs(request, folder, ["*.log", "*.log.detail", "tracker/*.log"], "peers")
        shutil.rmtree(folder, ignore_errors=True)
