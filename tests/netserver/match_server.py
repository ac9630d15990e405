#!/usr/bin/env python3
"""Scripted match servers for the network client's tests, on the test server's netcode and framing.

The match protocol's messages are written here from their published byte layout, apart from the
client's code: system messages and snapshots out, client messages in. Each scenario plays one match
(or one way of failing) and reports what the client sent.

Standard output carries JSON lines: first {"token", "server_port"}, then events ({"event": ...}),
client messages as they arrive ({"client": name, ...}) and one {"result": scenario, ...} with the
checks. Standard input is the test's control channel: a state the test must see on the client's
screen is held until the test writes a line saying it saw it (each line lets one hold go), and a
wait for the client's answers lasts until they come; either gives up after --stuck-limit seconds
({"event": "gave up waiting", "for": ...}). The end of standard input, or SIGTERM, stops the
server.

Scenarios:
  match   Welcome (seat 1), LobbyState, GameStart (seed 4242, 2 seats; 1,198 bytes, alone in its
          packet), a MulliganPhase over 1,200 bytes, then unprompted a MulliganUpdate; on the
          client's MulliganKeep a closed betting round, snapshots over 1,200 bytes, GameOver
          (seat 1 wins) held, and a disconnect. A stranger's well-sealed Welcome (seat 5) from
          another port comes in before GameStart. Reports the MulliganKeep packet, whether the
          client's packet numbers run 0, 1, 2, ... and which server packets sent before the last
          snapshot the client has not acknowledged once it has caught up.
  type5   as match up to the snapshots, then a framing packet of type 5; reports the client's
          netcode disconnect once it comes.
  bot     seat 0 played by a bot: expects MulliganKeep at once and CheckCall on its turn, closes
          the round, sends snapshots until a MoveUnits arrives, runs a mid-match round (held open),
          GameOver (seat 0 wins) held, and a disconnect.
  early_end  seat 0 in a lobby waiting for a second player (held), then GameOver (draw) before
          the match (held) and GameOver (seat 2 wins); the client stays connected until it leaves.
  silent  mints a token and never answers; each line on standard input asks for
          {"result": "silent", "datagrams": n, "first_s": t, "last_s": t}, the kernel's receive
          times of the first and last datagram, in seconds.
  colliding, flood  hostile snapshots (see Hostile).
Never answers a MulliganKeep with a MulliganUpdate.
"""
import argparse
import os
import select
import socket
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from netserver import Framing, deliver, emit, open_server, seal, send_from_stranger, seqs_in, varint  # noqa: E402

# ---------------------------------------------------------------- match protocol bytes

def u8(v): return struct.pack("<B", v)
def u16(v): return struct.pack("<H", v)
def u32(v): return struct.pack("<I", v)
def i32(v): return struct.pack("<i", v)
def u64(v): return struct.pack("<Q", v)
def f32(v): return struct.pack("<f", v)
def boolean(v): return b"\x01" if v else b"\x00"
def text(s):
    b = s.encode()
    return u64(len(b)) + b
def seq(items, enc): return u64(len(items)) + b"".join(enc(x) for x in items)
def opt(v, enc): return b"\x00" if v is None else b"\x01" + enc(v)
def variant(i, body=b""): return u32(i) + body


def entity(eid, owner, kind, x, y, hp=100, max_hp=100, facing=0.0, spawn_active=False, levels=(0,) * 6, flags=0):
    return (u32(eid) + u8(owner) + u32(kind) + f32(x) + f32(y) + i32(hp) + i32(max_hp) + f32(facing) +
            boolean(spawn_active) + bytes(levels) + u8(flags))


def event(message, x, y, player, tick, kind="pickup"):
    return text(kind) + text(message) + f32(x) + f32(y) + u8(player) + u64(tick)


def snapshot(tick, entities, all_resources=(), fow=b"", delta=False, removed=(), events=()):
    """A snapshot (full unless delta): no stars, nodes, items or buffs."""
    return (u64(tick) + boolean(delta) + seq(entities, lambda e: e) + seq(list(removed), u32) + i32(0) +
            seq(list(all_resources), i32) + seq(list(events), lambda e: e) + u64(len(fow)) + fow + seq([], None) +
            seq([], None) + seq([], None) + seq([], None))


