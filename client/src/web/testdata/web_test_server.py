#!/usr/bin/env python3
"""A recording HTTP(S) server for the tests of the web requests and the screens that make them,
on 127.0.0.1.

Usage: web_test_server.py [--tls]

Prints one JSON line when ready: {"port": P} and, with --tls, "ca" (the CA that signed the
server's certificate for localhost and 127.0.0.1), "other_ca" (an unrelated CA) and
"wrong_name_port" (a second listener whose certificate names another host).

Commands arrive as JSON lines on standard input; each is answered by {"ack": N}:
  {"route": "METHOD /path?query", "responses": [R, ...]}   answers in order, the last repeats
  {"release": "NAME"}                                       lets held answers named NAME go
where R holds "status" (default 200), "body" (text), "body_hex", "body_repeat": [text, count],
"headers" ({name: value}; a "Content-Length" given here replaces the true one), "hold": "NAME"
(the answer waits until NAME is released, 10 minutes at most), "delay_s": seconds (a slow
service: the answer waits that long), "close": true (the connection closes after the answer, so a body shorter than its
Content-Length ends cut short), "endless": true (after the headers the body is sent again and
again, a piece every few milliseconds, under a Content-Length of 2^40, until the client goes away
or 40 s pass), "chunks": [text, ...] (the body sent chunked, one chunk per text, instead of
"body"; "trailers": [line, ...] then follow the last chunk, each line written as given), or
"hang": true (no answer until the client goes away), "drop": true (the connection closes with no
answer at all), or "flood": KIND (an answer that never ends
where a body or its headers should: "trailers" after a chunked body of "{}", "headers" before any
body ("refusal_headers" the same after a status of 400), "interim" 100 Continue answers, "line"
one header line, "trailer_line" one trailer line, or "chunk_extension" the extension of a
chunk-size line, after the headers of a chunked answer ("error_chunk_extension": of an answer of
status 503), or "error_body" the body of an answer of status 500 under a Content-Length of 2^40; sent until the client goes away or 40 s pass, in writes of 16 KiB through a small
send buffer, or with "flood_block_bytes": N in writes of N bytes through the system's own, as fast
as the client reads; "flood_pause_s": S waits S seconds after each write: a trickle that costs the
client next to no CPU).
Every request is printed as {"log": {"request_line", "headers": [[name, value]...], "body_hex",
"in_flight", "t"}} before it is answered ("t": this machine's monotonic clock, in seconds, when
its body had arrived), "in_flight" counting the requests of the same request line
that have arrived and not been answered yet, this one included (a request stops counting just
before its answer is sent, so a client that waits for each answer never sees 2), and as
{"answered": "request line"} once its answer is written, with "bytes": N after a flood (every
byte the client was sent before it went away); unknown routes get 404. A GET of
/_test/received is answered at once with {"count": N}, the requests logged so far, and is not
logged itself: a forked test process, which must not read the output its parent reads, learns
from it that the service has a request. End of standard input stops the server and lets every
held answer go.
"""

import fcntl
import json
import os
import select
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

routes = {}
gates = {}
in_flight = {}
F_SETPIPE_SZ = 1031  # Linux
lock = threading.RLock()  # emit() takes it too, also while a count is updated under it
HANG_LIMIT_S = 20.0
RECEIVED_PATH = "/_test/received"
received = [0]  # requests logged so far
# A held answer waits for its release, or for the end of the input that stops the server; a test
# relies on it staying held however slow the machine, so the limit only frees a forgotten one.
HOLD_LIMIT_S = 600.0
ENDLESS_LIMIT_S = 40.0
FLOOD_BLOCK_BYTES = 16 * 1024

