#!/usr/bin/python3
"""A spectator feed server for the feed tests, built on python3-websockets (not on the game's code).

Serves 127.0.0.1 on a free port and prints "PORT <n>" once listening. Every opening request is
logged to --log as one JSON line {"path", "headers": [[name, value], ...]}, and so is every TLS
server name received ({"sni": name}) and every connection end ({"closed": code}).

Paths:
  /hopN/...          redirect (302) to /hop<N-1>/... : relative Location for even N, absolute
                     ws(s)://127.0.0.1:port/... for odd N; /hop0/... is served like the rest
  /downgrade/...     redirect (302) from this server to ws://127.0.0.1:<port>/ws/spectate
  anything ending in /ws/spectate: the feed, as --mode says
  anything else      404

--status N refuses every handshake with HTTP status N.

Modes:
  script  binary 01 02 03, text, binary (empty), ping, binary of 70,000 bytes, pong, then close
  drip    binary "n" every 20 ms until the client goes
  big     one binary message of --size bytes, then close
TLS (--tls, certificates written to --dir, ca.pem being the test CA):
  ca          a server certificate for localhost and 127.0.0.1 signed by the test CA
  wronghost   a certificate for other.example signed by the test CA
  selfsigned  a self-signed certificate for localhost and 127.0.0.1
"""
import argparse
import asyncio
import datetime
import http
import ipaddress
import json
import ssl
import sys
from pathlib import Path

import websockets
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

parser = argparse.ArgumentParser()
parser.add_argument("--mode", default="script", choices=["script", "drip", "big"])
parser.add_argument("--size", type=int, default=0)
parser.add_argument("--status", type=int, default=0)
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
            return http.HTTPStatus.FOUND, [("Location", location)], b""
    if path.startswith("/downgrade/"):
        return http.HTTPStatus.FOUND, [("Location", f"ws://127.0.0.1:{port}/ws/spectate")], b""
    if not path.endswith("/ws/spectate"):
        return http.HTTPStatus.NOT_FOUND, [], b"no such feed\n"
    return None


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
    except websockets.ConnectionClosed:
        pass
    finally:
        await ws.wait_closed()
        log({"closed": ws.close_code})


async def main():
    global port
    async with websockets.serve(feed, "127.0.0.1", 0, process_request=process_request, ssl=context,
                                max_size=None, compression=None) as server:
        port = server.sockets[0].getsockname()[1]
        print(f"PORT {port}", flush=True)
        await asyncio.Future()


asyncio.run(main())