def welcome(seat, team=0, protocol=7): return variant(0, u8(seat) + u8(team) + u64(protocol))
def lobby(connected, needed, total, ai): return variant(4, seq(connected, u8) + seq([], u8) + u8(needed) + u8(total) + seq(ai, boolean))
def player_meta(seat, name, kind=0): return u8(seat) + u8(seat) + text(name) + u32(kind)
def game_start(seed, metas, n, tick=0): return variant(5, u64(tick) + u64(seed) + seq(metas, lambda m: m) + u8(n))
def game_over_winner(team): return variant(6, variant(0, u8(team)))
def item(kind, unit_type, value_f, value_i, rarity): return u8(kind) + u8(unit_type) + f32(value_f) + i32(value_i) + u8(rarity)
def mulligan_phase(items, bankroll): return variant(9, seq(items, lambda i: i) + i32(bankroll))
def mulligan_update(items, bankroll): return variant(10, seq(items, lambda i: i) + i32(bankroll))
def bet_player(bankroll, committed, status): return u32(bankroll) + u32(committed) + u8(status)
def round_start(rnd, pot, bet, players, first, order=(0, 1)):
    return variant(11, u8(rnd) + u32(pot) + u32(bet) + u8(0) + seq(list(order), u8) + u16(30) + u16(10) +
                   seq(players, lambda p: p) + u8(first))
def bet_update(player, action, amount, pot, bet, next_actor): return variant(13, u8(player) + u32(action) + u32(amount) + u32(pot) + u32(bet) + opt(next_actor, u8))
def round_end(pot): return variant(14, u32(pot) + seq([], None))

CALL = 3
CLIENT_NAMES = ["MoveUnits", "AttackTarget", "HaltUnits", "ToggleSpawn", "Upgrade", "SetStance", "SetSpacing",
                "Patrol", "Reserved8", "Leave", "Reserved10", "CheckCall", "Raise", "Fold", "AllIn",
                "MulliganReroll", "MulliganKeep", "Reserved17", "Reserved18"]


def decode_client(data):
    """The variant name and, for the messages the scenarios check, their fields."""
    if len(data) < 4:
        return {"client": "short"}
    index = struct.unpack_from("<I", data, 0)[0]
    if index >= len(CLIENT_NAMES):
        return {"client": "unknown", "index": index}
    out = {"client": CLIENT_NAMES[index], "bytes": data.hex()}
    if index == 0 and len(data) >= 12:
        n = struct.unpack_from("<Q", data, 4)[0]
        at = 12 + 4 * n
        if len(data) == at + 9:
            out["unit_ids"] = list(struct.unpack_from("<%dI" % n, data, 12))
            out["x"], out["y"] = struct.unpack_from("<ff", data, at)
            out["attack"] = data[at + 8] == 1
    return out


def starting_items(count):
    return [item(k % 15, k % 3, 0.1, 3, k % 4) for k in range(count)]


# ---------------------------------------------------------------- framing with checks

class CheckedFraming(Framing):
    """Remembers when each packet went out until the client acknowledges it."""

    def __init__(self):
        super().__init__()
        self.unacked_sent_at = {}

    def _acknowledge(self, start, end):
        # Acknowledged packets leave at once: keeping every range of every ack and testing each
        # packet against all of them made the check cost grow with the square of the exchange.
        for s in seqs_in(self.unacked_sent_at, start, end):
            del self.unacked_sent_at[s]
        super()._acknowledge(start, end)

    def build(self, now):
        before = len(self.sent_seqs)
        packets = super().build(now)
        for s in self.sent_seqs[before:]:
            self.unacked_sent_at[s] = now
        return packets

    def unacked_before(self, cutoff):
        return [s for s, t in self.unacked_sent_at.items() if t < cutoff]


# ---------------------------------------------------------------- scenarios

