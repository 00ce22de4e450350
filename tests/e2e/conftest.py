"""End-to-end tests: CRV.exe under Wine, driven from Linux.

Every test gets a Wine prefix of its own (a copy of the template) with its own
wineserver, so instances of different tests never see each other.
"""
import ctypes
import getpass
import os
import pathlib
import shutil
import subprocess
import tempfile
import time

import pytest

from peers import keep_logs, kept_folder, lane_id, swarm  # noqa: F401  (the real-peer fixture)

JOB_MANAGER_CLASS = "Corvane\\643C679883EE4f1d8E1894F6A490D155"
MAIN_CAPTION = "Corvane - Torrents List"
WM_USER = 0x400
WM_JM_PING = WM_USER + 119
WM_JM_SHOW_MAIN_WINDOW = WM_USER + 115
WM_QUERYENDSESSION = 0x11
WM_ENDSESSION = 0x16
QUIT_BOUND_MS = 120000  # a client saving its resume data under load

SCRIPTS = pathlib.Path(__file__).resolve().parents[2] / "scripts"

ADDR_NO_RANDOMIZE = 0x0040000


def without_address_randomization():
    """Debian's Wine runs without its preloader: nothing reserves the
    addresses Wine maps at fixed places before Linux puts the loader's heap
    at a random start up to 1 GiB above it, so now and then a Wine process
    finds the page of its shared user data taken and does not start ("failed
    to map the shared user data: c0000018"). Every wine this process starts
    inherits the setting (as under scripts/wine-run)."""
    libc = ctypes.CDLL(None, use_errno=True)
    current = libc.personality(0xFFFFFFFF)
    if current != -1 and not current & ADDR_NO_RANDOMIZE:
        libc.personality(current | ADDR_NO_RANDOMIZE)


without_address_randomization()


def use_the_lanes_display():
    """Under scripts/test the end-to-end tests run in lanes, each with an X
    display of its own (CRV_E2E_DISPLAYS, one per lane in the order of the
    lanes' ids, the first being CRV_E2E_FIRST_LANE), so windows, focus and
    input of tests side by side never meet."""
    displays = os.environ.get("CRV_E2E_DISPLAYS", "").split()
    first = os.environ.get("CRV_E2E_FIRST_LANE", "0")
    index = lane_id() - (int(first) if first.isdigit() else 0)
    if 0 <= index < len(displays):
        os.environ["DISPLAY"] = displays[index]


use_the_lanes_display()


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """A failed test keeps the client's and the peers' logs (copied by the
    fixtures as they end) in a folder its report names."""
    report = (yield).get_result()
    if report.failed and report.when in ("setup", "call"):
        kept = kept_folder(item)
        report.sections.append(("kept logs", "%s\n" % kept))
        # The screen before the fixtures end the clients: a box a client
        # waits in shows there.
        if os.environ.get("DISPLAY"):
            subprocess.run(["import", "-window", "root", str(kept / ("screen-%s.png" % report.when))],
                           capture_output=True, timeout=60)


def pytest_addoption(parser):
    parser.addoption("--crv", required=True, help="path of the built CRV.exe")
    parser.addoption("--probe", required=True, help="path of the built crvprobe.exe")
    parser.addoption("--crash-probe", default=None, help="path of the built crash_probe.exe")
    parser.addoption("--create", default=None, help="path of the built crvcreate.exe")


