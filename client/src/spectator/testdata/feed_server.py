#!/usr/bin/python3
"""A spectator feed server for the feed tests, built on python3-websockets (not on the game's code).

Serves 127.0.0.1 on a free port and prints "PORT <n>" once listening. Every opening request is
logged to --log as one JSON line {"path", "headers": [[name, value], ...]}, and so is every TLS
server name received ({"sni": name}) and every connection end ({"closed": code}).

Paths:
  /hopN/...          redirect (302) to /hop<N-1>/... : relative Location for even N, absolute
                     ws(s)://127.0.0.1:port/... for odd N; /hop0/... is served like the rest.
                     With --hop-delay S each redirect is answered S seconds after its request
  /downgrade/...     redirect (302) from this server to ws://127.0.0.1:<port>/ws/spectate
  /far-scheme/...    redirect (302) to "gopher://" and 3,000 letters "g": an unsupported scheme the
                     client's error quotes
  anything ending in /ws/spectate: the feed, as --mode says
  anything else      404

--status N refuses every handshake with HTTP status N.

Modes:
  script  binary 01 02 03, text, binary (empty), ping, binary of 70,000 bytes, pong, then close
  drip    binary "n" every 20 ms until the client goes
  big     one binary message of --size bytes, then close
  flood   --count binary messages of --size bytes (at least 4) as fast as the client takes them,
          each starting with its sequence number (4 bytes, big-endian, from 0), then close;
          --count 0 floods until the client goes. Logs {"flooded": n} at the end
  seeds   --count frames [tick, [], [], [], seed, 2] back to back, frame i (from 0) with tick and
          seed i + 1, then frames of the last seed every 20 ms until the client goes
Modes that keep TCP open whatever the client does (a bare WebSocket server on a socket of its
own, no library): after the handshake a valid text message, then the frame [1, [], [], [], 7, 2]
(with --phase P the frame also carries phase P), then one of these; then it reads and drops what
comes until the client ends its stream (logs {"client_eof": true}), and never closes its own side:
it writes a ping every 100 ms until one fails because the client has closed its socket (logs
{"client_closed": true}), or 60 s pass (logs {"gave_up": true}):
  close-hold     a close frame (1000)
  overcap-hold   a binary frame header declaring 64 MiB + 1 bytes and 16 bytes of it
  hugelen-hold   a binary frame header declaring 2^63 - 1 bytes
  badtext-hold   a text message holding invalid UTF-8 (c3 28)
  silent-hold    one binary message of --size bytes (not a frame), then silence
  text-hold      a text message every 50 ms, and nothing else
  ping-hold      a ping every 50 ms, and nothing else
  close-reason-hold  a close frame (1011) with the reason "server restarting"
  masked-hold    a masked binary frame (servers must not mask)
  slow-hold      a binary frame header declaring 1,000 bytes, then one byte of it every 50 ms
  stalled-hold   a binary frame header declaring 1,000 bytes and 16 bytes of it, then nothing more
  taken-hold     a binary frame header declaring 1,000 bytes and none of them, sent with the
                 frame before it in one piece, so the client's read of that frame takes the
                 stalled message's start off the socket, then nothing more
  header-byte-hold  a ping; once the client's pong shows it reads again, the first byte of a
                 frame header, then nothing more
Flood modes (the same bare server): after the text message and the frame, frames as fast as the
client takes them until it goes or 60 s pass; logs {"flooded": bytes sent, "pongs": n} at the
end, n counting the client's pong frames:
  empty-cont-flood  a binary frame without payload or FIN, then empty continuation frames
  ping-flood        pings of 125 bytes
Modes whose upgrade answer never completes or is not one the client asked for (the same bare
server; each waits for the client to close, logging {"client_closed": true}, or gives up after
60 s):
  mute-upgrade      reads the request and never answers
  endless-headers   "HTTP/1.1 101 Switching Protocols", then a header line every 100 ms, never
                    the blank line that ends them
  huge-headers      a 101 answer with 10 MB of header lines
  deflate-upgrade   a valid 101 answer that also names the permessage-deflate extension, then
                    the hold modes' text message and frame
  protocol-upgrade  a valid 101 answer that also names the subprotocol "chat", then the same
TLS (--tls, certificates written to --dir, ca.pem being the test CA):
  ca          a server certificate for localhost and 127.0.0.1 signed by the test CA
  wronghost   a certificate for other.example signed by the test CA
  selfsigned  a self-signed certificate for localhost and 127.0.0.1
"""
import argparse
import asyncio
import base64
import datetime
import hashlib
import http
import ipaddress
import itertools
import json
import ssl
import struct
import sys
from pathlib import Path