class Control:
    """The test's lines on standard input, counted; their end stops the server."""

    def __init__(self):
        self.fd = sys.stdin.fileno()
        self.lines = 0
        self.ended = False

    def poll(self):
        while not self.ended and select.select([self.fd], [], [], 0)[0]:
            chunk = os.read(self.fd, 4096)
            self.ended = not chunk
            self.lines += chunk.count(b"\n")

    def take(self):
        """One line the test wrote, if any is left."""
        self.poll()
        if self.lines == 0:
            return False
        self.lines -= 1
        return True


class Script:
    """Steps run in order; a step returns True when done (it may wait for time or a message)."""

    def __init__(self, args, control):
        self.args = args
        self.control = control
        self.step = 0
        self.at = 0.0
        self.got = []           # decoded client messages, in arrival order
        self.first_payloads = {}  # client message name -> hex of the payload that carried it first
        self.last_payload = None
        self.events = []

    def since(self, now):
        return now - self.at

    def stuck(self, now, what):
        """Whether a wait begun with this step has lasted --stuck-limit; says so once it has."""
        if self.since(now) < self.args.stuck_limit:
            return False
        emit({"event": "gave up waiting", "for": what})
        return True

    def hold(self, now, what):
        """Keeps what the client shows until the test says it has seen it."""
        return self.control.take() or self.stuck(now, what)

    def seen(self, name):
        return any(m["client"] == name for m in self.got)

    def on_payload(self, payload):
        self.last_payload = payload.hex()

    def on_message(self, srv, fr, ch, data):
        if ch != 1:
            return
        m = decode_client(data)
        self.got.append(m)
        emit(m)
        self.first_payloads.setdefault(m["client"], self.last_payload)

    def on_event(self, name):
        self.events.append(name)

    def tick(self, srv, fr, now):
        steps = self.steps()
        while self.step < len(steps):
            if not steps[self.step](srv, fr, now):
                return
            self.step += 1
            self.at = now


class Match(Script):
    """The scripted match of the outside check, and the type-5 variant of it."""

    SNAPSHOTS = 48

    def __init__(self, args, control):
        super().__init__(args, control)
        self.tick_no = 0
        self.last_snap = 0.0
        self.ack_check = None

    def steps(self):
        return [self.hello, self.start, self.mulligan, self.update_later, self.wait_keep, self.betting,
                self.snapshots, self.settle, self.finish_or_type5, self.linger, self.bye]

    def hello(self, srv, fr, now):
        fr.send(2, welcome(1))
        fr.send(2, lobby([0, 1], 2, 2, [False, False]))
        return True

    def start(self, srv, fr, now):
        if self.since(now) < 0.2:
            return False
        self.stranger(srv, fr, welcome(5))
        # 29 bytes of frame plus two seats of 14 bytes and their names: 1,198 bytes in all.
        msg = game_start(4242, [player_meta(0, "a" * 570), player_meta(1, "b" * 571)], 2)
        assert len(msg) == 1198, len(msg)
        fr.send(2, msg)
        return True

    def stranger(self, srv, fr, message):
        """A reliable message sealed with the session key, from another port: must change nothing."""
        mid = fr.next_id[2]
        body = bytes([0]) + varint(60000) + bytes([2]) + (1).to_bytes(2, "big") + varint(mid) + varint(len(message)) + message
        send_from_stranger(srv.slot.addr, seal(5, srv.slot.seq + 5000, body, srv.slot.s2c, srv.protocol_id))

    def mulligan(self, srv, fr, now):
        if self.since(now) < 0.2:
            return False
        msg = mulligan_phase(starting_items(120), 1000)
        assert len(msg) > 1200
        fr.send(2, msg)
        return True

    def update_later(self, srv, fr, now):
        if self.since(now) < 0.3:
            return False
        fr.send(2, mulligan_update(starting_items(5), 900))
        return True

    def wait_keep(self, srv, fr, now):
        return self.seen("MulliganKeep")

    def betting(self, srv, fr, now):
        fr.send(2, round_start(1, 150, 100, [bet_player(900, 50, 0), bet_player(800, 100, 0)], 0))
        fr.send(2, round_end(150))
        self.last_snap = now
        return True

    def snapshots(self, srv, fr, now):
        if now - self.last_snap >= 1.0 / 24.0:
            self.last_snap = now
            self.tick_no += 1
            units = [entity(100 + k, 1, k % 4, 300.0 + 10 * k + self.tick_no, 400.0 + k, facing=0.1 * self.tick_no)
                     for k in range(40)]
            msg = snapshot(self.tick_no, units, all_resources=[200, 200])
            assert len(msg) > 1200
            fr.send(0, msg)
        return self.tick_no >= self.SNAPSHOTS

    def settle(self, srv, fr, now):
        # Every packet up to the last snapshot's goes out before this step; the client's later
        # packets acknowledge them all, however long it takes to catch up.
        self.ack_check = fr.unacked_before(self.last_snap + 0.001)
        return not self.ack_check or self.stuck(now, "acknowledgements")

    def finish_or_type5(self, srv, fr, now):
        if self.args.scenario == "type5":
            srv.send_payload(bytes([5, 0]))
            emit({"event": "sent type 5"})
        else:
            fr.send(2, game_over_winner(1))
        return True

    def linger(self, srv, fr, now):
        if self.args.scenario == "type5":
            return "client disconnected" in self.events or self.stuck(now, "the client's disconnect")
        return self.hold(now, "the result on screen")

    def bye(self, srv, fr, now):
        seqs = sorted(fr.received_seqs)
        keep = self.first_payloads.get("MulliganKeep")
        emit({"result": self.args.scenario, "keep_packet": keep,
              "contiguous": seqs == list(range(len(seqs))), "client_packets": len(seqs),
              "unacked": self.ack_check, "client_disconnected": "client disconnected" in self.events,
              "messages": [m["client"] for m in self.got]})
        if self.args.scenario == "match":
            srv.kick()
            emit({"event": "kicked"})
        return True