class Wine:
    def __init__(self, prefix, crv, probe):
        self.prefix = pathlib.Path(prefix)
        self.crv = crv
        self.probe = probe
        self.env = dict(os.environ)
        for proxy in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"):
            self.env.pop(proxy, None)
        self.env.update(WINEPREFIX=str(prefix), WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        self.processes = []

    # Paths as the program sees them.
    @property
    def temp(self):
        """%TEMP% of the prefix, as a Linux path."""
        for line in (self.prefix / "user.reg").read_text(errors="replace").splitlines():
            if line.startswith('"TEMP"='):
                windows = line.split("=", 1)[1].strip('"').replace("\\\\", "\\")
                return self.windows_path(windows)
        return self.prefix / "drive_c" / "users" / getpass.getuser() / "Temp"

    def windows_path(self, path):
        """A C:\\ path of the prefix as a Linux path."""
        assert path[:3].upper() == "C:\\", path
        return self.prefix / "drive_c" / pathlib.PureWindowsPath(path[3:]).as_posix()

    @property
    def data_folder(self):
        return self.temp / "Corvane" / "Torrents"

    def stay_running(self, quiet=False):
        """A finished torrent with its ".state" in the data folder: a downloader
        with a torrent keeps running (one without any ends after its first scan).
        The finish shows the main window and the install offer at the start,
        unless `quiet`: then it was shown in an earlier run."""
        from peers import crv_state, info_hash
        folder = self.prefix / "drive_c" / "kept"
        folder.mkdir(exist_ok=True)
        (folder / "kept.bin").write_bytes(bytes(range(256)) * 64)
        torrent = folder / "kept.torrent"
        subprocess.run(["mktorrent", "-a", "http://127.0.0.1:1/announce", "-l", "16", "-o", str(torrent),
                        str(folder / "kept.bin")], check=True, capture_output=True, timeout=60)
        hash_text = info_hash(torrent.read_bytes()).hex().upper()
        self.data_folder.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(torrent, self.data_folder / (hash_text + ".torrent"))
        (self.data_folder / (hash_text + ".state")).write_bytes(crv_state("C:\\kept", 1 if quiet else 0))
        return hash_text

    def start(self, *args):
        """Starts CRV.exe in the background."""
        process = subprocess.Popen(["wine", self.crv, *args], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def start_exe(self, windows_path, *args):
        """Starts another executable of the prefix (a payload-carrying copy) in the background."""
        process = subprocess.Popen(["wine", windows_path, *args], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def run(self, *args, timeout=60):
        """Runs CRV.exe to its end; returns the exit code as Linux sees it."""
        return self.start(*args).wait(timeout=timeout)

    def probe_run(self, *args, timeout=60):
        # A file, not a pipe: Wine's helper processes started on the way may
        # inherit the pipe and keep it open long after the probe ended.
        with tempfile.TemporaryFile() as out:
            result = subprocess.run(["wine", self.probe, *args], env=self.env, stdout=out,
                                    stderr=subprocess.DEVNULL, timeout=timeout)
            out.seek(0)
            return result.returncode, out.read().decode("utf-8", "replace").replace("\r\n", "\n")

    def quit_client(self):
        """Ends the running client the way the end of a Windows session does.
        Each message waits until the client takes it; one it never took fails
        here instead of leaving the client running."""
        for message, ending in ((WM_QUERYENDSESSION, "0"), (WM_ENDSESSION, "1")):
            result = self.probe_run("send", JOB_MANAGER_CLASS, str(message), ending, "0", str(QUIT_BOUND_MS),
                                    timeout=QUIT_BOUND_MS / 1000 + 30)
            assert result[0] == 0, "the client did not take message %#x: %s" % (message, result[1])
        return result

    def wait_window(self, class_name, timeout_ms=60000):
        return self.probe_run("wait-window", class_name, str(timeout_ms), timeout=timeout_ms / 1000 + 30)[0] == 0

    def ping(self):
        """The running client's answer to a ping: its process id, 0 while it
        ends; -1 when no window answered."""
        code, out = self.probe_run("send", JOB_MANAGER_CLASS, str(WM_JM_PING))
        try:
            return int(out) if code == 0 else -1
        except ValueError:
            return -1

    def open_main_window(self, timeout_ms=60000):
        """Asks the running client for its main window; true once it is there."""
        return (self.probe_run("post", JOB_MANAGER_CLASS, str(WM_JM_SHOW_MAIN_WINDOW))[0] == 0 and
                self.probe_run("wait-caption", MAIN_CAPTION, str(timeout_ms), timeout=timeout_ms / 1000 + 30)[0] == 0)

    def message_box(self, timeout_ms=20000, button=1):
        """The text of the next "Corvane" message box, which is then answered."""
        code, out = self.probe_run("msgbox", "Corvane", str(timeout_ms), str(button))
        return out.replace("\r", "") if code == 0 else None

    def reg_query(self, key, value=None):
        args = ["wine", "reg", "query", key] + (["/v", value] if value else [])
        with tempfile.TemporaryFile() as out:
            result = subprocess.run(args, env=self.env, stdout=out, stderr=subprocess.DEVNULL, timeout=60)
            out.seek(0)
            return result.returncode, out.read().decode("utf-8", "replace")

    def set_registry(self, key, values):
        """Writes values (None names the default value; a str is a string, an
        int a DWORD) to key with regedit, then reads them back: an import that
        did not land fails here, with what regedit and Wine said."""
        lines = ["REGEDIT4", "", "[%s]" % key]
        for name, value in values.items():
            data = "dword:%08x" % value if isinstance(value, int) else '"%s"' % value.replace("\\", "\\\\")
            lines.append(("@" if name is None else '"%s"' % name) + "=" + data)
        (self.prefix / "drive_c" / "import.reg").write_text("\n".join(lines) + "\n")
        # Wine's own errors are kept for the message below.
        env = dict(self.env, WINEDEBUG="-all,err+all")
        with tempfile.TemporaryFile() as out:
            result = subprocess.run(["wine", "regedit", "/S", "C:\\import.reg"], env=env, stdout=out,
                                    stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=60)
            out.seek(0)
            said = out.read().decode("utf-8", "replace")
        code, query = self.reg_query(key)
        stored = {}
        for line in query.replace("\r", "").splitlines():
            fields = line.strip().split("    ")
            if len(fields) == 3:
                stored[None if fields[0] == "(Default)" else fields[0]] = fields[2]
        wanted = {name: "0x%x" % value if isinstance(value, int) else value for name, value in values.items()}
        missing = {name: value for name, value in wanted.items() if stored.get(name) != value}
        assert result.returncode == 0 and not missing, (
            "regedit exited %d, %r not stored\n--- regedit said:\n%s\n--- reg query %s (exit %d):\n%s"
            % (result.returncode, missing, said, key, code, query))

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True)
        subprocess.run(["wineserver", "-w"], env=self.env, capture_output=True, timeout=60)


def make_wine(crv, probe):
    """A Wine prefix of its own (a copy of the template) with its own
    wineserver kept up, the client set to talk to nothing but 127.0.0.1;
    `close()` it, then remove its `prefix`."""
    template = subprocess.run([str(SCRIPTS / "wine-template")], capture_output=True, text=True,
                              check=True).stdout.strip()
    prefix = tempfile.mkdtemp(prefix="crv-e2e.")
    subprocess.run([str(SCRIPTS / "wine-copy"), template, prefix], check=True)
    w = Wine(prefix, crv, probe)
    # One wineserver for the whole test: the instances must share it. It ends
    # by itself a minute after its last program, should the test be killed.
    subprocess.run(["wineserver", "-p60"], env=w.env, check=True)
    # No DHT, local discovery or port mapping, and any free port.
    w.set_registry("HKEY_CURRENT_USER\\Software\\CorvaneWorks\\Corvane\\Options",
                   {"EnableDHT": 0, "EnableLSD": 0, "EnableUPnP": 0, "EnableNAT-PMP": 0, "ListeningPort": 0})
    return w


def hermetic_wine(request):
    w = make_wine(request.config.getoption("--crv"), request.config.getoption("--probe"))
    try:
        yield w
    finally:
        w.close()
        if getattr(request.node, "crv_kept", None) is not None:
            # The text log's copy in C:\, the job logs, the file log and the data folder.
            drive = w.prefix / "drive_c"
            try:
                temp = w.temp.relative_to(drive)
                keep_logs(request, drive, ["*.log", str(temp / "CRV.log"), str(temp / "Corvane" / "Torrents" / "*")],
                          "client-" + w.prefix.name)
            except (OSError, ValueError) as error:
                print("the client's logs were not kept: %s" % error)
        shutil.rmtree(w.prefix, ignore_errors=True)


@pytest.fixture
def wine(request):
    yield from hermetic_wine(request)


@pytest.fixture
def second_wine(request):
    """Another machine, as far as the client can tell: a second prefix, so a
    second CRV.exe runs beside the first as a first instance of its own."""
    yield from hermetic_wine(request)


def wait_until(predicate, timeout=30.0, step=0.1):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(step)
    return predicate()


def screenshot(name):
    """A picture of the screen as NAME.png for a person to look at, when
    CRV_SCREENSHOTS (or CRV_SHOT) names a folder and DISPLAY is set."""
    folder = os.environ.get("CRV_SCREENSHOTS") or os.environ.get("CRV_SHOT")
    if folder and os.environ.get("DISPLAY"):
        subprocess.run(["import", "-window", "root", os.path.join(folder, name + ".png")],
                       capture_output=True, timeout=60)
