"""The crash reporter end to end: crashes of several kinds reach our filter
and leave a valid minidump; CRV.exe started with "--crash" shows its dialogs,
which are driven to send the report to a server on 127.0.0.1 and restart, or
to exit without sending; the run marker follows."""
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import time

import pytest

from conftest import screenshot, JOB_MANAGER_CLASS, wait_until

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "crash"))
from report_server import ReportServer  # noqa: E402

ACCESS_VIOLATION = 0xC0000005
GCC_THROW = 0x20474343
EXCEPTION_STREAM = 6
THREAD_LIST_STREAM = 3
CRASH_CAPTION = "Corvane has returned an unexpected error!"
OPTIONS_KEY = "HKCU\\Software\\CorvaneWorks\\Corvane\\Options"


def read_minidump(data):
    """The stream directory of a minidump and its exception stream's thread and code."""
    assert data[:4] == b"MDMP", data[:16]
    streams, directory = struct.unpack_from("<II", data, 8)
    assert 0 < streams < 1000 and directory + streams * 12 <= len(data)
    found = {}
    for i in range(streams):
        kind, size, rva = struct.unpack_from("<III", data, directory + i * 12)
        assert rva + size <= len(data), (kind, size, rva)
        found[kind] = (size, rva)
    result = {"streams": found}
    if EXCEPTION_STREAM in found:
        _, rva = found[EXCEPTION_STREAM]
        result["thread"], = struct.unpack_from("<I", data, rva)
        result["code"], = struct.unpack_from("<I", data, rva + 8)
    return result



def report_lines(path):
    return path.read_text(encoding="utf-8").splitlines() if path.exists() else []


@pytest.fixture
def probe(wine, request):
    path = request.config.getoption("--crash-probe")
    if not path:
        pytest.skip("no crash_probe.exe given")
    dumps = wine.prefix / "drive_c" / "dumps"
    dumps.mkdir()

    def run(mode, outcome):
        report = wine.prefix / "drive_c" / ("report-%s-%d.txt" % (mode, outcome))
        env = dict(wine.env, CRASH_PROBE_DUMPS="C:\\dumps")
        code = subprocess.run(["wine", path, mode, str(outcome), "C:\\" + report.name], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=240).returncode
        return code, report_lines(report), dumps
    return run


def thread_of(lines, role):
    for line in lines:
        if line.startswith(role + " thread="):
            return int(line.split("=", 1)[1])
    return None


@pytest.mark.parametrize("mode,code,crashing", [
    ("main-av", ACCESS_VIOLATION, "main"),
    ("worker-av", ACCESS_VIOLATION, "worker"),
    ("throw", GCC_THROW, "main"),
])
def test_a_crash_reaches_our_filter_and_leaves_a_minidump(probe, mode, code, crashing):
    exit_code, lines, dumps = probe(mode, 3)
    assert exit_code == 255, lines  # TerminateProcess(-1) after Exit
    assert sum(line.startswith("dialogs ") for line in lines) == 1, lines
    assert "continuable=%d" % (0 if code == GCC_THROW else 1) in lines
    dump_line = next(line for line in lines if line.startswith("dump="))
    dump = dumps / pathlib.PureWindowsPath(dump_line[5:]).name
    thread = thread_of(lines, crashing)
    assert dump.name.startswith("crash_probe-2.0.120.amd64-") and dump.name.endswith("_%d.dmp" % thread)
    parsed = read_minidump(dump.read_bytes())
    assert THREAD_LIST_STREAM in parsed["streams"]
    assert parsed["thread"] == thread
    assert parsed["code"] == code
    # The trace log wrote itself beside the dump.
    assert (dumps / (dump.stem + ".log")).stat().st_size > 0
    assert any(line.startswith("sysinfo=Version : 2.0.120 (amd64)") for line in lines)
    assert "done sent=0" in lines


@pytest.mark.parametrize("mode,outcome,exit_code,expected", [
    # Ignore after RaiseException: execution goes on after it.
    ("raise-av", 0, 7, "continued"),
    # Ignore after a null write: the same write faults again, which ends the
    # process without a second report.
    ("main-av", 0, 255, None),
    # A second crash on another thread while the report runs waits, then ends the process.
    ("twice", 0, 255, None),
    # A fault inside the report itself ends the process instead of waiting for ever.
    ("report-crash", 3, 255, None),
    # Restart asks the application to start again, then ends this process.
    ("raise-av", 2, 255, "restart"),
])
def test_outcomes_and_no_second_report(probe, mode, outcome, exit_code, expected):
    code, lines, _ = probe(mode, outcome)
    assert code == exit_code, lines
    assert sum(line.startswith("dialogs ") for line in lines) == 1, lines
    if expected:
        assert any(line.startswith(expected) for line in lines), lines


