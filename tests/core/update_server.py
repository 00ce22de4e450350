#!/usr/bin/env python3
"""The update and translation server on 127.0.0.1 for tests.

/bin/version.php   the version reply the test chose (see VERSION_REPLIES), by
                   the first query part "reply=NAME" or the server's default
/bin/update.php    an unsigned installer (a few hundred bytes), or 500 with
                   "version=9.9.9"
/bin/translation.php  a package of the records the test set, or 500 when
                   none is set
/set?NAME          sets the default version reply
/requests          the request lines seen, one per line

With --run, starts the server, runs the command with CRV_UPDATE_SERVER set to
http://127.0.0.1:PORT and exits with its exit code. Imported, UpdateServer()
runs it on a thread.
"""
import pathlib
import struct
import sys
import zlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tools"))
from loopback_http import LoopbackServer, ReplyHandler, run_main  # noqa: E402

VERSION_REPLIES = {
    "newer": (200, b"2.0.121"),
    "equal": (200, b"2.0.120"),
    "older": (200, b"2.0.119"),
    "lineend": (200, b"2.1.0\r\n"),
    "empty": (200, b""),
    "huge": (200, b"9" * (100 * 1024)),
    "error": (500, b"2.0.121"),
    "nul": (200, b"2.0.121\0junk"),
}


def record(flags, name, data, compress=False):
    """One payload record; with compress, data is zlib-compressed first."""
    if compress:
        data = zlib.compress(data, 9)
        flags |= 0x8001
    return b"CRVP" + struct.pack("<IH", len(data), flags) + name.encode("utf-16-le")[:64].ljust(64, b"\0") + data


def language_file(code, name, extra=b""):
    return (b"\xef\xbb\xbfcode=" + code.encode() + b"\r\nname=" + name.encode("utf-8") +
            b"\r\nversion=2.0.120\r\n" + extra)


class Handler(ReplyHandler):
    default_content_type = "application/octet-stream"

    def do_GET(self):
        server = self.server
        server.requests.append(self.path)
        path, _, query = self.path.partition("?")
        parts = query.split("&") if query else []
        if path == "/bin/version.php":
            name = server.version_reply
            for part in parts:
                if part.startswith("reply="):
                    name = part[len("reply="):]
            status, body = VERSION_REPLIES[name]
            self.reply(status, body, "text/plain")
        elif path == "/bin/update.php":
            if "version=9.9.9" in parts:
                self.reply(500, b"no such version", "text/plain")
            else:
                self.reply(200, b"MZ" + b"\0" * 62 + b"not a signed installer" * 20)
        elif path == "/bin/translation.php":
            if server.package is None:
                self.reply(500, b"no package", "text/plain")
            else:
                self.reply(200, server.package)
        elif path == "/set":
            server.version_reply = query
            self.reply(200, b"ok", "text/plain")
        elif path == "/requests":
            self.reply(200, "\n".join(server.requests).encode(), "text/plain")
        else:
            self.reply(404, b"not found", "text/plain")


class UpdateServer(LoopbackServer):
    def __init__(self, version_reply="newer", package=None):
        super().__init__(Handler, version_reply=version_reply, package=package)

    def set_package(self, package):
        self.httpd.package = package


def main():
    # The package the unit tests ask for with "rus" and "deu": two languages,
    # one compressed, and records that must be refused.
    package = (record(0x0020, "rus.lng", language_file("rus", "Русский (test)", "343=Закрыть?\r\n".encode("utf-8")))
               + record(0x0020, "deu", language_file("deu", "Deutsch (test)"), compress=True)
               + record(0x0100, "t.torrent", b"d4:infoe")
               + record(0x0020, "..\\evil", b"code=xxx\r\n")
               + record(0x0020, "fra", b"code=fra\r\n"))
    run_main(lambda: UpdateServer(package=package), "CRV_UPDATE_SERVER")


if __name__ == "__main__":
    main()
