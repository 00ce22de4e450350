"""The loopback HTTP server the Python test servers share: a threading
server on 127.0.0.1 with a free port, the handler base with its reply, and
--run, which starts a server, runs a command with the server's address in an
environment variable (proxies removed) and exits with the command's code."""
import argparse
import http.server
import os
import subprocess
import sys
import threading


class ReplyHandler(http.server.BaseHTTPRequestHandler):
    """Quiet, HTTP/1.1, one request a connection; replies are never cached."""
    protocol_version = "HTTP/1.1"
    default_content_type = "text/plain"

    def log_message(self, *args):
        pass

    def reply(self, status, body, content_type=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type or self.default_content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)


class LoopbackServer:
    """The server on a daemon thread, the given attributes set on it (the
    handler reads them as self.server.NAME) and an empty request list;
    stop() ends it."""

    def __init__(self, handler, **attributes):
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.httpd.daemon_threads = True
        self.httpd.requests = []
        for name, value in attributes.items():
            setattr(self.httpd, name, value)
        self.thread = threading.Thread(target=self.httpd.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True)
        self.thread.start()

    @property
    def url(self):
        return "http://127.0.0.1:%d" % self.httpd.server_address[1]

    @property
    def requests(self):
        return self.httpd.requests

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def run_main(make_server, variable):
    """The command line `--run COMMAND...`: runs the command against the
    server make_server() starts, with its address in `variable`."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--run", nargs=argparse.REMAINDER, required=True)
    args = parser.parse_args()
    server = make_server()
    env = dict(os.environ, **{variable: server.url})
    for proxy in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"):
        env.pop(proxy, None)
    try:
        code = subprocess.run(args.run, env=env, timeout=540).returncode
    finally:
        server.stop()
    sys.exit(code)