@pytest.fixture
def crv_copy(wine):
    """CRV.exe in a folder of the prefix, so that its dumps land there."""
    folder = wine.prefix / "drive_c" / "crv"
    folder.mkdir()
    shutil.copyfile(wine.crv, folder / "CRV.exe")
    return folder


@pytest.fixture
def server():
    s = ReportServer()
    yield s
    s.stop()


def probe_ok(wine, *args, timeout=60):
    code, out = wine.probe_run(*args, timeout=timeout)
    assert code == 0, (args, out)
    return out.strip()


def marker_ids(wine):
    marker = wine.temp / "CRV$$$.run"
    return [int(line) for line in marker.read_text().split()] if marker.exists() else []


def start_crashing(wine, server):
    """The copy started with "--crash", its reports going to `server`; returns
    the process once the crash dialog is up. The prefix holds a torrent, so
    the copy started after the crash runs until it is quit: a downloader
    without torrents ends itself after its first scan, a window too short to
    be sure to catch."""
    wine.stay_running(quiet=True)
    subprocess.run(["wine", "reg", "add", OPTIONS_KEY, "/v", "CrashReportServer", "/t", "REG_SZ", "/d",
                    server.url + "/register_dump.php", "/f"], env=wine.env, check=True, timeout=60,
                   capture_output=True)
    crashed = wine.start_exe("C:\\crv\\CRV.exe", "--crash")
    caption = probe_ok(wine, "dialog", CRASH_CAPTION, "120000", timeout=150)
    assert caption.startswith(CRASH_CAPTION)
    return crashed


def test_crash_option_send_then_restart(wine, crv_copy, server):
    crashed = start_crashing(wine, server)
    screenshot("crash-dialog")
    probe_ok(wine, "dialog-set", CRASH_CAPTION, "1008", "me@example.org")
    probe_ok(wine, "dialog-click", CRASH_CAPTION, "1001", "20000")  # Restart, after the countdown
    assert probe_ok(wine, "dialog", "Dialog", "60000", timeout=90) == "Dialog"
    screenshot("ticket-dialog")
    assert probe_ok(wine, "dialog-get", "Dialog", "1") == "Restart"
    probe_ok(wine, "dialog-click", "Dialog", "1", "5000")
    assert crashed.wait(timeout=60) == 255

    assert len(server.requests) == 1
    request = server.requests[0]
    assert request["problems"] == [] and request["received"] == request["length"]
    assert request["user_agent"] == "Halyard Uploader/0.1"
    parts = {name: (filename, payload) for name, filename, payload in request["parts"]}
    assert [name for name, _, _ in request["parts"]] == ["email", "sysinfo", "dump", "log", "submit"]
    assert parts["email"][1] == b"me@example.org"
    assert parts["sysinfo"][1].startswith(b"Version : 2.0.120 (amd64)\n")
    dumps = list(crv_copy.glob("CRV-2.0.120.amd64-*.dmp"))
    assert len(dumps) == 1
    assert parts["dump"][0] == dumps[0].name
    assert parts["dump"][1] == dumps[0].read_bytes()
    assert read_minidump(parts["dump"][1])["code"] == ACCESS_VIOLATION
    assert parts["log"][0] == dumps[0].stem + ".log"

    # The restarted copy runs; the sent report removed the crashed run's entry.
    assert wine.wait_window(JOB_MANAGER_CLASS, 60000)
    assert wait_until(lambda: len(marker_ids(wine)) == 1, timeout=30), marker_ids(wine)
    assert crashed.pid not in marker_ids(wine)
    wine.quit_client()
    assert wine.probe_run("wait-gone", JOB_MANAGER_CLASS, "60000", timeout=90)[0] == 0


def test_crash_option_exit_without_sending(wine, crv_copy, server):
    crashed = start_crashing(wine, server)
    assert len(marker_ids(wine)) == 1
    # The close box after the countdown: Exit without sending, though the box is checked.
    probe_ok(wine, "dialog-close", CRASH_CAPTION, "1057", "20000")
    assert crashed.wait(timeout=60) == 255
    time.sleep(1)
    assert server.requests == []
    dumps = list(crv_copy.glob("CRV-2.0.120.amd64-*.dmp"))
    assert len(dumps) == 1
    assert read_minidump(dumps[0].read_bytes())["code"] == ACCESS_VIOLATION

    # The crashed run left its entry; the next start prunes it.
    left = marker_ids(wine)
    assert len(left) == 1
    restarted = wine.start_exe("C:\\crv\\CRV.exe")
    assert wine.wait_window(JOB_MANAGER_CLASS, 60000)
    assert wait_until(lambda: len(marker_ids(wine)) == 1 and marker_ids(wine) != left, timeout=30), marker_ids(wine)
    wine.quit_client()
    assert restarted.wait(timeout=60) == 0