class BotMatch(Script):
    """Seat 0 with a bot: automatic keep and call, a bot's single-unit move, a mid-match round."""

    def __init__(self, args, control):
        super().__init__(args, control)
        self.tick_no = 0
        self.last_snap = 0.0
        self.keep_before_any_update = None

    def steps(self):
        return [self.hello, self.mulligan, self.wait_keep, self.betting, self.wait_call, self.close_round,
                self.until_move, self.mid_round, self.mid_round_end, self.game_over, self.linger, self.bye]

    def stream(self, fr, now):
        if self.tick_no == 0 or now - self.last_snap >= 1.0 / 24.0:
            self.last_snap = now
            self.tick_no += 1
            ents = [entity(10, 0, 0, 500.0 + self.tick_no, 500.0), entity(11, 0, 1, 520.0, 500.0),
                    entity(20, 0, 4, 450.0, 450.0, hp=1500, max_hp=1500, facing=3.0, spawn_active=True),
                    entity(30, 1, 0, 2000.0, 2000.0)]
            fr.send(0, snapshot(self.tick_no, ents, all_resources=[250, 180]))

    def hello(self, srv, fr, now):
        fr.send(2, welcome(0))
        fr.send(2, lobby([0], 1, 2, [False, True]))
        fr.send(2, game_start(99, [player_meta(0, "me", 1), player_meta(1, "ai", 2)], 2))
        return True

    def mulligan(self, srv, fr, now):
        fr.send(2, mulligan_phase(starting_items(5), 1000))
        return True

    def wait_keep(self, srv, fr, now):
        if self.seen("MulliganKeep"):
            self.keep_before_any_update = True
            return True
        return False

    def betting(self, srv, fr, now):
        fr.send(2, round_start(1, 150, 100, [bet_player(950, 50, 0), bet_player(900, 100, 0)], 0))
        return True

    def wait_call(self, srv, fr, now):
        return self.seen("CheckCall")

    def close_round(self, srv, fr, now):
        fr.send(2, bet_update(0, CALL, 50, 200, 100, None))
        fr.send(2, round_end(200))
        return True

    def until_move(self, srv, fr, now):
        self.stream(fr, now)
        return self.seen("MoveUnits")

    def mid_round(self, srv, fr, now):
        self.stream(fr, now)
        fr.send(2, round_start(2, 0, 0, [bet_player(900, 0, 0), bet_player(900, 0, 0)], 1, order=(1, 0)))
        return True

    def mid_round_end(self, srv, fr, now):
        self.stream(fr, now)
        if not self.hold(now, "the mid-match round on screen"):
            return False
        fr.send(2, bet_update(1, CALL, 0, 0, 0, None))
        fr.send(2, round_end(0))
        return True

    def game_over(self, srv, fr, now):
        self.stream(fr, now)
        if self.since(now) < 0.3:
            return False
        fr.send(2, game_over_winner(0))
        return True

    def linger(self, srv, fr, now):
        return self.hold(now, "the result on screen")

    def bye(self, srv, fr, now):
        moves = [m for m in self.got if m["client"] == "MoveUnits"]
        emit({"result": "bot", "messages": [m["client"] for m in self.got], "first_move": moves[0] if moves else None,
              "keep_before_any_update": self.keep_before_any_update})
        srv.kick()
        emit({"event": "kicked"})
        return True