import websockets
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

parser = argparse.ArgumentParser()
# What each hold mode sends once after the handshake's text message and frame ("silent-hold"'s
# message is built from --size), and what it then sends every 50 ms.
HOLD_MODES = {
    "close-hold": b"\x88\x02\x03\xe8",
    "overcap-hold": b"\x82\x7f" + struct.pack(">Q", (64 << 20) + 1) + bytes(16),
    "hugelen-hold": b"\x82\x7f" + struct.pack(">Q", (1 << 63) - 1),
    "badtext-hold": b"\x81\x02\xc3\x28",
    "silent-hold": b"",
    "text-hold": b"",
    "ping-hold": b"",
    "close-reason-hold": b"\x88\x13\x03\xf3server restarting",
    "masked-hold": b"\x82\x83\x01\x02\x03\x04\x00\x00\x00",
    "slow-hold": b"\x82\x7e\x03\xe8",
    "stalled-hold": b"\x82\x7e\x03\xe8" + bytes(16),
    "taken-hold": b"",
    "header-byte-hold": b"",
}
# What each flood mode sends first, and then again and again.
FLOOD_MODES = {
    "empty-cont-flood": (b"\x02\x00", b"\x00\x00"),
    "ping-flood": (b"", b"\x89\x7d" + b"p" * 125),
}
REPEATS = {"text-hold": b"\x81\x04tick", "ping-hold": b"\x89\x00", "slow-hold": b"s"}
UPGRADE_MODES = ["mute-upgrade", "endless-headers", "huge-headers", "deflate-upgrade", "protocol-upgrade"]
parser.add_argument("--mode", default="script",
                    choices=["script", "drip", "big", "flood", "seeds", *HOLD_MODES, *FLOOD_MODES,
                             *UPGRADE_MODES])
parser.add_argument("--size", type=int, default=0)
parser.add_argument("--count", type=int, default=0)
parser.add_argument("--status", type=int, default=0)
parser.add_argument("--phase", type=int, default=-1)
parser.add_argument("--hop-delay", type=float, default=0.0)
parser.add_argument("--tls", default="none", choices=["none", "ca", "wronghost", "selfsigned"])
parser.add_argument("--dir", default="")
parser.add_argument("--log", required=True)
args = parser.parse_args()

log_file = open(args.log, "a", buffering=1)


def log(entry):
    log_file.write(json.dumps(entry) + "\n")


def make_cert(subject_cn, sans, issuer_key, issuer_name, is_ca):
    key = ec.generate_private_key(ec.SECP256R1())
    now = datetime.datetime.now(datetime.timezone.utc)
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, subject_cn)])
    builder = (x509.CertificateBuilder()
               .subject_name(name)
               .issuer_name(issuer_name or name)
               .public_key(key.public_key())
               .serial_number(x509.random_serial_number())
               .not_valid_before(now - datetime.timedelta(hours=1))
               .not_valid_after(now + datetime.timedelta(days=1))
               .add_extension(x509.BasicConstraints(ca=is_ca, path_length=None), critical=True))
    if sans:
        builder = builder.add_extension(x509.SubjectAlternativeName(sans), critical=False)
    cert = builder.sign(issuer_key or key, hashes.SHA256())
    return key, cert


def write_pem(path, key, cert):
    path.write_bytes(cert.public_bytes(serialization.Encoding.PEM)
                     + (key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                          serialization.NoEncryption()) if key else b""))


def tls_context():
    out = Path(args.dir)
    ca_key, ca_cert = make_cert("Quillrow Test CA", None, None, None, True)
    write_pem(out / "ca.pem", None, ca_cert)
    local = [x509.DNSName("localhost"), x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]
    if args.tls == "ca":
        key, cert = make_cert("localhost", local, ca_key, ca_cert.subject, False)
    elif args.tls == "wronghost":
        key, cert = make_cert("other.example", [x509.DNSName("other.example")], ca_key, ca_cert.subject, False)
    else:
        key, cert = make_cert("localhost", local, None, None, False)
    write_pem(out / "server.pem", key, cert)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(out / "server.pem")

    def on_sni(sock, name, _ctx):
        log({"sni": name})
    ctx.sni_callback = on_sni
    return ctx


context = tls_context() if args.tls != "none" else None
scheme = "wss" if context else "ws"
port = 0


