#!/usr/bin/python3
"""The real game watching a local live match under its own Xvfb: the live list, the spectator
feed (a python3-websockets server written here, frames in MessagePack written by hand), the
betting overlay, a bet placed through the panel, the end box and "Watch Another Game"; then a
feed behind an untrusted certificate, whose failure shows at once until Escape.

Usage: spectator_e2e.py path/to/quillrow-rts path/to/web_test_server.py"""

import asyncio
import contextlib
import json
import os
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time

import websockets

import main_window_e2e as e2e

EXE = ""
SERVICE = ""
MATCH_ID = "m-e2e"
MENU_Y0 = int(0.42 * 800)
STEP = 62
EXIT_Y = MENU_Y0 + 372  # signed in: Log Out sits above Exit


# --- MessagePack, only what the frames need ---

def pack(v):
    if v is None:
        return b"\xc0"
    if v is True:
        return b"\xc3"
    if v is False:
        return b"\xc2"
    if isinstance(v, int):
        if 0 <= v <= 0x7f:
            return bytes([v])
        if -32 <= v < 0:
            return struct.pack(">b", v)
        if 0 <= v <= 0xffffffff:
            return b"\xce" + struct.pack(">I", v)
        if 0 <= v:
            return b"\xcf" + struct.pack(">Q", v)
        return b"\xd3" + struct.pack(">q", v)
    if isinstance(v, float):
        return b"\xca" + struct.pack(">f", v)
    if isinstance(v, str):
        b = v.encode()
        return (bytes([0xa0 | len(b)]) if len(b) < 32 else b"\xd9" + bytes([len(b)])) + b
    if isinstance(v, list):
        head = bytes([0x90 | len(v)]) if len(v) < 16 else b"\xdc" + struct.pack(">H", len(v))
        return head + b"".join(pack(e) for e in v)
    if isinstance(v, dict):
        return bytes([0x80 | len(v)]) + b"".join(pack(k) + pack(e) for k, e in v.items())
    raise TypeError(v)


def entity(eid, owner, kind, x, y, hp=1500):
    return [eid, owner, kind, float(x), float(y), hp, hp, 0.0, True, [0, 0, 0, 0, 0, 0], 0]


def frame(tick, phase, seat1_alive=True, betting=None):
    entities = [entity(1, 0, "BuildingSquarracks", 600, 600), entity(3, 0, "UnitSquare", 700, 650, 100)]
    if seat1_alive:
        entities.append(entity(2, 1, "BuildingSquarracks", 1900, 1900))
    meta = [{"player_id": 0, "team_id": 0, "display_name": "Alice"}, [1, 1, "Bob", "bot"]]
    return pack([tick, entities, [[300], [250]], [], 4242, 2, [], [], [], [], phase, betting, meta,
                 [12500, 7500]])


BETTING = [0, 450, 200, 1, [[9800, 200, 2], [9750, 250, 0]]]
BACKGROUND = (10, 10, 15)


class Feed:
    """The live match's feed: sends the current phase's frame every 50 ms to each spectator."""

    def __init__(self, tls_folder=None):
        self.phase = 3
        self.silent = threading.Event()  # set once the feed has stopped sending for phase 0
        self.handshakes = []
        self.loop = asyncio.new_event_loop()
        self.context = None
        if tls_folder:
            subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                            "-nodes", "-keyout", "key.pem", "-out", "cert.pem", "-days", "2", "-subj", "/CN=127.0.0.1",
                            "-addext", "subjectAltName=IP:127.0.0.1"], cwd=tls_folder, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.context.load_cert_chain(os.path.join(tls_folder, "cert.pem"), os.path.join(tls_folder, "key.pem"))
        ready = threading.Event()
        threading.Thread(target=self._run, args=(ready,), daemon=True).start()
        ready.wait(e2e.WAIT_S)

    def _run(self, ready):
        asyncio.set_event_loop(self.loop)

        async def serve(ws, path=None):
            self.handshakes.append((ws.path, list(ws.request_headers.raw_items())))
            tick = 0
            try:
                while True:
                    tick += 1
                    if self.phase == 0:  # silent: the client's reader stays blocked
                        self.silent.set()
                        await asyncio.sleep(0.05)
                        continue
                    if self.phase == 3:
                        await ws.send(frame(tick, 3, betting=BETTING))
                    else:
                        await ws.send(frame(tick, self.phase, seat1_alive=self.phase != 4))
                    await ws.send("a text message the client skips")
                    await asyncio.sleep(0.05)
            except websockets.ConnectionClosed:
                pass

        async def main():
            server = await websockets.serve(serve, "127.0.0.1", 0, ssl=self.context)
            self.port = server.sockets[0].getsockname()[1]
            ready.set()
            await asyncio.Future()

        self.loop.run_until_complete(main())

    def base(self):
        return ("wss" if self.context else "ws") + "://127.0.0.1:" + str(self.port) + "/"


