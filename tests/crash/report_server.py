#!/usr/bin/env python3
"""A crash-report server on 127.0.0.1 for tests: parses the multipart body,
checks it and answers as the report server does.

Paths:
  /register_dump.php  checks the body; replies the marker, a TICKET and what it read
  /error500           answers 500 with an HTML page
  /noticket           the marker and a line without a ticket
  /badticket          a ticket that is not digits
  /trickle            the reply in single bytes, one every 100 ms (at most 20 s)
  /html               a text/html reply with the marker

With --run, starts the server, runs the command with CRV_REPORT_SERVER set to
http://127.0.0.1:PORT and exits with its exit code.
"""
import email.parser
import email.policy
import hashlib
import pathlib
import re
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tools"))
from loopback_http import LoopbackServer, ReplyHandler, run_main  # noqa: E402

MARKER = b"--- Corvane DUMP was registered ---"
TICKET = "12345"


def parse_multipart(content_type, body):
    """The parts of a multipart/form-data body as (name, filename, bytes), and
    the problems found with its form."""
    problems = []
    m = re.match(r'multipart/form-data; boundary="([^"]+)"$', content_type or "")
    if not m:
        return [], ["bad content type: %r" % content_type]
    boundary = m.group(1).encode()
    delimiter = b"--" + boundary
    if not body.endswith(delimiter + b"--\r\n"):
        problems.append("no closing delimiter")
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: multipart/form-data; boundary=\"" + boundary + b"\"\r\n\r\n" + body)
    parts = []
    for part in message.iter_parts():
        disposition = part.get("Content-Disposition", "")
        name = part.get_param("name", header="content-disposition")
        filename = part.get_param("filename", header="content-disposition")
        payload = part.get_payload(decode=True) or b""
        if not disposition.startswith("form-data"):
            problems.append("part without form-data")
        parts.append((name, filename, payload))
        # A boundary found inside a part would have split it.
        if boundary.lower() in payload.lower():
            problems.append("boundary inside part %s" % name)
    if body.count(delimiter) != len(parts) + 1:
        problems.append("delimiters %d for %d parts" % (body.count(delimiter), len(parts)))
    return parts, problems


class Handler(ReplyHandler):
    default_content_type = "text/plain; charset=UTF-8"

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = b""
        self.connection.settimeout(20)
        try:
            while len(body) < length:
                chunk = self.rfile.read(min(65536, length - len(body)))
                if not chunk:
                    break
                body += chunk
        except OSError:
            pass
        parts, problems = parse_multipart(self.headers.get("Content-Type"), body)
        if len(body) != length:
            problems.append("got %d of %d bytes" % (len(body), length))
        record = {"path": self.path, "length": length, "received": len(body), "parts": parts,
                  "problems": problems, "user_agent": self.headers.get("User-Agent", "")}
        self.server.requests.append(record)
        path = self.path.split("?")[0]
        if path == "/error500":
            self.reply(500, b"<html><body>Internal error</body></html>", "text/html")
        elif path == "/noticket":
            self.reply(200, MARKER + b"\r\nSTATUS = stored\n")
        elif path == "/badticket":
            self.reply(200, MARKER + b"\nTICKET = 12a45\n")
        elif path == "/html":
            self.reply(200, MARKER + b"\nTICKET = 777\n", "text/html")
        elif path == "/trickle":
            text = MARKER + b"\nTICKET = " + TICKET.encode() + b"\n" + b"X = " + b"y" * 150 + b"\n"
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(text)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.flush()
            end = time.monotonic() + 20
            try:
                for i in range(len(text)):
                    if time.monotonic() > end:
                        break
                    self.wfile.write(text[i:i + 1])
                    self.wfile.flush()
                    self.server.trickled = i + 1
                    time.sleep(0.1)
            except OSError:
                pass
        else:
            lines = [MARKER.decode(), "TICKET = " + TICKET if not problems else "PROBLEMS = " + "; ".join(problems)]
            lines.append("PARTS = " + ",".join(name or "?" for name, _, _ in parts))
            for name, filename, payload in parts:
                lines.append("%s.size = %d" % (name, len(payload)))
                lines.append("%s.sha1 = %s" % (name, hashlib.sha1(payload).hexdigest()))
                if filename is not None:
                    lines.append("%s.filename = %s" % (name, filename))
                if filename is None:
                    lines.append("%s.value = %s" % (name, payload.decode("utf-8", "replace").replace("\n", "|")))
            lines.append("LENGTH = %d of %d" % (len(body), length))
            self.reply(200, ("\n".join(lines) + "\n").encode("utf-8"))


class ReportServer(LoopbackServer):
    """The server on a thread; stop() ends it."""

    def __init__(self):
        super().__init__(Handler, trickled=0)


if __name__ == "__main__":
    run_main(ReportServer, "CRV_REPORT_SERVER")
