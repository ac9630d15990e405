#!/usr/bin/env python3
"""A version and download server for the updater's tests, on 127.0.0.1 over plain HTTP.

Usage: update_server.py VERSION_JSON_FILE ZIP_FILE [--no-length | --cut-short | --declare=N]

GET /version answers the JSON file's bytes; GET /update.zip the zip's bytes, with a
Content-Length header unless --no-length is given (then the body ends when the connection
closes); with --cut-short the header promises 1000 bytes more than are sent before the
connection closes. With --declare=N the header promises N bytes, and the body is held back
until the client has had HOLD_S to close the connection on those headers alone (within the
client's 5 s wait for a body byte); then it is sent, and {"body_sent": n} tells how many of its
bytes went out. Anything else is 404. Prints {"port": P} when ready, then one {"get": path}
line per request; ends when its standard input closes.
"""

import json
import select
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

VERSION_FILE, ZIP_FILE = sys.argv[1], sys.argv[2]
NO_LENGTH = "--no-length" in sys.argv[3:]
CUT_SHORT = "--cut-short" in sys.argv[3:]
DECLARED = next((int(a.split("=", 1)[1]) for a in sys.argv[3:] if a.startswith("--declare=")), None)
HOLD_S = 3.0
lock = threading.Lock()


def emit(obj):
    with lock:
        sys.stdout.write(json.dumps(obj) + "\n")
        sys.stdout.flush()


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        emit({"get": self.path})
        if self.path == "/version":
            with open(VERSION_FILE, "rb") as f:
                body = f.read()
            length = True
        elif self.path == "/update.zip":
            with open(ZIP_FILE, "rb") as f:
                body = f.read()
            length = not NO_LENGTH
        else:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(200)
        if DECLARED is not None and self.path == "/update.zip":
            self.send_header("Content-Length", str(DECLARED))
            self.end_headers()
            self.send_held_back(body)
            return
        if length:
            self.send_header("Content-Length", str(len(body) + (1000 if CUT_SHORT and self.path != "/version" else 0)))
        self.end_headers()
        try:
            # In pieces, so the client sees the body arrive over time.
            for i in range(0, len(body), 16384):
                self.wfile.write(body[i:i + 16384])
        except OSError:
            pass
        self.close_connection = True

    def send_held_back(self, body):
        sent = 0
        try:
            readable, _, _ = select.select([self.connection], [], [], HOLD_S)
            closed = bool(readable) and self.connection.recv(1) == b""
            if not closed:
                for i in range(0, len(body), 16384):
                    sent += self.connection.send(body[i:i + 16384])
        except OSError:
            pass
        emit({"body_sent": sent})
        self.close_connection = True


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    emit({"port": server.server_address[1]})
    sys.stdin.read()
    server.server_close()


if __name__ == "__main__":
    main()