class Game(e2e.Window):
    """The game signed in as Eve, with the live list holding the feed's match; standard error
    goes to a file."""

    def __init__(self, env, service, feed, cwd):
        service.reply("GET /mm/matches", json.dumps({"matches": [
            {"matchId": MATCH_ID, "humanCount": 1, "botCount": 1, "phase": "Betting", "spectatorWsUrl": feed.base()}]}))
        self.service = service
        game_env = dict(env, API_URL=service.base + "/api", MATCHMAKING_URL=service.base + "/mm")
        with open(os.path.join(cwd, "auth_cache.json"), "w") as f:
            f.write('{"displayName":"Eve","token":"tok-e2e","userId":"u-9"}')
        self.err_path = os.path.join(cwd, "stderr.txt")
        self.err = open(self.err_path, "wb")
        self.proc = subprocess.Popen([EXE], env=game_env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=self.err)
        super().__init__(env)

    def wait_pixel(self, x, y, colour, what, wait_s=e2e.WAIT_S, tol=3):
        found, _ = self.find_pixel(x, y, colour, tol, wait_s)
        if not found:
            e2e.check(False, what)
        return found

    def key(self, name):
        e2e.x(self.env, "xdotool", "windowfocus", "--sync", self.wid)
        e2e.x(self.env, "xdotool", "key", name)

    def stderr(self):
        self.err.flush()
        with open(self.err_path, "rb") as f:
            return f.read().decode(errors="replace")

    def open_live_list(self):
        self.wait_pixel(460, EXIT_Y + 5, e2e.BUTTON_FILL, "the main menu")
        self.click(600, MENU_Y0 + STEP + 25)  # Multiplayer
        self.wait_pixel(460, MENU_Y0 + 2 * STEP + 5, e2e.BUTTON_FILL, "the multiplayer menu")
        self.click(600, MENU_Y0 + STEP + 25)  # Spectate
        e2e.poll(lambda: self.service.paths("GET /mm/matches"), "the live list request")
        self.wait_pixel(*WATCH, e2e.BUTTON_FILL, "the live list's Watch button")

    def quit_from_live_list(self):
        self.key("Escape")
        self.wait_pixel(460, MENU_Y0 + 2 * STEP + 5, e2e.BUTTON_FILL, "back in the multiplayer menu")
        self.click(600, MENU_Y0 + 2 * STEP + 25)  # Back
        self.wait_pixel(460, EXIT_Y + 5, e2e.BUTTON_FILL, "back in the main menu")
        self.click(600, EXIT_Y + 25)
        return e2e.wait_exit(self.proc)

    def kill(self):
        e2e.kill(self.proc)
        self.err.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()


@contextlib.contextmanager
def signed_in_service():
    """The web service, answering that the signed-in user has 5000 credits; stopped on the way out."""
    service = e2e.WebServer(SERVICE)
    try:
        service.reply("GET /api/users/me", '{"balance": 5000}')
        yield service
    finally:
        service.stop()


WATCH = (785, int(0.24 * 800) + 22 + 7 + 25)  # the first card's Watch button
BET_PANEL_X = 890


def watch_bet_and_end(env):
    feed = Feed()
    with signed_in_service() as service, tempfile.TemporaryDirectory() as cwd:
        service.reply("GET /api/pool/" + MATCH_ID, json.dumps(
            {"totalPool": 1000, "slots": [{"slot": 1, "totalStaked": 400, "betCount": 2, "impliedOdds": 2.5}]}))
        service.reply("GET /api/bets?matchId=" + MATCH_ID, json.dumps(
            {"bets": [{"playerSlot": 1, "amount": 100, "status": "lost"}]}))
        service.reply("POST /api/bets", '{"newBalance": 4900}')
        with Game(env, service, feed, cwd) as game:
            game.open_live_list()
            game.click(*WATCH)

            # The betting overlay's yellow edge (two seats: 124 px high, 90 px above the bottom).
            game.wait_pixel(431, 800 - 124 - 90 + 60, (255, 255, 77), "the betting overlay on screen")
            shot = e2e.screenshot(env)
            e2e.check(e2e.near(game.at(shot, BET_PANEL_X + 100, 700), (13, 15, 21), 4), "the bet panel on screen")
            hs = feed.handshakes
            e2e.check(len(hs) == 1 and hs[0][0] == "/ws/spectate", f"one handshake on /ws/spectate (got {hs})")
            names = {k.lower() for k, _ in hs[0][1]} if hs else set()
            e2e.check("authorization" not in names and "cookie" not in names,
                      f"no Authorization or Cookie in the handshake (got {sorted(names)})")

            # Select Bob's row (rows start at 124, the pool known or not) and place the default 100.
            rows_top = 124
            row_y = rows_top + 43 + 19
            game.wait_pixel(BET_PANEL_X + 14 + 140, rows_top + 2, (20, 23, 32), "the seat rows")
            game.click(BET_PANEL_X + 150, row_y)
            game.wait_pixel(BET_PANEL_X + 150, rows_top + 43 + 5, (35, 50, 80), "Bob's row selected")
            game.click(BET_PANEL_X + 155, rows_top + 86 + 74 + 18)
            posted = e2e.poll(lambda: [r for r in service.requests() if r["request_line"].startswith("POST /api/bets")],
                              "the place-bet request")
            body = bytes.fromhex(posted[0]["body_hex"]).decode()
            e2e.check(body == '{"amount":100,"matchId":"m-e2e","playerSlot":1}', f"place-bet body (got {body!r})")
            e2e.check(dict((k.lower(), v) for k, v in posted[0]["headers"]).get("authorization") == "Bearer tok-e2e",
                      "the bet carries the bearer token")

            # The match ends: Alice alone keeps a production building; the box follows after 1.5 s.
            feed.phase = 4
            box_h = 224 + 22 + 68 + 56
            button_y = 400 - box_h // 2 + box_h - 50
            game.wait_pixel(600 - 191 + 5, button_y + 5, (29, 78, 216), "the end box's Watch Another Game button")
            before = len(service.paths("GET /mm/matches"))
            game.click(600 - 191 + 90, button_y + 17)
            e2e.poll(lambda: len(service.paths("GET /mm/matches")) > before, "a new live list after Watch Another Game")
            code = game.quit_from_live_list()
            e2e.check(code == 0, f"the game ends with code 0 (got {code})")
            err = game.stderr()
            url = feed.base() + "ws/spectate"
            e2e.check(f"[spectate] Connecting to {url}\n" in err, f"the connecting line (stderr {err!r})")
            e2e.check("[spectate] Connected\n" in err, "the connected line")
            e2e.check("tok-e2e" not in err, "the token is never printed")


