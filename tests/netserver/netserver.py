#!/usr/bin/env python3
"""A netcode 1.02 match server for the transport's tests, written from the protocol text alone.

It mints its own connect tokens, speaks the packet and channel framing (channel 0 unreliable,
1 and 2 reliable ordered), and runs one scripted scenario. An optional relay in front of it drops,
duplicates and reorders datagrams on a seeded schedule; the token then names the relay.

Standard output carries JSON lines: first {"token", "server_port", "relay_port"}, then events
({"event": ...}) and results ({"result": ...}). Stop it with SIGTERM.
"""
import argparse
import base64
import bisect
import json
import os
import random
import select
import socket
import struct
import sys
import time

from nacl import bindings as sodium
from nacl.exceptions import CryptoError

VERSION = b"NETCODE 1.02\x00"
TOKEN_BYTES = 2048
SLICE = 1200
CHANNELS = {0: ("unreliable", 5 * 1024 * 1024, None), 1: ("reliable", 1024 * 1024, 0.1), 2: ("reliable", 512 * 1024, 0.2)}


def emit(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()


def open_server():
    """A UDP socket on a free port of 127.0.0.1 and a netcode server on it with a random protocol id."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 * 1024 * 1024)
    return sock, NetcodeServer(sock, int.from_bytes(os.urandom(8), "little"))


def send_from_stranger(addr, *packets):
    """Sends the packets to addr from another port of this machine, as a stranger would."""
    stranger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    stranger.bind(("127.0.0.1", 0))
    for pkt in packets:
        stranger.sendto(pkt, addr)
    stranger.close()


# ---------------------------------------------------------------- netcode

def addr_entry_v4(addr):
    ip, port = addr
    return b"\x01" + socket.inet_aton(ip) + struct.pack("<H", port)


def addr_entry_v6_loopback(port):
    return b"\x02" + b"\x00\x00" * 7 + b"\x01\x00" + struct.pack("<H", port)


def parse_addresses(data, count):
    out, i = [], 0
    for _ in range(count):
        kind = data[i]
        if kind == 1:
            out.append((socket.inet_ntoa(data[i + 1:i + 5]), struct.unpack_from("<H", data, i + 5)[0]))
            i += 7
        elif kind == 2:
            out.append(("v6", struct.unpack_from("<H", data, i + 17)[0]))
            i += 19
        else:
            return None, i
    return out, i


def packet_nonce(seq):
    return b"\x00" * 4 + struct.pack("<Q", seq)


def seal(prefix_type, seq, body, key, protocol_id):
    n = max(1, (seq.bit_length() + 7) // 8)
    prefix = (n << 4) | prefix_type
    ad = VERSION + struct.pack("<Q", protocol_id) + bytes([prefix])
    return bytes([prefix]) + seq.to_bytes(n, "little") + sodium.crypto_aead_chacha20poly1305_ietf_encrypt(
        body, ad, packet_nonce(seq), key)


class ReplayWindow:
    def __init__(self):
        self.most_recent = 0
        self.slots = [None] * 256

    def seen(self, seq):
        if self.most_recent >= 256 and seq <= self.most_recent - 256:
            return True
        held = self.slots[seq % 256]
        return held is not None and held >= seq

    def record(self, seq):
        self.most_recent = max(self.most_recent, seq)
        self.slots[seq % 256] = seq


class Slot:
    def __init__(self, addr, c2s, s2c, timeout, index):
        self.addr, self.c2s, self.s2c, self.timeout, self.index = addr, c2s, s2c, timeout, index
        self.seq = 0
        self.replay = ReplayWindow()
        self.confirmed = False
        self.last_recv = self.last_sent = time.monotonic()


class NetcodeServer:
    MAX_CLIENTS = 4

    def __init__(self, sock, protocol_id, random_bytes=os.urandom, wall_clock=time.time):
        self.sock = sock
        self.addr = sock.getsockname()
        self.protocol_id = protocol_id
        self.random_bytes = random_bytes  # a seeded source makes every packet repeatable
        self.wall_clock = wall_clock
        self.private_key = random_bytes(32)
        self.challenge_key = random_bytes(32)
        self.challenge_seq = 0
        self.global_seq = 1 << 63
        self.pending = {}  # addr -> (c2s, s2c, timeout)
        self.slot = None   # one client is enough for these tests
        self.sent_datagrams = []  # (kind, bytes) for checks

    def mint(self, public_addr, timeout=5, lifetime=60, with_ipv6_first=True, keys=None):
        c2s, s2c = keys or (self.random_bytes(32), self.random_bytes(32))
        nonce = self.random_bytes(24)
        create = int(self.wall_clock())
        expire = create + lifetime
        client_id = int.from_bytes(self.random_bytes(8), "little")
        private = struct.pack("<QiI", client_id, timeout, 1) + addr_entry_v4(self.addr) + c2s + s2c + bytes(range(256))
        private = private.ljust(1008, b"\x00")
        ad = VERSION + struct.pack("<QQ", self.protocol_id, expire)
        sealed = sodium.crypto_aead_xchacha20poly1305_ietf_encrypt(private, ad, nonce, self.private_key)
        entries = [addr_entry_v4(public_addr)]
        if with_ipv6_first:
            entries.insert(0, addr_entry_v6_loopback(public_addr[1]))  # the client must skip it
        public = (VERSION + struct.pack("<QQQ", self.protocol_id, create, expire) + nonce + sealed +
                  struct.pack("<iI", timeout, len(entries)) + b"".join(entries) + c2s + s2c)
        token = public.ljust(TOKEN_BYTES, b"\x00")
        assert len(token) == TOKEN_BYTES
        return base64.b64encode(token).decode()

    def send(self, ptype, body, to=None, slot=None):
        slot = slot or self.slot
        pkt = seal(ptype, slot.seq, body, slot.s2c, self.protocol_id)
        slot.seq += 1
        slot.last_sent = time.monotonic()
        self.sock.sendto(pkt, to or slot.addr)
        return pkt

    def send_payload(self, payload):
        if self.slot is None:
            return
        if not self.slot.confirmed:
            self.send(4, struct.pack("<II", self.slot.index, self.MAX_CLIENTS))
        self.send(5, payload)

    def handle_request(self, data, addr):
        if len(data) != 1078 or data[1:14] != VERSION:
            return None
        protocol_id, expire = struct.unpack_from("<QQ", data, 14)
        if protocol_id != self.protocol_id or expire <= self.wall_clock():
            return None
        nonce, sealed = data[30:54], data[54:1078]
        ad = VERSION + struct.pack("<QQ", protocol_id, expire)
        try:
            private = sodium.crypto_aead_xchacha20poly1305_ietf_decrypt(sealed, ad, nonce, self.private_key)
        except CryptoError:
            return None
        client_id, timeout, count = struct.unpack_from("<QiI", private, 0)
        addrs, used = parse_addresses(private[16:], count)
        if not addrs or tuple(self.addr) not in addrs:
            return None
        keys = private[16 + used:16 + used + 64]
        c2s, s2c = keys[:32], keys[32:]
        user_data = private[16 + used + 64:16 + used + 64 + 256]
        self.pending[addr] = (c2s, s2c, timeout)
        plain = (struct.pack("<Q", client_id) + user_data).ljust(284, b"\x00")
        challenge_token = sodium.crypto_aead_chacha20poly1305_ietf_encrypt(plain, None, packet_nonce(self.challenge_seq), self.challenge_key)
        body = struct.pack("<Q", self.challenge_seq) + challenge_token
        self.challenge_seq += 1
        pkt = seal(2, self.global_seq, body, s2c, self.protocol_id)
        self.global_seq += 1
        return pkt

    def receive(self, data, addr, now):
        """Returns ("payload", bytes), ("connected", None), ("disconnect", None) or None."""
        if not data:
            return None
        if data[0] == 0:
            if self.slot is not None and self.slot.addr == addr:
                return None
            pkt = self.handle_request(data, addr)
            if pkt is not None:
                self.sock.sendto(pkt, addr)
            return None
        prefix = data[0]
        ptype, n = prefix & 0x0F, prefix >> 4
        if ptype not in (3, 4, 5, 6) or not 1 <= n <= 8 or len(data) < 1 + n + 16:
            return None
        seq = int.from_bytes(data[1:1 + n], "little")
        ad = VERSION + struct.pack("<Q", self.protocol_id) + bytes([prefix])
        slot = self.slot if self.slot is not None and self.slot.addr == addr else None
        if ptype == 3:
            if addr not in self.pending or slot is not None:
                return None
            c2s, s2c, timeout = self.pending[addr]
            try:
                body = sodium.crypto_aead_chacha20poly1305_ietf_decrypt(data[1 + n:], ad, packet_nonce(seq), c2s)
            except CryptoError:
                return None
            if len(body) != 308:
                return None
            cseq = struct.unpack_from("<Q", body, 0)[0]
            try:
                sodium.crypto_aead_chacha20poly1305_ietf_decrypt(body[8:], None, packet_nonce(cseq), self.challenge_key)
            except CryptoError:
                return None
            if self.slot is not None:
                return None
            self.slot = Slot(addr, c2s, s2c, timeout, 0)
            self.send(4, struct.pack("<II", 0, self.MAX_CLIENTS))
            return ("connected", None)
        if slot is None or slot.replay.seen(seq):
            return None
        try:
            body = sodium.crypto_aead_chacha20poly1305_ietf_decrypt(data[1 + n:], ad, packet_nonce(seq), slot.c2s)
        except CryptoError:
            return None
        slot.replay.record(seq)
        if ptype == 6:
            self.slot = None
            return ("disconnect", None)
        slot.last_recv = now
        slot.confirmed = True
        if ptype == 5 and 1 <= len(body) <= 1400:
            return ("payload", body)
        return None

    def tick(self, now):
        if self.slot is None:
            return
        if now - self.slot.last_sent >= 0.1:
            self.send(4, struct.pack("<II", self.slot.index, self.MAX_CLIENTS))
        if self.slot.timeout > 0 and self.slot.last_recv + self.slot.timeout <= now:
            self.slot = None
            emit({"event": "client timed out"})

    def kick(self):
        for _ in range(10):
            self.send(6, b"")
        self.slot = None


# ---------------------------------------------------------------- framing

# Far more ranges than one 1,200-byte ack packet holds.
MAX_ACK_RANGES = 2048


def seqs_in(keyed, start, end):
    """The keys of `keyed` (sequence numbers) in [start, end). Walks the range or the keys,
    whichever is shorter: the records of lost packets stay, and an ack lists hundreds of ranges
    up to thousands wide, so walking both for each would cost their product per ack."""
    if end - start <= len(keyed):
        return [s for s in range(start, end) if s in keyed]
    return [s for s in keyed if start <= s < end]


def varint(v):
    if v < 1 << 6:
        return bytes([v])
    if v < 1 << 14:
        return (v | 0x4000).to_bytes(2, "big")
    if v < 1 << 30:
        return (v | 0x80000000).to_bytes(4, "big")
    return (v | 0xC000000000000000).to_bytes(8, "big")


class Reader:
    def __init__(self, data):
        self.d, self.i = data, 0

    def u8(self):
        if self.i >= len(self.d):
            raise ValueError("truncated")
        self.i += 1
        return self.d[self.i - 1]

    def u16(self):
        if self.i + 2 > len(self.d):
            raise ValueError("truncated")
        self.i += 2
        return int.from_bytes(self.d[self.i - 2:self.i], "big")

    def varint(self):
        first = self.u8()
        n = 1 << (first >> 6)
        if self.i + n - 1 > len(self.d):
            raise ValueError("truncated")
        v = first & 0x3F
        for _ in range(n - 1):
            v = (v << 8) | self.d[self.i]
            self.i += 1
        return v

    def take(self, n):
        if self.i + n > len(self.d):
            raise ValueError("truncated")
        self.i += n
        return self.d[self.i - n:self.i]


class Framing:
    """The server side of the packet and channel framing."""

    def __init__(self, resend_scale=1.0):
        self.seq = 0
        self.ranges = []      # received sequences as [start, end), ascending
        self.out = {1: {}, 2: {}}  # channel -> id -> {"data", "n", "last", "acked"}
        self.out_bytes = {1: 0, 2: 0}
        self.next_id = {0: 0, 1: 0, 2: 0}
        self.unreliable = []   # (channel, id, data) queued
        self.records = {}      # seq -> [(channel, id, slice or None)]
        self.next_expected = {1: 0, 2: 0}
        self.ahead = {1: {}, 2: {}}
        self.slices = {}       # (channel, id) -> {"count", "parts"}
        self.ready = {0: [], 1: [], 2: []}
        self.received_seqs = []
        self.acked_seqs = set()
        self.sent_seqs = []

    def ack_insert(self, s):
        self.received_seqs.append(s)
        # One bisect and a local join: rebuilding the list per packet made a long lossy exchange
        # quadratic, and a starved server falls further behind the more it has received.
        i = bisect.bisect_right(self.ranges, s, key=lambda r: r[0]) - 1
        if i >= 0 and s < self.ranges[i][1]:
            return
        joins_prev = i >= 0 and self.ranges[i][1] == s
        joins_next = i + 1 < len(self.ranges) and self.ranges[i + 1][0] == s + 1
        if joins_prev and joins_next:
            self.ranges[i][1] = self.ranges[i + 1][1]
            del self.ranges[i + 1]
        elif joins_prev:
            self.ranges[i][1] = s + 1
        elif joins_next:
            self.ranges[i + 1][0] = s
        else:
            self.ranges.insert(i + 1, [s, s + 1])
        # An ack packet carries the newest few hundred ranges: older ones are never sent again.
        if len(self.ranges) > MAX_ACK_RANGES:
            del self.ranges[:len(self.ranges) - MAX_ACK_RANGES]

    def send(self, channel, data):
        if CHANNELS[channel][0] == "unreliable":
            self.unreliable.append((channel, self.next_id[channel], bytes(data)))
            self.next_id[channel] += 1
            return True
        if self.out_bytes[channel] + len(data) > CHANNELS[channel][1]:
            return False
        n = 0 if len(data) <= SLICE else (len(data) + SLICE - 1) // SLICE
        self.out[channel][self.next_id[channel]] = {"data": bytes(data), "n": n, "last": [None] * max(n, 1), "acked": [False] * max(n, 1)}
        self.out_bytes[channel] += len(data)
        self.next_id[channel] += 1
        return True

    def held(self, channel):
        return self.out_bytes[channel]

    def _packet_seq(self):
        s = self.seq
        self.seq += 1
        self.sent_seqs.append(s)
        return s

    def build(self, now):
        packets, budget = [], 60000
        for ch, msgs in self.out.items():
            resend = CHANNELS[ch][2]
            small, content = [], 0

            def close():
                nonlocal small, content
                if small:
                    s = self._packet_seq()
                    body = bytes([0]) + varint(s) + bytes([ch]) + len(small).to_bytes(2, "big")
                    for mid, data in small:
                        body += varint(mid) + varint(len(data)) + data
                    packets.append(body)
                    self.records[s] = [(ch, mid, None) for mid, _ in small]
                small, content = [], 0

            stop = False
            for mid, m in msgs.items():
                if stop:
                    break
                if m["n"] == 0:
                    if m["acked"][0] or (m["last"][0] is not None and now - m["last"][0] < resend):
                        continue
                    size = len(m["data"])
                    if size > budget:
                        break
                    c = len(varint(mid)) + len(varint(size)) + size
                    if small and content + c > 1200:
                        close()
                    small.append((mid, m["data"]))
                    content += c
                    budget -= size
                    m["last"][0] = now
                    continue
                for i in range(m["n"]):
                    if m["acked"][i] or (m["last"][i] is not None and now - m["last"][i] < resend):
                        continue
                    part = m["data"][i * SLICE:(i + 1) * SLICE]
                    if len(part) > budget:
                        stop = True
                        break
                    s = self._packet_seq()
                    packets.append(bytes([2]) + varint(s) + bytes([ch]) + varint(mid) + varint(i) + varint(m["n"]) + varint(len(part)) + part)
                    self.records[s] = [(ch, mid, i)]
                    m["last"][i] = now
                    budget -= len(part)
            close()
        while self.unreliable:
            ch, mid, data = self.unreliable[0]
            if len(data) > budget:
                break
            if len(data) <= SLICE:
                s = self._packet_seq()
                packets.append(bytes([1]) + varint(s) + bytes([ch]) + (1).to_bytes(2, "big") + varint(len(data)) + data)
            else:
                n = (len(data) + SLICE - 1) // SLICE
                for i in range(n):
                    part = data[i * SLICE:(i + 1) * SLICE]
                    s = self._packet_seq()
                    packets.append(bytes([3]) + varint(s) + bytes([ch]) + varint(mid) + varint(i) + varint(n) + varint(len(part)) + part)
            budget -= len(data)
            self.unreliable.pop(0)
        if self.ranges:
            packets.append(self.ack_packet())
        return packets

    def ack_packet(self):
        s = self._packet_seq()
        newest = self.ranges[-1]
        body = bytes([4]) + varint(s) + varint(newest[1] - 1) + varint(newest[1] - 1 - newest[0])
        pairs, size, prev = [], len(body) + 2, newest
        for k in range(len(self.ranges) - 2, -1, -1):
            r = self.ranges[k]
            pair = varint(prev[0] - r[1] - 1) + varint(r[1] - r[0] - 1)
            if size + len(pair) > 1200:
                break
            pairs.append(pair)
            size += len(pair)
            prev = r
        return body + varint(len(pairs)) + b"".join(pairs)

    def _acknowledge(self, start, end):
        for s in seqs_in(self.records, start, end):
            self.acked_seqs.add(s)
            for ch, mid, i in self.records.pop(s):
                m = self.out[ch].get(mid)
                if m is None:
                    continue
                m["acked"][i or 0] = True
                if all(m["acked"]):
                    self.out_bytes[ch] -= len(m["data"])
                    del self.out[ch][mid]

    def _deliver_reliable(self, ch, mid, data):
        if mid < self.next_expected[ch] or mid in self.ahead[ch]:
            return
        self.ahead[ch][mid] = data
        while self.next_expected[ch] in self.ahead[ch]:
            self.ready[ch].append(self.ahead[ch].pop(self.next_expected[ch]))
            self.next_expected[ch] += 1

    def process(self, payload):
        """Raises ValueError for what the framing refuses."""
        r = Reader(payload)
        ptype = r.u8()
        if ptype > 4:
            raise ValueError("packet type %d" % ptype)
        seq = r.varint()
        if ptype == 4:
            largest, first, further = r.varint(), r.varint(), r.varint()
            if first > largest:
                raise ValueError("impossible ack range")
            start, end = largest - first, largest + 1
            spans = [(start, end)]
            for _ in range(further):
                gap, length = r.varint(), r.varint()
                end = start - gap - 1
                start = end - length - 1
                if start < 0 or end <= 0:
                    raise ValueError("impossible ack range")
                spans.append((start, end))
            if r.i != len(payload):
                raise ValueError("trailing bytes")
            self.ack_insert(seq)
            for a, b in spans:
                self._acknowledge(a, b)
            return
        ch = r.u8()
        if ch not in CHANNELS:
            raise ValueError("channel %d" % ch)
        if ptype in (0, 1):
            count = r.u16()
            msgs = []
            for _ in range(count):
                mid = r.varint() if ptype == 0 else None
                msgs.append((mid, r.take(r.varint())))
            if r.i != len(payload):
                raise ValueError("trailing bytes")
            self.ack_insert(seq)
            for mid, data in msgs:
                if ptype == 0:
                    self._deliver_reliable(ch, mid, data)
                else:
                    self.ready[ch].append(data)
            return
        mid, index, count, length = r.varint(), r.varint(), r.varint(), r.varint()
        data = r.take(length)
        if not 1 <= count <= 1000000 or index >= count or not 1 <= length <= SLICE:
            raise ValueError("invalid slice")
        if index + 1 < count and length != SLICE:
            raise ValueError("invalid slice size")
        self.ack_insert(seq)
        if ptype == 2 and (mid < self.next_expected[ch] or mid in self.ahead[ch]):
            return
        st = self.slices.setdefault((ch, mid), {"count": count, "parts": {}})
        if st["count"] != count:
            raise ValueError("slice count differs")
        st["parts"][index] = data
        if len(st["parts"]) == count:
            del self.slices[(ch, mid)]
            whole = b"".join(st["parts"][i] for i in range(count))
            if ptype == 2:
                self._deliver_reliable(ch, mid, whole)
            else:
                self.ready[ch].append(whole)

    def receive(self, ch):
        return self.ready[ch].pop(0) if self.ready[ch] else None


# ---------------------------------------------------------------- relay

def deliver(srv, fr, payload, scenario):
    """Hands every whole message the payload completes to scenario.on_message, channel by
    channel; a payload the framing refuses is reported instead. False for a refused one."""
    try:
        fr.process(payload)
    except ValueError as e:
        emit({"event": "framing error", "why": str(e)})
        return False
    for ch in (0, 1, 2):
        while True:
            m = fr.receive(ch)
            if m is None:
                break
            scenario.on_message(srv, fr, ch, m)
    return True


class Relay:
    """Sits between client and server; drops, duplicates and reorders on a seeded schedule."""

    def __init__(self, server_addr, seed, loss, dup, reorder):
        self.front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.front.bind(("127.0.0.1", 0))
        self.back = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.back.bind(("127.0.0.1", 0))
        self.server_addr = server_addr
        self.client_addr = None
        self.rng = random.Random(seed)
        self.loss, self.dup, self.reorder = loss, dup, reorder
        self.held = {0: [], 1: []}
        self.counts = {"dropped": 0, "duplicated": 0, "reordered": 0, "passed": 0}

    def _out(self, direction, data):
        if direction == 0:
            self.back.sendto(data, self.server_addr)
        elif self.client_addr is not None:
            self.front.sendto(data, self.client_addr)

    def _pass(self, direction, data, now):
        if self.rng.random() < self.loss:
            self.counts["dropped"] += 1
            return
        duplicate = self.rng.random() < self.dup
        if self.rng.random() < self.reorder:
            # Held back until after the next datagram in the same direction (or 30 ms).
            self.held[direction].append((now + 0.03, data))
            self.counts["reordered"] += 1
        else:
            self._out(direction, data)
            self.counts["passed"] += 1
            for _, late in self.held[direction]:
                self._out(direction, late)
            self.held[direction] = []
        if duplicate:
            self._out(direction, data)
            self.counts["duplicated"] += 1

    def on_readable(self, sock, now):
        data, addr = sock.recvfrom(4096)
        if sock is self.front:
            self.client_addr = addr
            self._pass(0, data, now)
        else:
            self._pass(1, data, now)

    def tick(self, now):
        for direction in (0, 1):
            due = [d for t, d in self.held[direction] if t <= now]
            self.held[direction] = [(t, d) for t, d in self.held[direction] if t > now]
            for d in due:
                self._out(direction, d)


# ---------------------------------------------------------------- scenarios

def pattern(kind, index, size):
    """Message bytes both sides can check: 4-byte index, 4-byte size, then a counting pattern."""
    head = struct.pack("<II", index, size)
    body = bytes(((index * 7 + i * 13 + kind) & 0xFF) for i in range(max(0, size - 8)))
    return (head + body)[:size] if size >= 8 else bytes([index & 0xFF] * size)


def stream_sizes(seed, count):
    rng = random.Random(seed)
    sizes = [1, 7, 8, 1195, 1196, 1197, 1198, 1199, 1200, 1201, 2400, 2401, 20000]
    while len(sizes) < count:
        sizes.append(rng.choice([rng.randint(1, 64), rng.randint(65, 1300), rng.randint(1301, 20000)]))
    rng.shuffle(sizes)
    return sizes[:count]


class Stream:
    """Reliable messages both ways and sliced snapshots; checks what the client sent."""

    def __init__(self, args):
        self.to_send = stream_sizes(args.seed, args.messages)
        self.expect_count = args.messages  # the client picks its own sizes; each message says its index
        self.next_out = 0
        self.got = 0
        self.errors = []
        self.snapshot_index = 0
        self.last_snapshot = 0.0
        self.done = False
        self.snapshots = args.snapshots
        self.relay = None

    def tick(self, srv, fr, now):
        # Everything from the oldest unacknowledged message on may wait in the client's buffer
        # (received ahead of a lost one): keep that window under the client's 512 KiB.
        oldest = min(fr.out[2]) if fr.out[2] else self.next_out
        window = sum(self.to_send[oldest:self.next_out])
        while self.next_out < len(self.to_send) and window + self.to_send[self.next_out] <= 400000:
            window += self.to_send[self.next_out]
            fr.send(2, pattern(2, self.next_out, self.to_send[self.next_out]))
            self.next_out += 1
        if self.snapshot_index < self.snapshots and now - self.last_snapshot >= 0.05:
            size = 1000 + (self.snapshot_index * 2654435761) % 7000
            fr.send(0, pattern(0, self.snapshot_index, size))
            self.snapshot_index += 1
            self.last_snapshot = now

    def on_message(self, srv, fr, ch, data):
        if ch != 1:
            self.errors.append("message on channel %d" % ch)
            return
        if self.got >= self.expect_count or len(data) == 0 or data != pattern(1, self.got, len(data)):
            self.errors.append("message %d differs or is extra" % self.got)
        self.got += 1
        if self.got == self.expect_count and not self.done:
            self.done = True
            emit({"result": "stream", "received": self.got, "errors": self.errors[:5],
                  "relay": self.relay.counts if self.relay else {}})
            fr.send(2, b"END")


class Exact:
    """No loss: checks the client's numbering, acks and the bytes of one small message."""

    def __init__(self, args):
        self.sent = False
        self.first_client_packet = None

    def tick(self, srv, fr, now):
        if not self.sent:
            fr.send(2, b"hello")
            self.sent = True

    def on_payload(self, payload):
        if payload[0] == 0 and self.first_client_packet is None:
            self.first_client_packet = payload.hex()

    def on_message(self, srv, fr, ch, data):
        if ch == 1 and data == b"\x10\x00\x00\x00":
            seqs = fr.received_seqs
            unacked = [s for s in fr.sent_seqs if s not in fr.acked_seqs and fr.records.get(s) is not None]
            emit({"result": "exact", "first": self.first_client_packet,
                  "contiguous": sorted(seqs) == list(range(len(seqs))), "count": len(seqs),
                  "unacked_reliable": len(unacked)})
            fr.send(2, b"END")


class Hostile:
    """Hostile packets; the scenario name picks which."""

    def __init__(self, args):
        self.kind = args.scenario
        self.stage = 0
        self.at = 0.0

    def raw(self, srv, framing_bytes):
        srv.send_payload(framing_bytes)

    def tick(self, srv, fr, now):
        if self.stage == 0:
            self.stage, self.at = 1, now
            if self.kind == "type5":
                fr.send(2, b"hello")
            elif self.kind == "slices":
                # An unreliable slice of a million-slice message: dropped; the reliable one later ends it.
                self.raw(srv, bytes([3]) + varint(100000) + bytes([0]) + varint(0) + varint(0) + varint(1000000) + varint(1200) + bytes(1200))
                fr.send(2, b"after")
            elif self.kind == "disconnect":
                fr.send(2, b"bye")
            elif self.kind == "stranger":
                self.stranger_payload(srv)
                fr.send(2, b"REAL")
                fr.send(2, b"END")
        elif self.stage == 1 and now - self.at >= 0.5:
            self.stage = 2
            if self.kind == "type5":
                self.raw(srv, bytes([5, 0]))
            elif self.kind == "slices":
                self.raw(srv, bytes([2]) + varint(100001) + bytes([2]) + varint(50) + varint(0) + varint(1000000) + varint(1200) + bytes(1200))
            elif self.kind == "disconnect":
                srv.kick()
                emit({"event": "kicked"})

    def stranger_payload(self, srv):
        # Correctly sealed with the session key, but from another port: a reliable id 0 that must not arrive.
        body = bytes([0]) + varint(90000) + bytes([2]) + (1).to_bytes(2, "big") + varint(0) + varint(8) + b"STRANGER"
        send_from_stranger(srv.slot.addr, seal(5, 5000, body, srv.slot.s2c, srv.protocol_id),
                           seal(6, 5001, b"", srv.slot.s2c, srv.protocol_id))

    def on_message(self, srv, fr, ch, data):
        pass


# ---------------------------------------------------------------- fuzz seeds

# The transport fuzz targets' connect token: its protocol id, first server and session keys.
FUZZ_PROTOCOL_ID = 0x1122334455667788
FUZZ_SERVER = ("127.0.0.1", 40000)
FUZZ_CLIENT = ("127.0.0.1", 50000)
FUZZ_C2S = bytes(32)
FUZZ_S2C = bytes(0x40 + i for i in range(32))
FUZZ_CLOCK = 1700000000


class CaptureSocket:
    """Stands in for the server's socket: keeps every datagram the server sends."""

    def __init__(self, addr):
        self.addr = addr
        self.sent = []

    def getsockname(self):
        return self.addr

    def sendto(self, data, addr):
        self.sent.append(bytes(data))


def open_sealed(packet, key, protocol_id):
    """The body of a packet sealed by seal()."""
    prefix = packet[0]
    n = prefix >> 4
    seq = int.from_bytes(packet[1:1 + n], "little")
    ad = VERSION + struct.pack("<Q", protocol_id) + bytes([prefix])
    return seq, sodium.crypto_aead_chacha20poly1305_ietf_decrypt(packet[1 + n:], ad, packet_nonce(seq), key)


def fuzz_session(srv, sessions):
    """A connection as the tests make it, datagram by datagram: the server's answers to a client's
    request and response, then the framing packets of `sessions` (lists of (channel, message)
    sent one list per pass, with the client's order-channel packets acknowledged between), then
    the disconnect. Returns (datagrams the server sent, framing payloads inside them)."""
    token = base64.b64decode(srv.mint(FUZZ_SERVER, with_ipv6_first=False, keys=(FUZZ_C2S, FUZZ_S2C)))
    # The request a client builds from the token's public part.
    request = b"\x00" + token[0:21] + token[29:37] + token[37:1085]
    now = 0.0
    srv.receive(request, FUZZ_CLIENT, now)
    _, challenge = open_sealed(srv.sock.sent[-1], FUZZ_S2C, FUZZ_PROTOCOL_ID)
    srv.receive(seal(3, 0, challenge, FUZZ_C2S, FUZZ_PROTOCOL_ID), FUZZ_CLIENT, now)
    fr, client = Framing(), Framing()
    payloads = []
    client_seq = 1
    for k, messages in enumerate(sessions):
        now += 0.05
        client.send(1, pattern(1, k, 40 + 700 * k))
        for p in client.build(now):
            srv.receive(seal(5, client_seq, p, FUZZ_C2S, FUZZ_PROTOCOL_ID), FUZZ_CLIENT, now)
            fr.process(p)
            client_seq += 1
        for channel, message in messages:
            fr.send(channel, message)
        for p in fr.build(now):
            payloads.append(p)
            srv.send_payload(p)
            client.process(p)
    srv.sock.sent.append(seal(6, srv.slot.seq, b"", FUZZ_S2C, FUZZ_PROTOCOL_ID))
    return srv.sock.sent, payloads


def write_fuzz_seeds(corpus):
    """Seeds for the transport's fuzz targets, made by this server with the targets' token and
    keys: connect tokens (token_fuzz), the datagrams of whole connections (netcode_fuzz, raw and
    as bodies the target seals) and their framing payloads (framing_fuzz). Repeatable: every
    random byte comes from a seeded generator."""
    def put(target, name, data):
        folder = os.path.join(corpus, target)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

    def server(seed):
        rng = random.Random(seed)
        return NetcodeServer(CaptureSocket(FUZZ_SERVER), FUZZ_PROTOCOL_ID, random_bytes=rng.randbytes,
                             wall_clock=lambda: FUZZ_CLOCK)

    srv = server(1)
    with_v6 = srv.mint(FUZZ_SERVER, keys=(FUZZ_C2S, FUZZ_S2C))
    put("token_fuzz", "minted_v6_first.b64", with_v6.encode())
    put("token_fuzz", "minted.raw", base64.b64decode(srv.mint(FUZZ_SERVER, with_ipv6_first=False)))

    sizes = stream_sizes(7, 13)
    sessions = {
        # Small reliable messages packed together, then one over a slice.
        "reliable": [[(2, pattern(2, i, n)) for i, n in enumerate([1, 7, 8, 300])], [(2, pattern(2, 4, 1201))]],
        # Sliced snapshots on the unreliable channel beside reliable traffic, as the stream test sends.
        "stream": [[(0, pattern(0, i, 1000 + (i * 2654435761) % 7000)), (2, pattern(2, i, sizes[i] % 3000 + 1))]
                   for i in range(4)],
        # Acknowledgements only: the client's sends, nothing of the server's.
        "acks": [[], [], [(0, pattern(0, 0, 12))], []],
    }
    for seed, (name, session) in enumerate(sessions.items(), start=2):
        datagrams, payloads = fuzz_session(server(seed), session)
        # netcode_fuzz records: flags (bit 0 the target seals, bits 1-3 type), sequence byte, u16 length.
        put("netcode_fuzz", name + ".raw",
            b"".join(bytes([0, 0]) + struct.pack("<H", len(d)) + d for d in datagrams))
        sealed = []
        for d in datagrams:
            seq, body = open_sealed(d, FUZZ_S2C, FUZZ_PROTOCOL_ID)
            sealed.append(bytes([1 | (d[0] & 0x0F) << 1, seq & 0xFF]) + struct.pack("<H", len(body)) + body)
        put("netcode_fuzz", name + ".bodies", b"".join(sealed))
        put("framing_fuzz", name, b"".join(struct.pack("<H", len(p)) + p for p in payloads))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--scenario", default="stream")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--loss", type=float, default=0.0)
    ap.add_argument("--dup", type=float, default=0.0)
    ap.add_argument("--reorder", type=float, default=0.0)
    ap.add_argument("--messages", type=int, default=300)
    ap.add_argument("--snapshots", type=int, default=100)
    ap.add_argument("--timeout", type=int, default=5)
    ap.add_argument("--max-seconds", type=float, default=120.0)
    ap.add_argument("--fuzz-seeds", metavar="CORPUS", help="write the transport fuzz targets' seeds and stop")
    args = ap.parse_args()
    if args.fuzz_seeds:
        write_fuzz_seeds(args.fuzz_seeds)
        return

    sock, srv = open_server()
    relay = None
    public = sock.getsockname()
    if args.loss or args.dup or args.reorder:
        relay = Relay(sock.getsockname(), args.seed, args.loss, args.dup, args.reorder)
        public = relay.front.getsockname()
    stranger_first = args.scenario == "stranger"
    emit({"token": srv.mint(public, timeout=args.timeout), "server_port": sock.getsockname()[1],
          "relay_port": relay.front.getsockname()[1] if relay else 0})

    scenario = {"stream": Stream, "exact": Exact}.get(args.scenario, Hostile)(args)
    scenario.relay = relay
    fr = None
    start = last_pass = time.monotonic()
    forged_challenge_sent = False
    socks = [sock] + ([relay.front, relay.back] if relay else [])
    while time.monotonic() - start < args.max_seconds:
        readable, _, _ = select.select(socks, [], [], 0.002)
        now = time.monotonic()
        for s in readable:
            if relay and s is not sock:
                relay.on_readable(s, now)
                continue
            try:
                data, addr = sock.recvfrom(4096)
            except BlockingIOError:
                continue
            if stranger_first and not forged_challenge_sent and data[:1] == b"\x00" and len(data) == 1078:
                # Before answering, a stranger port sends a well-sealed challenge the client must ignore.
                pending = srv.handle_request(data, addr)
                if pending is not None:
                    c2s, s2c, _ = srv.pending[addr]
                    send_from_stranger(addr, seal(2, (1 << 63) + 999, bytes(308), s2c, srv.protocol_id))
                    forged_challenge_sent = True
                continue
            ev = srv.receive(data, addr, now)
            if ev is None:
                continue
            if ev[0] == "connected":
                fr = Framing()
                emit({"event": "connected"})
            elif ev[0] == "disconnect":
                emit({"event": "client disconnected"})
                fr = None
            elif ev[0] == "payload" and fr is not None:
                if isinstance(scenario, Exact):
                    scenario.on_payload(ev[1])
                deliver(srv, fr, ev[1], scenario)
        if relay:
            relay.tick(now)
        srv.tick(now)
        if srv.slot is None:
            fr = None
        if fr is not None and srv.slot is not None and now - last_pass >= 0.01:
            last_pass = now
            scenario.tick(srv, fr, now)
            if srv.slot is not None and fr is not None:
                for p in fr.build(now):
                    srv.send_payload(p)
    emit({"event": "gave up"})


if __name__ == "__main__":
    main()
