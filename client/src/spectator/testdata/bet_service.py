#!/usr/bin/env python3
"""A recording web API for the bet panel's tests, on 127.0.0.1 (plain HTTP).

Usage: bet_service.py

Prints {"port": P} when ready. Commands arrive as JSON lines on standard input, each answered
by {"ack": N}:
  {"route": "METHOD /path?query", "responses": [R, ...]}  answers in order, the last repeats
  {"release": "NAME"}                                        lets held answers named NAME go
R holds "status" (default 200), "body" (text) and optionally "hold": "NAME" (the answer waits
until NAME is released). Every request is printed as {"log": {"request_line", "headers",
"body_hex"}} when it arrives and {"answered": "request line"} once its answer is written.
Unknown routes get 404. End of standard input stops the server.
"""

import json
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

routes = {}
gates = {}
lock = threading.Lock()
HOLD_LIMIT_S = 20.0


def emit(obj):
    with lock:
        sys.stdout.write(json.dumps(obj) + "\n")
        sys.stdout.flush()


def gate(name):
    with lock:
        return gates.setdefault(name, threading.Event())


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length > 0 else b""
        emit({"log": {"request_line": self.requestline,
                      "headers": [[k, v] for k, v in self.headers.items()],
                      "body_hex": body.hex()}})
        with lock:
            queue = routes.get(self.command + " " + self.path)
            answer = None
            if queue:
                answer = queue[0] if len(queue) == 1 else queue.pop(0)
        if answer is None:
            answer = {"status": 404}
        if "hold" in answer:
            gate(answer["hold"]).wait(HOLD_LIMIT_S)
        data = answer.get("body", "").encode("utf-8")
        try:
            self.send_response(answer.get("status", 200))
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
            self.wfile.flush()
        except OSError:
            self.close_connection = True
        emit({"answered": self.requestline})

    do_GET = do_POST = do_DELETE = handle_any


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    emit({"port": server.server_address[1]})
    count = 0
    try:
        for line in sys.stdin:
            if not line.strip():
                continue
            cmd = json.loads(line)
            if "route" in cmd:
                with lock:
                    routes[cmd["route"]] = list(cmd["responses"])
            if "release" in cmd:
                gate(cmd["release"]).set()
            count += 1
            emit({"ack": count})
    finally:
        for event in list(gates.values()):
            event.set()
        server.server_close()


if __name__ == "__main__":
    main()
