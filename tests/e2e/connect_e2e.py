#!/usr/bin/env python3
"""The real game with --connect under its own Xvfb, against the scripted match server: the
standard error lines in order and the exit code of a whole match, the MulliganKeep packet, packet
numbering and acknowledgements, the result panel on screen, the token kept out of the process
arguments; a framing packet of type 5; a port that never answers; text that is not a token;
--connect as the last argument.

Usage: connect_e2e.py path/to/quillrow-rts path/to/match_server.py"""

import json
import os
import re
import select
import subprocess
import sys
import tempfile
import time

import main_window_e2e as e2e

EXE = ""
SERVER = ""
# Debian's interpreter carries python3-nacl, which the server needs.
SERVER_PYTHON = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else "python3"
RESULT_PANEL = (20, 22, 30)
# A game that has not ended by then is stuck: its start, a server hold and the match, each bounded
# by WAIT_S when nothing is wrong.
GAME_LIMIT_S = 3 * e2e.WAIT_S


class MatchServer:
    """match_server.py as a child process: told on its standard input when the test has seen what
    it holds on screen, stopped by the end of that input (or by its PID)."""

    def __init__(self, scenario):
        self.proc = subprocess.Popen(
            [SERVER_PYTHON, SERVER, "--scenario", scenario, "--stuck-limit", str(e2e.WAIT_S),
             "--max-seconds", str(GAME_LIMIT_S)], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.lines = []
        self.buffer = b""
        self.token = self.wait_for("token")["token"]

    def wait_for(self, key, timeout=e2e.WAIT_S):
        deadline = time.monotonic() + timeout
        while True:
            for line in self.lines:
                if key in line:
                    return line
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.proc.stdout], [], [], left)[0]:
                raise TimeoutError("the match server never said " + key)
            # Raw reads: a buffered reader could hold lines that select() no longer sees.
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                raise RuntimeError("the match server ended")
            self.buffer += chunk
            while b"\n" in self.buffer:
                line, self.buffer = self.buffer.split(b"\n", 1)
                self.lines.append(json.loads(line))

    def go_on(self):
        """Lets the server go past what it holds: the test has seen it."""
        self.proc.stdin.write(b"seen\n")
        self.proc.stdin.flush()

    def stop(self):
        self.proc.stdin.close()
        if e2e.wait_exit(self.proc) is None:
            e2e.kill(self.proc)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def run_game(env, args, watch=None):
    """Runs the game to its end with a fresh temporary folder as HOME and working folder;
    `watch(proc, err)` is called every 50 ms while it runs, with its standard error so far."""
    # Its output goes to files, which never fill up: a pipe read only at the end would stop a game
    # that writes more than the pipe holds.
    with tempfile.TemporaryDirectory() as folder, tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        game = subprocess.Popen([EXE] + args, env=dict(env, HOME=folder), cwd=folder, stdout=out, stderr=err)
        start = time.monotonic()
        try:
            while game.poll() is None:
                if time.monotonic() - start > GAME_LIMIT_S:
                    raise TimeoutError("the game did not end")
                if watch is not None:
                    # pread leaves alone the file offset the game shares.
                    watch(game, os.pread(err.fileno(), 1 << 20, 0).decode(errors="replace"))
                time.sleep(0.05)
        finally:
            e2e.kill(game)
        texts = []
        for f in (out, err):
            f.seek(0)
            texts.append(f.read().decode(errors="replace"))
        return game.returncode, texts[0], texts[1], time.monotonic() - start


def result_panel_shown(shot, left, top):
    """The centred 440 x 320 result panel's fill just inside two opposite corners, and the dimmed
    match outside it: the "Connecting..." screen's plain (20, 20, 30) is no panel."""
    def at(px, py):
        return e2e.pixel(shot, left + px, top + py)
    return (e2e.near(at(380 + 6, 240 + 6), RESULT_PANEL, 1) and e2e.near(at(820 - 7, 560 - 7), RESULT_PANEL, 1)
            and not e2e.near(at(380 - 8, 240 + 6), RESULT_PANEL, 4))


def connect_lines(err):
    return [line for line in err.splitlines() if line.startswith("[connect]")]