class EarlyEnd(Script):
    """The match ends before it starts: the end screen keeps taking messages until a key."""

    def steps(self):
        return [self.hello, self.draw, self.winner, self.wait]

    def hello(self, srv, fr, now):
        fr.send(2, welcome(0))
        fr.send(2, lobby([0], 2, 2, [False, False]))
        return True

    def draw(self, srv, fr, now):
        if not self.hold(now, "the lobby on screen"):
            return False
        fr.send(2, variant(6, variant(1)))
        return True

    def winner(self, srv, fr, now):
        if not self.hold(now, "the draw on screen"):
            return False
        fr.send(2, game_over_winner(2))
        return True

    def wait(self, srv, fr, now):
        return "client disconnected" in self.events


class Hostile(Script):
    """Snapshots an honest server never sends, after a closed betting round and no mulligan.

    colliding: full snapshots of 1,500 units whose ids times 0x9E3779B1 are 1, 2, ..., 1,500 modulo
    2^32 (the slots of a fixed multiplicative hash), one per 1/24 s until stopped.
    flood: 80 snapshots (a full one, then deltas) each adding 1,400 new units and 100 events dated
    at tick 2^64 - 1, then an empty delta of the next tick over and over; reports that tick as
    {"event": "flood sent", "final_tick": t}.
    """

    COLLIDING_UNITS = 1500
    FLOOD_SNAPSHOTS = 80
    FLOOD_UNITS = 1400
    FLOOD_EVENTS = 100
    FAR_FUTURE = (1 << 64) - 1

    def __init__(self, args, control):
        super().__init__(args, control)
        self.tick_no = 0
        self.last_snap = 0.0

    def steps(self):
        return [self.hello, self.stream]

    def hello(self, srv, fr, now):
        fr.send(2, welcome(0))
        fr.send(2, lobby([0, 1], 2, 2, [False, False]))
        fr.send(2, game_start(77, [player_meta(0, "me"), player_meta(1, "them")], 2))
        fr.send(2, round_start(1, 150, 100, [bet_player(900, 50, 0), bet_player(800, 100, 0)], 1))
        fr.send(2, round_end(150))
        return True

    def stream(self, srv, fr, now):
        if now - self.last_snap < 1.0 / 24.0:
            return False
        self.last_snap = now
        if self.args.scenario == "colliding":
            self.tick_no += 1
            fr.send(0, snapshot(self.tick_no, colliding_units(self.tick_no, self.COLLIDING_UNITS)))
        elif self.tick_no < self.FLOOD_SNAPSHOTS:
            first = 1 + self.FLOOD_UNITS * self.tick_no
            self.tick_no += 1
            units = [unit_at(first + k, k, self.tick_no) for k in range(self.FLOOD_UNITS)]
            events = [event("flood %d" % k, 500.0, 500.0, 1, self.FAR_FUTURE) for k in range(self.FLOOD_EVENTS)]
            fr.send(0, snapshot(self.tick_no, units, delta=self.tick_no > 1, events=events))
        else:
            if self.tick_no == self.FLOOD_SNAPSHOTS:
                self.tick_no += 1
                emit({"event": "flood sent", "final_tick": self.tick_no})
            fr.send(0, snapshot(self.tick_no, [], delta=True))
        return False


