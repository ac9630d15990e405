#!/usr/bin/env python3
"""The real game against local web services under its own Xvfb: signing in through the form
(the request's bytes, the cache file's bytes and mode), and a service behind an untrusted
certificate receiving nothing.

Usage: sign_in_e2e.py path/to/quillrow-rts path/to/web_test_server.py"""

import json
import os
import select
import stat
import subprocess
import sys
import tempfile

import main_window_e2e as e2e

EXE = ""
SERVER = ""
MENU_Y0 = int(0.42 * 800)
EXIT_Y = MENU_Y0 + 372  # signed in: Log Out sits above Exit


class Service:
    """web_test_server.py as a child: routes in on standard input, request log out."""

    def __init__(self, tls):
        self.proc = subprocess.Popen([sys.executable, SERVER] + (["--tls"] if tls else []),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.ready = json.loads(self._line())
        self.base = ("https" if tls else "http") + "://127.0.0.1:" + str(self.ready["port"])
        self.log = []

    def _line(self):
        ready, _, _ = select.select([self.proc.stdout], [], [], e2e.WAIT_S)
        if not ready:
            raise TimeoutError("the web test server is silent")
        return self.proc.stdout.readline()

    def route(self, key, responses):
        self.proc.stdin.write(json.dumps({"route": key, "responses": responses}) + "\n")
        self.proc.stdin.flush()
        while True:
            msg = json.loads(self._line())
            if "ack" in msg:
                return
            if "log" in msg:
                self.log.append(msg["log"])

    def requests(self):
        while select.select([self.proc.stdout], [], [], 0)[0]:
            line = self.proc.stdout.readline()
            if not line:
                break
            msg = json.loads(line)
            if "log" in msg:
                self.log.append(msg["log"])
        return self.log

    def stop(self):
        self.proc.stdin.close()
        try:
            self.proc.wait(timeout=e2e.WAIT_S)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def wait_for_main_menu(env, left, top):
    e2e.poll(lambda: e2e.near(e2e.pixel(e2e.screenshot(env), left + 460, top + EXIT_Y + 5), e2e.BUTTON_FILL),
             "the main menu with Log Out and Exit")


def window_origin(env):
    wid = e2e.poll(lambda: e2e.x(env, "xdotool", "search", "--name", "^Quillrow-RTS$").stdout.split(), "the window")[0]
    info = e2e.x(env, "xwininfo", "-id", wid).stdout
    fields = {k.strip(): v.strip() for k, _, v in (line.partition(":") for line in info.splitlines())}
    return wid, int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"])


def exit_game(env, wid, left, top, game):
    e2e.x(env, "xdotool", "mousemove", "--window", wid, "600", str(EXIT_Y + 25))
    # Click once a frame has seen the cursor over Exit.
    e2e.poll(lambda: e2e.near(e2e.pixel(e2e.screenshot(env), left + 460, top + EXIT_Y + 5), e2e.BUTTON_HOVER),
             "the hovered Exit button")
    e2e.x(env, "xdotool", "click", "1")
    try:
        return game.wait(timeout=e2e.WAIT_S)
    except subprocess.TimeoutExpired:
        return None


def sign_in_through_the_form(env):
    service = Service(tls=False)
    game = None
    try:
        service.route("POST /api/auth/login", [{"status": 200, "body": json.dumps(
            {"userId": "u-9", "displayName": "Eve", "balance": 77, "token": "tok-e2e"})}])
        # The version check goes to a closed port, so the log holds the sign-in alone.
        game_env = dict(env, API_URL=service.base + "/api", MATCHMAKING_URL=service.base + "/mm",
                        VERSION_CHECK_URL="http://127.0.0.1:9/version")
        with tempfile.TemporaryDirectory() as cwd:
            game = subprocess.Popen([EXE], env=game_env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            wid, left, top = window_origin(env)
            e2e.poll(lambda: e2e.near(e2e.pixel(e2e.screenshot(env), left + 455, top + 300), (20, 20, 30)),
                     "the sign-in form")
            e2e.x(env, "xdotool", "windowfocus", "--sync", wid)
            e2e.x(env, "xdotool", "type", "--delay", "30", "  eve@example.com ")
            e2e.x(env, "xdotool", "key", "Tab")
            e2e.x(env, "xdotool", "type", "--delay", "30", "pa ss")
            e2e.x(env, "xdotool", "key", "Return")
            wait_for_main_menu(env, left, top)
            log = service.requests()
            e2e.check(len(log) == 1 and log[0]["request_line"] == "POST /api/auth/login HTTP/1.1",
                      f"one sign-in request (got {[r['request_line'] for r in log]})")
            body = bytes.fromhex(log[0]["body_hex"]).decode() if log else ""
            e2e.check(body == '{"email":"eve@example.com","password":"pa ss"}', f"sign-in body (got {body!r})")
            cache = os.path.join(cwd, "auth_cache.json")
            with open(cache) as f:
                text = f.read()
            e2e.check(text == '{"displayName":"Eve","token":"tok-e2e","userId":"u-9"}', f"cache bytes (got {text!r})")
            mode = stat.S_IMODE(os.stat(cache).st_mode)
            e2e.check(mode == 0o600, f"cache mode 0600 (got {oct(mode)})")
            code = exit_game(env, wid, left, top, game)
            e2e.check(code == 0, f"Exit ends the program with code 0 (got {code})")
            out, err = game.communicate()
            e2e.check(b"tok-e2e" not in out + err, "the token is never printed")
    finally:
        if game is not None and game.poll() is None:
            game.kill()
            game.wait()
        service.stop()


def untrusted_certificate_gets_nothing(env):
    service = Service(tls=True)
    game = None
    try:
        service.route("GET /api/users/me", [{"status": 200, "body": '{"balance": 5}'}])
        game_env = dict(env, API_URL=service.base + "/api")
        with tempfile.TemporaryDirectory() as cwd:
            with open(os.path.join(cwd, "auth_cache.json"), "w") as f:
                f.write('{"displayName":"Eve","token":"tok-e2e","userId":"u-9"}')
            game = subprocess.Popen([EXE], env=game_env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            wid, left, top = window_origin(env)
            wait_for_main_menu(env, left, top)  # the failed balance request still signs in
            e2e.check(service.requests() == [], "no request reaches a service whose certificate is not trusted")
            code = exit_game(env, wid, left, top, game)
            e2e.check(code == 0, f"Exit ends the program with code 0 (got {code})")
    finally:
        if game is not None and game.poll() is None:
            game.kill()
            game.wait()
        service.stop()


def main():
    xvfb, display = e2e.start_xvfb()
    try:
        env = dict(os.environ, DISPLAY=display)
        env.pop("SDL_VIDEODRIVER", None)
        for name in ("API_URL", "MATCHMAKING_URL", "VERSION_CHECK_URL", "WEB_URL"):
            env.pop(name, None)
        sign_in_through_the_form(env)
        untrusted_certificate_gets_nothing(env)
    finally:
        xvfb.terminate()
        try:
            xvfb.wait(timeout=e2e.WAIT_S)
        except subprocess.TimeoutExpired:
            xvfb.kill()
    print("all checks passed" if not e2e.failures else f"{len(e2e.failures)} check(s) failed")
    return 1 if e2e.failures else 0


if __name__ == "__main__":
    EXE = os.path.abspath(sys.argv[1])
    SERVER = os.path.abspath(sys.argv[2])
    sys.exit(main())