async def process_request(path, headers):
    log({"path": path, "headers": [[k, v] for k, v in headers.raw_items()]})
    if args.status:
        return http.HTTPStatus(args.status), [], b"refused\n"
    if path.startswith("/hop"):
        n_text, _, rest = path[4:].partition("/")
        n = int(n_text)
        if n > 0:
            target = f"/hop{n - 1}/{rest}"
            location = target if n % 2 == 0 else f"{scheme}://127.0.0.1:{port}{target}"
            await asyncio.sleep(args.hop_delay)
            return http.HTTPStatus.FOUND, [("Location", location)], b""
    if path.startswith("/downgrade/"):
        return http.HTTPStatus.FOUND, [("Location", f"ws://127.0.0.1:{port}/ws/spectate")], b""
    if path.startswith("/far-scheme/"):
        return http.HTTPStatus.FOUND, [("Location", "gopher://" + "g" * 3000)], b""
    if not path.endswith("/ws/spectate"):
        return http.HTTPStatus.NOT_FOUND, [], b"no such feed\n"
    return None


def small_frame(tick, seed):
    """[tick, [], [], [], seed, 2] in MessagePack, integers as uint 32."""
    return b"\x96\xce" + struct.pack(">I", tick) + b"\x90\x90\x90\xce" + struct.pack(">I", seed) + b"\x02"


async def feed(ws, path=None):
    try:
        if args.mode == "script":
            await ws.send(b"\x01\x02\x03")
            await ws.send("a text message is skipped")
            await ws.send(b"")
            await ws.ping(b"p")
            await ws.send(bytes(i % 251 for i in range(70000)))
            await ws.pong(b"unasked")
            await ws.close(1000, "match over")
        elif args.mode == "drip":
            while True:
                await ws.send(b"n")
                await asyncio.sleep(0.02)
        elif args.mode == "big":
            await ws.send(b"b" * args.size)
            await ws.close(1000, "match over")
        elif args.mode == "flood":
            filler = bytes(max(args.size, 4) - 4)
            sent = 0
            try:
                while args.count == 0 or sent < args.count:
                    await ws.send(struct.pack(">I", sent) + filler)
                    sent += 1
            finally:
                log({"flooded": sent})
            await ws.close(1000, "flood over")
        elif args.mode == "seeds":
            for i in range(args.count):
                await ws.send(small_frame(i + 1, i + 1))
            tick = args.count
            while True:
                tick += 1
                await ws.send(small_frame(tick, args.count))
                await asyncio.sleep(0.02)
    except websockets.ConnectionClosed:
        pass
    finally:
        await ws.wait_closed()
        log({"closed": ws.close_code})


def binary_message(payload):
    """One unmasked binary frame holding the whole payload."""
    n = len(payload)
    if n < 126:
        head = bytes([0x82, n])
    elif n < 1 << 16:
        head = b"\x82\x7e" + struct.pack(">H", n)
    else:
        head = b"\x82\x7f" + struct.pack(">Q", n)
    return head + payload


def first_frame():
    """[1, [], [], [], 7, 2], or with --phase the 11 fields up to the phase."""
    if args.phase < 0:
        return small_frame(1, 7)
    return b"\x9b" + small_frame(1, 7)[1:] + b"\x90\x90\x90\x90" + bytes([args.phase])


async def wait_for_client_close(reader):
    """Reads and drops until the client's end of the stream, or gives up after 60 s."""
    try:
        while await asyncio.wait_for(reader.read(65536), 60):
            pass
        log({"client_closed": True})
    except asyncio.TimeoutError:
        log({"gave_up": True})