def unit_at(eid, k, tick):
    """Seat 1's unit number k of a grid over the map, moving one unit right per tick."""
    return entity(eid, 1, k % 4, 100.0 + 40.0 * (k % 50) + tick, 100.0 + 40.0 * (k // 50 % 50))


def colliding_units(tick, count):
    inverse = pow(0x9E3779B1, -1, 1 << 32)
    return [unit_at(j * inverse % (1 << 32), j, tick) for j in range(1, count + 1)]


# ---------------------------------------------------------------- fuzz seeds

def write_fuzz_seeds(corpus):
    """Seeds for the client's fuzz targets under corpus/<target>/: message streams for
    network_messages_fuzz (records of kind byte, u16 length, bytes), single messages for
    net_decode_fuzz, and the match's messages as this server frames them for framing_fuzz."""
    def put(target, name, data):
        folder = os.path.join(corpus, target)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

    def rec(kind, body):
        return bytes([kind]) + struct.pack("<H", len(body)) + body
    units = [entity(10 + k, k % 2, k % 4, 100.0 + k, 200.0, facing=0.5 * k) for k in range(6)]
    start = game_start(9, [player_meta(0, "a")], 3)
    # Ids that pile into one run of a fixed multiplicative hash, and events dated at tick 2^64 - 1.
    colliding = snapshot(3, colliding_units(3, 700))
    future = [event("flood %d" % k, 50.0, 60.0, 1, Hostile.FAR_FUTURE) for k in range(20)]
    flood = [snapshot(4 + k, [unit_at(1 + 200 * k + j, j, 4 + k) for j in range(200)], delta=True, events=future)
             for k in range(5)]
    streams = {
        "pregame": [rec(0, welcome(1)), rec(0, lobby([0, 1], 2, 2, [False, True])),
                    rec(0, game_start(7, [player_meta(0, "a"), player_meta(1, "b")], 2)),
                    rec(0, mulligan_phase(starting_items(5), 1000)), rec(0, mulligan_update(starting_items(5), 900)),
                    rec(0, round_start(1, 150, 100, [bet_player(900, 50, 0), bet_player(800, 100, 0)], 1)),
                    rec(0, bet_update(1, CALL, 50, 200, 100, 0)), rec(0, round_end(200))],
        "match": [rec(0, start),
                  rec(1, snapshot(5, units, all_resources=[1, 2, 3])), rec(1, snapshot(4, units[:2])),
                  rec(1 | 4 * 20, snapshot(9, units[1:])), rec(2, round_start(2, 0, 0, [bet_player(1, 0, 0)], 0)),
                  rec(2, bet_update(7, 6, 10, 10, 10, None)), rec(2, game_over_winner(9)),
                  rec(2, variant(7, u8(1) + u32(2)))],
        "colliding": [rec(0, start), rec(1, colliding), rec(1 | 4 * 30, colliding)],
        "flood": [rec(0, start)] + [rec(1 | 4 * (7 * k % 64), m) for k, m in enumerate(flood)],
    }
    for name, records in streams.items():
        put("network_messages_fuzz", name, b"".join(records))
    put("net_decode_fuzz", "snapshot_colliding_ids", colliding)
    put("net_decode_fuzz", "delta_future_events", flood[0])

    # The scripted match's messages through this server's framing: reliable ones packed and
    # sliced, snapshots sliced on the unreliable channel.
    fr = Framing()
    payloads = []
    passes = [[(2, welcome(1)), (2, lobby([0, 1], 2, 2, [False, False]))],
              [(2, game_start(4242, [player_meta(0, "a" * 570), player_meta(1, "b" * 571)], 2))],
              [(2, mulligan_phase(starting_items(120), 1000))],
              [(2, round_start(1, 150, 100, [bet_player(900, 50, 0), bet_player(800, 100, 0)], 0)), (2, round_end(150))],
              [(0, snapshot(1, [unit_at(100 + k, k, 1) for k in range(40)], all_resources=[200, 200]))],
              [(0, flood[1])], [(2, game_over_winner(1))]]
    for k, messages in enumerate(passes):
        fr.ack_insert(k)  # the client's packet k came in
        for channel, message in messages:
            fr.send(channel, message)
        payloads += fr.build(0.05 * k)
    put("framing_fuzz", "match", b"".join(struct.pack("<H", len(p)) + p for p in payloads))


# ---------------------------------------------------------------- main loop

SO_TIMESTAMPNS = 35  # Linux's option for receive times on each datagram; Python does not name it


def serve_silent(sock, control, args, start):
    """Reads every datagram and answers none; each line from the test asks for the report."""
    sock.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
    times = []
    while time.monotonic() - start < args.max_seconds and not control.ended:
        readable, _, _ = select.select([sock, control.fd], [], [], 0.1)
        if sock in readable:
            _, ancillary, _, _ = sock.recvmsg(4096, socket.CMSG_SPACE(16))
            for level, kind, data in ancillary:
                if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS and len(data) >= 16:
                    seconds, nanoseconds = struct.unpack_from("<qq", data)
                    times.append(seconds + nanoseconds / 1e9)
        while control.take():
            emit({"result": "silent", "datagrams": len(times), "first_s": times[0] if times else None,
                  "last_s": times[-1] if times else None})


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--scenario", default="match", choices=["match", "type5", "bot", "early_end", "silent", "colliding", "flood"])
    ap.add_argument("--timeout", type=int, default=5)
    ap.add_argument("--max-seconds", type=float, default=120.0)
    ap.add_argument("--stuck-limit", type=float, default=60.0,
                    help="the longest a hold or a wait for the client lasts before the script goes on")
    ap.add_argument("--fuzz-seeds", metavar="CORPUS", help="write the fuzz targets' seeds under CORPUS and stop")
    args = ap.parse_args()
    if args.fuzz_seeds:
        write_fuzz_seeds(args.fuzz_seeds)
        return

    sock, srv = open_server()
    # The token outlives the server: a client slow to start is never refused for it.
    lifetime = int(args.max_seconds) + 1
    emit({"token": srv.mint(sock.getsockname(), timeout=args.timeout, lifetime=lifetime),
          "server_port": sock.getsockname()[1]})

    control = Control()
    start = time.monotonic()
    if args.scenario == "silent":
        serve_silent(sock, control, args, start)
        return

    script = {"bot": BotMatch, "early_end": EarlyEnd, "colliding": Hostile, "flood": Hostile}.get(args.scenario, Match)
    scenario = script(args, control)
    fr = None  # kept after the client goes, for the report
    last_pass = start
    while time.monotonic() - start < args.max_seconds and scenario.step < len(scenario.steps()):
        control.poll()
        if control.ended:
            return
        readable, _, _ = select.select([sock], [], [], 0.002)
        now = time.monotonic()
        if readable:
            try:
                data, addr = sock.recvfrom(4096)
            except BlockingIOError:
                data = None
            ev = srv.receive(data, addr, now) if data else None
            if ev is not None:
                if ev[0] == "connected":
                    fr = CheckedFraming()
                    emit({"event": "connected"})
                elif ev[0] == "disconnect":
                    emit({"event": "client disconnected"})
                    scenario.on_event("client disconnected")
                elif ev[0] == "payload" and fr is not None:
                    scenario.on_payload(ev[1])
                    if not deliver(srv, fr, ev[1], scenario):
                        continue
        srv.tick(now)
        if fr is None or now - last_pass < 0.01:
            continue
        last_pass = now
        scenario.tick(srv, fr, now)
        if srv.slot is not None:
            for p in fr.build(now):
                srv.send_payload(p)
    # Keeps the socket open (the client's last packets land somewhere) until stopped.
    while time.monotonic() - start < args.max_seconds:
        readable, _, _ = select.select([sock, control.fd], [], [], 0.1)
        if sock in readable:
            sock.recvfrom(4096)
        control.poll()
        if control.ended:
            return
    emit({"event": "gave up"})


if __name__ == "__main__":
    main()