def trace_records(data):
    """The records of a trace log: (code, fields), fields a list of (tag, value)."""
    assert data[:9] == b"FTL\0\x15\x02\x04\x02\x08", data[:21]
    assert data[9:17] == bytes(range(8)) and struct.unpack_from("<I", data, 17)[0] == 1000
    sizes = {b"p": ("<Q", 8), b"L": ("<Q", 8), b"l": ("<q", 8), b"I": ("<I", 4), b"i": ("<i", 4), b"b": ("<?", 1)}
    records = []
    at = 21
    while at < len(data):
        _, code, _, length = struct.unpack_from("<HHIH", data, at)
        assert 10 <= length <= 256 and at + length <= len(data), (at, length)
        fields = []
        field = at + 10
        while field < at + length:
            tag = data[field:field + 1]
            field += 1
            if tag == b"S":
                size, = struct.unpack_from("<H", data, field)
                fields.append(("S", data[field + 2:field + 2 + size]))
                field += 2 + size
            else:
                form, size = sizes[tag]
                fields.append((tag.decode(), struct.unpack_from(form, data, field)[0]))
                field += size
        assert field == at + length, (at, code, fields)
        records.append((code, fields))
        at += length
    return records


def test_running_client_crash_log_holds_the_loop_and_session_records(wine, crv_copy, server):
    """A fault in a client that has run its message loop: the report's trace
    log holds the session set-up's records and the loop's three per message."""
    subprocess.run(["wine", "reg", "add", OPTIONS_KEY, "/v", "CrashReportServer", "/t", "REG_SZ", "/d",
                    server.url + "/register_dump.php", "/f"], env=wine.env, check=True, timeout=60,
                   capture_output=True)
    wine.stay_running(quiet=True)
    client = wine.start_exe("C:\\crv\\CRV.exe")
    assert wine.wait_window(JOB_MANAGER_CLASS, 60000)
    # A message only this test sends (a number the window does not handle):
    # its record names the window and the values.
    marker, marker_w, marker_l = 0x0700, 0x5EED0001, 0x0BAD0002
    probe_ok(wine, "post", JOB_MANAGER_CLASS, str(marker), str(marker_w), str(marker_l))
    window = int(probe_ok(wine, "crash", JOB_MANAGER_CLASS))
    # Wine's minidump of a client with its session up takes minutes, not seconds.
    assert probe_ok(wine, "dialog", CRASH_CAPTION, "400000", timeout=450).startswith(CRASH_CAPTION)
    probe_ok(wine, "dialog-close", CRASH_CAPTION, "1057", "20000")
    assert client.wait(timeout=60) == 255
    logs = list(crv_copy.glob("CRV-2.0.120.amd64-*.log"))
    assert len(logs) == 1, list(crv_copy.iterdir())
    records = trace_records(logs[0].read_bytes())
    codes = [code for code, _ in records]

    # The session set-up: creation around the port, the extensions' steps and the four features.
    enter = codes.index(0x4003)
    assert records[enter][1][0] == ("S", b"LT") and [tag for tag, _ in records[enter][1]] == ["S", "i", "i", "i", "i"]
    leave = codes.index(0xC003, enter)
    inside = records[enter + 1:leave]
    ports = [fields for code, fields in inside if code == 5]
    assert len(ports) == 1 and ports[0][0][0] == "I", ports
    assert [fields[0][1] for code, fields in inside if code == 6] == [0, 1, 2, 3, 4]
    features = {code: fields for code, fields in inside if code in (7, 11, 12, 13)}
    # The hermetic prefix turned all four off: each read succeeded with false.
    assert features == {code: [("i", 0), ("b", False)] for code in (7, 11, 12, 13)}, features

    # The message loop: enter (the MSG's address), the message, leave, for the marker.
    taken = [i for i, (code, fields) in enumerate(records)
             if code == 2 and fields == [("p", window), ("I", marker), ("L", marker_w), ("l", marker_l)]]
    assert len(taken) == 1, ([r for r in records if r[0] == 2][-5:], len(records))
    before, after = records[taken[0] - 1], records[taken[0] + 1]
    assert before[0] == 0x4001 and [tag for tag, _ in before[1]] == ["p"] and before[1][0][1] != 0
    assert after == (0xC001, [])
    # Every message the loop took has its three records.
    loop = [code for code in codes if code in (0x4001, 2, 0xC001)]
    assert loop.count(0x4001) >= loop.count(2) > 0
    assert abs(loop.count(0x4001) - loop.count(0xC001)) <= 1