# (what goes first, what repeats) of each flood.
FLOODS = {
    "trailers": (b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n",
                 b"X-Trailer: " + b"t" * 77 + b"\r\n"),
    "headers": (b"HTTP/1.1 200 OK\r\n", b"X-Header: " + b"h" * 78 + b"\r\n"),
    "refusal_headers": (b"HTTP/1.1 400 Bad Request\r\n", b"X-Header: " + b"h" * 78 + b"\r\n"),
    "interim": (b"", b"HTTP/1.1 100 Continue\r\n\r\n"),
    "line": (b"HTTP/1.1 200 OK\r\nX-Line: ", b"l" * 64),
    "trailer_line": (b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\nX-Line: ", b"l" * 64),
    "chunk_extension": (b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2;x=", b"e" * 64),
    "error_chunk_extension": (b"HTTP/1.1 503 Service Unavailable\r\nTransfer-Encoding: chunked\r\n\r\n2;x=", b"e" * 64),
    "error_body": (b"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 1099511627776\r\n\r\n", b"b" * 64),
}


def widen_stdout():
    """A request is logged before it is answered, and a test may read the log only at its end:
    room for thousands of lines keeps the handlers from stalling on a full pipe meanwhile."""
    try:
        fcntl.fcntl(sys.stdout.fileno(), F_SETPIPE_SZ, 1 << 20)
    except OSError:
        pass  # not a pipe, or more than this system allows: the default room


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
        arrived = time.monotonic()
        if self.command == "GET" and self.path == RECEIVED_PATH:
            with lock:
                data = json.dumps({"count": received[0]}).encode()
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
            return
        with lock:
            in_flight[self.requestline] = in_flight.get(self.requestline, 0) + 1
            received[0] += 1
            emit({"log": {"request_line": self.requestline,
                          "headers": [[k, v] for k, v in self.headers.items()],
                          "body_hex": body.hex(), "in_flight": in_flight[self.requestline], "t": arrived}})
        self.counted = True
        try:
            self.answer()
        finally:
            self.stop_counting()

    def stop_counting(self):
        with lock:
            if self.counted:
                in_flight[self.requestline] -= 1
                self.counted = False

    def answer(self):
        key = self.command + " " + self.path
        with lock:
            queue = routes.get(key)
            answer = None
            if queue:
                answer = queue[0] if len(queue) == 1 else queue.pop(0)
        if answer is None:
            answer = {"status": 404}
        # A hold comes before whatever the answer is, a dropped connection too.
        if "hold" in answer:
            gate(answer["hold"]).wait(HOLD_LIMIT_S)
        if answer.get("drop"):
            self.close_connection = True
            emit({"answered": self.requestline})
            return
        if answer.get("hang"):
            # Wait for the client to give up and close; bounded so the server never lingers.
            select.select([self.connection], [], [], HANG_LIMIT_S)
            self.close_connection = True
            return
        if "flood" in answer:
            self.stop_counting()
            sent = self.send_flood(*FLOODS[answer["flood"]], answer.get("flood_block_bytes"),
                                   answer.get("flood_pause_s"))
            self.close_connection = True
            emit({"answered": self.requestline, "bytes": sent})
            return
        if "delay_s" in answer:
            time.sleep(min(float(answer["delay_s"]), HOLD_LIMIT_S))
        if "body_hex" in answer:
            data = bytes.fromhex(answer["body_hex"])
        elif "body_repeat" in answer:
            text, count = answer["body_repeat"]
            data = (text * count).encode("utf-8")
        else:
            data = answer.get("body", "").encode("latin-1")
        headers = dict(answer.get("headers", {}))
        chunks = answer.get("chunks")
        if chunks is not None:
            headers["Transfer-Encoding"] = "chunked"
        if answer.get("endless"):
            headers["Content-Length"] = str(1 << 40)
        self.stop_counting()
        try:
            self.send_response(answer.get("status", 200))
            for name, value in headers.items():
                self.send_header(name, value)
            if "Content-Length" not in headers and chunks is None:
                self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            if answer.get("endless"):
                self.send_endlessly(data or b"x" * 1024)
            elif chunks is not None:
                self.send_chunked(chunks, answer.get("trailers", []))
            else:
                self.wfile.write(data)
                self.wfile.flush()
        except OSError:  # the client went away (a refused or stopped download)
            self.close_connection = True
        if answer.get("close") or answer.get("endless"):
            self.close_connection = True
        emit({"answered": self.requestline})

    def send_flood(self, head, piece, block_bytes=None, pause_s=None):
        """Writes head, then piece again and again; returns the bytes written."""
        block = piece * max(1, (block_bytes or FLOOD_BLOCK_BYTES) // len(piece))
        sent = 0
        if block_bytes is None:
            # Little room on this side, so the count stays near what the client read.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, FLOOD_BLOCK_BYTES)
        self.connection.settimeout(ENDLESS_LIMIT_S)
        deadline = time.monotonic() + ENDLESS_LIMIT_S
        try:
            self.wfile.write(head)
            sent += len(head)
            while time.monotonic() < deadline:
                self.wfile.write(block)
                self.wfile.flush()
                sent += len(block)
                if pause_s:
                    time.sleep(float(pause_s))
        except OSError:  # the client went away, as it should
            pass
        return sent

    def send_chunked(self, chunks, trailers):
        for text in chunks:
            data = text.encode("latin-1")
            self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
        self.wfile.write(b"0\r\n" + b"".join(line.encode("latin-1") + b"\r\n" for line in trailers) + b"\r\n")
        self.wfile.flush()

    def send_endlessly(self, piece):
        # Bounded, so a client that never lets go cannot keep the server busy for good; a
        # client that reads nothing makes the write time out.
        self.connection.settimeout(ENDLESS_LIMIT_S)
        deadline = time.monotonic() + ENDLESS_LIMIT_S
        while time.monotonic() < deadline:
            self.wfile.write(piece)
            self.wfile.flush()
            time.sleep(0.005)

    do_GET = do_POST = do_DELETE = do_PUT = handle_any


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that cuts its request short (a cancelled or ended program) is no fault of the
        # server's: only other errors are printed.
        if not isinstance(sys.exc_info()[1], (ConnectionResetError, BrokenPipeError)):
            super().handle_error(request, client_address)


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_ca(folder, name):
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", name + ".key", "-out", name + ".pem", "-days", "2", "-subj", "/CN=Quillrow test " + name,
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
            cwd=folder)


def make_leaf(folder, name, alt_names):
    with open(os.path.join(folder, name + ".ext"), "w") as f:
        f.write("subjectAltName=" + alt_names + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", name + ".key", "-out", name + ".csr", "-subj", "/CN=" + name, cwd=folder)
    openssl("x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-set_serial", "2",
            "-days", "2", "-out", name + ".pem", "-extfile", name + ".ext", cwd=folder)


def serve(server, context, certificate):
    if context is not None:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(os.path.join(context, certificate + ".pem"), os.path.join(context, certificate + ".key"))
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()


def main():
    tls = "--tls" in sys.argv[1:]
    folder = tempfile.mkdtemp(prefix="quillrow-web-test-") if tls else None
    servers = []
    widen_stdout()
    try:
        ready = {}
        main_server = Server(("127.0.0.1", 0), Handler)
        main_server.daemon_threads = True
        servers.append(main_server)
        ready["port"] = main_server.server_address[1]
        if tls:
            make_ca(folder, "ca")
            make_ca(folder, "other_ca")
            make_leaf(folder, "server", "DNS:localhost,IP:127.0.0.1")
            make_leaf(folder, "wrong_name", "DNS:wrong.invalid")
            wrong = Server(("127.0.0.1", 0), Handler)
            wrong.daemon_threads = True
            servers.append(wrong)
            serve(wrong, folder, "wrong_name")
            ready.update(ca=os.path.join(folder, "ca.pem"), other_ca=os.path.join(folder, "other_ca.pem"),
                         wrong_name_port=wrong.server_address[1])
        serve(main_server, folder, "server")
        emit(ready)
        count = 0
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
        for s in servers:
            s.server_close()
        if folder:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