def whole_match(env):
    with MatchServer("match") as server:
        seen = {"panel": False, "args_clean": None}

        def watch(game, _err):
            # The last reading counts: the very first ones may come before main() has run.
            try:
                with open(f"/proc/{game.pid}/cmdline", "rb") as f:
                    cmdline = f.read()
                if b"--connect" in cmdline:
                    seen["args_clean"] = server.token[:40].encode() not in cmdline
            except OSError:
                pass
            if not seen["panel"]:
                shot = e2e.screenshot(env)
                wid = e2e.window_ids(env)
                if wid:
                    fields = e2e.window_fields(env, wid[0])
                    left = int(fields.get("Absolute upper-left X", 0))
                    top = int(fields.get("Absolute upper-left Y", 0))
                    if result_panel_shown(shot, left, top):
                        seen["panel"] = True
                        server.go_on()  # the server held the result until now

        code, out, err, _ = run_game(env, ["--connect", server.token], watch)
        want = ["[connect] Connected", "[connect] Assigned player_id=1", "[connect] GameStart: seed=4242, 2 players",
                "[connect] Mulligan phase started", "[connect] Betting round 1 started",
                "[connect] Betting round ended"]
        got = connect_lines(err)
        e2e.check(got[:-1] == want, f"standard error lines in order (got {got})")
        e2e.check(got[-1:] == ["[connect] Disconnected from server"] or
                  (got and got[-1].startswith("[connect] Transport error: ")), f"last line (got {got[-1:]})")
        e2e.check(code == 0, f"a match that reached its result exits 0 (got {code})")
        e2e.check(server.token[:40] not in out + err, "the token is never printed")
        e2e.check(seen["args_clean"] is True, "the token is blanked in the process arguments")
        e2e.check(seen["panel"], "the result panel was drawn")
        result = server.wait_for("result")
        keep = result["keep_packet"] or ""
        e2e.check(re.fullmatch(r"00([0-3][0-9a-f]|[4-7][0-9a-f]{3})010001000410000000", keep) is not None,
                  f"MulliganKeep travels as 00 <seq> 01 00 01 00 04 10 00 00 00 (got {keep})")
        e2e.check(result["contiguous"], f"client packets numbered 0, 1, 2, ... ({result['client_packets']} packets)")
        e2e.check(result["unacked"] == [], f"every server packet acknowledged (missing {result['unacked']})")


def type5_packet(env):
    with MatchServer("type5") as server:
        code, _, err, _ = run_game(env, ["--connect", server.token])
        got = connect_lines(err)
        e2e.check(bool(got) and (got[-1].startswith("[connect] Transport error: ") or
                                 got[-1] == "[connect] Disconnected from server"),
                  f"a type-5 packet ends the match with a transport line (got {got[-1:]})")
        e2e.check(code == 2, f"exit code 2 after it (got {code})")
        result = server.wait_for("result")
        e2e.check(result["client_disconnected"], "netcode disconnect packets reached the server")


def silent_port(env):
    seen = {"udp": set(), "line_at": None}

    def watch(game, err):
        seen["udp"] |= udp_sockets(game.pid)
        if seen["line_at"] is None and "[connect] Connection timed out" in err:
            seen["line_at"] = time.time()

    with MatchServer("silent") as server:
        code, _, err, took = run_game(env, ["--connect", server.token], watch)
        # A game that ends within one look of its line is timed by its end.
        line_at = seen["line_at"] or time.time()
        got = connect_lines(err)
        e2e.check(got == ["[connect] Connection timed out"], f"exactly one time-out line (got {got})")
        e2e.check(took >= 9.5, f"not before the 10 s deadline (took {took:.1f} s)")
        e2e.check(len(seen["udp"]) == 1, f"one UDP socket while connecting (saw {len(seen['udp'])})")
        # From the game's first request, as the kernel timed its arrival, to the time-out line:
        # start-up and the exit after the line, which a busy machine or a sanitizer may stretch to
        # many seconds, are no part of the deadline.
        server.go_on()
        report = server.wait_for("result")
        waited = line_at - report["first_s"] if report["datagrams"] else None
        e2e.check(waited is not None and waited <= 13.0, "about 10 s after its first request (" +
                  (f"said {waited:.1f} s after it)" if waited is not None else "no request came)"))
        e2e.check(code == 2, f"exit code 2 (got {code})")


def udp_sockets(pid):
    """The UDP sockets among a process's open files, by inode."""
    udp = set()
    for table in ("udp", "udp6"):
        try:
            with open(f"/proc/{pid}/net/{table}") as f:
                udp.update(line.split()[9] for line in f.readlines()[1:])
        except OSError:
            pass
    found = set()
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                link = os.readlink(f"/proc/{pid}/fd/{fd}")
            except OSError:
                continue
            if link.startswith("socket:[") and link[8:-1] in udp:
                found.add(link[8:-1])
    except OSError:
        pass
    return found


def bad_token_text(env):
    seen = {"udp": set()}

    def watch(game, _err):
        seen["udp"] |= udp_sockets(game.pid)

    code, out, err, _ = run_game(env, ["--connect", "not-a-token-SECRETSECRET"], watch)
    got = connect_lines(err)
    e2e.check(len(got) == 1 and got[0].startswith("[connect] Bad connect token: "), f"bad token line (got {got})")
    e2e.check("SECRET" not in out + err, "no part of the text is printed")
    # Ending at once means going no further than the token: no socket, so no wait for an answer,
    # whatever the machine's load does to the time taken.
    e2e.check(not seen["udp"], f"no UDP socket opened (saw {len(seen['udp'])})")
    e2e.check(code == 2, f"exit code 2 (got {code})")


def connect_last(env):
    code, _, err, _ = run_game(env, ["--connect"])
    e2e.check(err == f"Usage: {EXE} --connect <base64-token>\n", f"usage line (got {err!r})")
    e2e.check(code == 1, f"exit code 1 (got {code})")


def main():
    with e2e.x_display() as env:
        whole_match(env)
        type5_packet(env)
        silent_port(env)
        bad_token_text(env)
        connect_last(env)
    return e2e.report()


if __name__ == "__main__":
    EXE = os.path.abspath(sys.argv[1])
    SERVER = os.path.abspath(sys.argv[2])
    sys.exit(main())