async def answer_upgrade(request, writer):
    """The upgrade answer of each mode; false when the mode then only waits for the client."""
    lines = request.decode("latin-1").split("\r\n")
    headers = [line.split(":", 1) for line in lines[1:] if ":" in line]
    log({"path": lines[0].split(" ")[1], "headers": [[k.strip(), v.strip()] for k, v in headers]})
    if args.mode == "mute-upgrade":
        return False
    if args.mode == "endless-headers":
        writer.write(b"HTTP/1.1 101 Switching Protocols\r\n")
        for n in itertools.count():
            writer.write(b"X-Wait-%d: still coming\r\n" % n)
            await writer.drain()
            await asyncio.sleep(0.1)
    key = next(v.strip() for k, v in headers if k.strip().lower() == "sec-websocket-key")
    accept = base64.b64encode(hashlib.sha1((key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").encode()).digest())
    extra = {
        "huge-headers": b"".join(b"X-Pad-%d: %s\r\n" % (i, b"p" * 1000) for i in range(10000)),
        "deflate-upgrade": b"Sec-WebSocket-Extensions: permessage-deflate\r\n",
        "protocol-upgrade": b"Sec-WebSocket-Protocol: chat\r\n",
    }.get(args.mode, b"")
    writer.write(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 b"Sec-WebSocket-Accept: " + accept + b"\r\n" + extra + b"\r\n")
    return args.mode != "huge-headers"


def count_pongs(data, state):
    """Counts the client's pong frames in `data`, keeping partial frames in state["rest"]."""
    buf = state["rest"] + data
    at = 0
    while len(buf) - at >= 2:
        opcode, length = buf[at] & 0x0F, buf[at + 1] & 0x7F
        head = 2
        if length == 126:
            head, length = 4, int.from_bytes(buf[at + 2:at + 4], "big") if len(buf) - at >= 4 else None
        elif length == 127:
            head, length = 10, int.from_bytes(buf[at + 2:at + 10], "big") if len(buf) - at >= 10 else None
        if length is None:
            break
        size = head + (4 if buf[at + 1] & 0x80 else 0) + length
        if len(buf) - at < size:
            break
        if opcode == 0xA:
            state["pongs"] += 1
        at += size
    state["rest"] = buf[at:]


async def flood(reader, writer):
    """Sends the flood mode's frames until the client goes, counting its pongs meanwhile."""
    first, piece = FLOOD_MODES[args.mode]
    block = piece * max(1, 16384 // len(piece))
    state = {"rest": b"", "pongs": 0}
    sent = 0

    async def read_client():
        while True:
            data = await reader.read(65536)
            if not data:
                return
            count_pongs(data, state)

    reading = asyncio.ensure_future(read_client())
    loop = asyncio.get_running_loop()
    until = loop.time() + 60
    try:
        writer.write(first)
        sent += len(first)
        while loop.time() < until and not reading.done():
            writer.write(block)
            sent += len(block)
            await writer.drain()
    except ConnectionError:
        pass
    try:
        await asyncio.wait_for(reading, 5)
    except (ConnectionError, asyncio.TimeoutError):
        reading.cancel()
    log({"flooded": sent, "pongs": state["pongs"]})


async def hold_open(reader, writer):
    """A bare WebSocket server: handshake, one text and one binary message, the mode's bytes, and
    then it only reads (and repeats the mode's message); the TCP connection stays open until the
    client closes it."""
    try:
        request = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), 20)
        if not await answer_upgrade(request, writer):
            await writer.drain()
            await wait_for_client_close(reader)
            return
        writer.write(b"\x81\x07skip me")
        if args.mode == "taken-hold":
            writer.write(binary_message(first_frame()) + b"\x82\x7e\x03\xe8")
        else:
            writer.write(binary_message(first_frame()))
        if args.mode == "header-byte-hold":
            writer.write(b"\x89\x00")
            await writer.drain()
            await asyncio.wait_for(reader.readexactly(6), 20)  # the pong: 2 header bytes and the mask
            writer.write(b"\x82")
        if args.mode in FLOOD_MODES:
            await flood(reader, writer)
            return
        writer.write(binary_message(b"s" * args.size) if args.mode == "silent-hold" else HOLD_MODES.get(args.mode, b""))
        await writer.drain()
        # The client's end of the stream (its FIN) is noted, but our side stays open: from then on
        # a ping every 100 ms only shows whether the client's socket still exists.
        loop = asyncio.get_running_loop()
        until = loop.time() + 60
        repeat = REPEATS.get(args.mode)
        eof = False
        while loop.time() < until:
            if not eof:
                try:
                    data = await asyncio.wait_for(reader.read(65536), 0.05 if repeat else 0.1)
                except asyncio.TimeoutError:
                    data = None
                if data == b"":
                    eof = True
                    log({"client_eof": True})
                if repeat:
                    writer.write(repeat)
                    await writer.drain()
                continue
            await asyncio.sleep(0.1)
            writer.write(b"\x89\x00")
            await writer.drain()
        log({"gave_up": True})
    except (ConnectionError, asyncio.IncompleteReadError, asyncio.TimeoutError, StopIteration):
        log({"client_closed": True})
    finally:
        writer.close()


async def main():
    global port
    if args.mode in HOLD_MODES or args.mode in FLOOD_MODES or args.mode in UPGRADE_MODES:
        server = await asyncio.start_server(hold_open, "127.0.0.1", 0)
        port = server.sockets[0].getsockname()[1]
        print(f"PORT {port}", flush=True)
        async with server:
            await asyncio.Future()
    async with websockets.serve(feed, "127.0.0.1", 0, process_request=process_request, ssl=context,
                                max_size=None, compression=None) as server:
        port = server.sockets[0].getsockname()[1]
        print(f"PORT {port}", flush=True)
        await asyncio.Future()


asyncio.run(main())