def text_in_band(game, shot, y0, y1, x0=300, x1=900):
    """Whether any pixel of the band differs from the spectator screens' background."""
    return any(not e2e.near(game.at(shot, x, y), BACKGROUND, 8) for y in range(y0, y1) for x in range(x0, x1, 2))


def untrusted_feed_shows_why(env):
    """A feed behind an untrusted certificate: the failure takes the connecting text's place at
    once, with the address and "Press Escape to go back" under it, and Escape leaves."""
    with signed_in_service() as service, tempfile.TemporaryDirectory() as cwd:
        feed = Feed(tls_folder=cwd)
        with Game(env, service, feed, cwd) as game:
            game.open_live_list()
            game.click(*WATCH)
            e2e.poll(lambda: "WebSocket connect failed" in game.stderr(), "the connect-failed line")
            # Lines below the connecting screen's two: the address at +50 and the way out at +86.
            shot = e2e.poll(lambda: (lambda s: s if text_in_band(game, s, 476, 490) else None)(game.shot()),
                            "the feed-ended screen's last line")
            e2e.check(text_in_band(game, shot, 440, 452), "the feed address under the reason")
            game.key("Escape")
            game.wait_pixel(460, EXIT_Y + 5, e2e.BUTTON_FILL, "the main menu after Escape")
            err = game.stderr()
            e2e.check("[spectate] Timed out waiting for first frame\n" not in err,
                      f"no wait for the first-frame deadline (stderr {err!r})")
            e2e.check(feed.handshakes == [], "no handshake completed through the untrusted certificate")
            game.click(600, EXIT_Y + 25)
            code = e2e.wait_exit(game.proc)
            e2e.check(code == 0, f"Exit ends the program with code 0 (got {code})")


def quitting_with_blocked_threads(env):
    """Leave and quit while a pool and a bets request wait for answers and the feed is silent."""
    feed = Feed()
    feed.phase = 2
    with signed_in_service() as service, tempfile.TemporaryDirectory() as cwd:
        service.reply("GET /api/pool/" + MATCH_ID, '{"totalPool": 1}', hold="never")
        service.reply("GET /api/bets?matchId=" + MATCH_ID, '{"bets": []}', hold="never")
        with Game(env, service, feed, cwd) as game:
            game.open_live_list()
            game.click(*WATCH)
            e2e.poll(lambda: service.paths("GET /api/pool/"), "the held pool request")
            e2e.poll(lambda: service.paths("GET /api/bets"), "the held bets request")
            feed.phase = 0
            e2e.poll(feed.silent.is_set, "the feed gone silent")
            game.key("Escape")
            game.wait_pixel(460, EXIT_Y + 5, e2e.BUTTON_FILL, "the main menu after Escape")
            game.click(600, EXIT_Y + 25)
            code = e2e.wait_exit(game.proc)
            e2e.check(code == 0, f"quitting with blocked request and feed threads exits with 0 (got {code})")
            held = [a for a in service.answered() if a.startswith(("GET /api/pool/", "GET /api/bets"))]
            e2e.check(held == [], f"the pool and bets requests were still unanswered at the end (answered {held})")


def main():
    with e2e.x_display() as env:
        watch_bet_and_end(env)
        quitting_with_blocked_threads(env)
        untrusted_feed_shows_why(env)
    return e2e.report()


if __name__ == "__main__":
    EXE = os.path.abspath(sys.argv[1])
    SERVICE = os.path.abspath(sys.argv[2])
    sys.exit(main())
