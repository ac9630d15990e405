#!/usr/bin/env python3
"""The real game against local web services under its own Xvfb: signing in through the form
(the request's bytes, the cache file's bytes and mode), the form drawn while the cached sign-in's
balance request waits, and a service behind an untrusted certificate receiving nothing.

Usage: sign_in_e2e.py path/to/quillrow-rts path/to/web_test_server.py"""

import json
import os
import stat
import subprocess
import sys
import tempfile

import main_window_e2e as e2e

EXE = ""
SERVER = ""
MENU_Y0 = int(0.42 * 800)
EXIT_Y = MENU_Y0 + 372  # signed in: Log Out sits above Exit


def wait_for_main_menu(env, left, top):
    e2e.poll(lambda: e2e.near(e2e.pixel(e2e.screenshot(env), left + 460, top + EXIT_Y + 5), e2e.BUTTON_FILL),
             "the main menu with Log Out and Exit")


def exit_game(env, wid, left, top, game):
    e2e.x(env, "xdotool", "mousemove", "--window", wid, "600", str(EXIT_Y + 25))
    # Click once a frame has seen the cursor over Exit.
    e2e.poll(lambda: e2e.near(e2e.pixel(e2e.screenshot(env), left + 460, top + EXIT_Y + 5), e2e.BUTTON_HOVER),
             "the hovered Exit button")
    e2e.x(env, "xdotool", "click", "1")
    return e2e.wait_exit(game)


def start_with_cached_sign_in(env, service, cwd, output):
    """The game in `cwd` with a cached sign-in, whose balance it asks of `service`."""
    with open(os.path.join(cwd, "auth_cache.json"), "w") as f:
        f.write('{"displayName":"Eve","token":"tok-e2e","userId":"u-9"}')
    return subprocess.Popen([EXE], env=dict(env, API_URL=service.base + "/api"), cwd=cwd, stdout=output, stderr=output)


def sign_in_through_the_form(env):
    service = e2e.WebServer(SERVER)
    game = None
    try:
        service.route("POST /api/auth/login", [{"status": 200, "body": json.dumps(
            {"userId": "u-9", "displayName": "Eve", "balance": 77, "token": "tok-e2e"})}])
        # The version check goes to a closed port, so the log holds the sign-in alone.
        game_env = dict(env, API_URL=service.base + "/api", MATCHMAKING_URL=service.base + "/mm")
        with tempfile.TemporaryDirectory() as cwd:
            game = subprocess.Popen([EXE], env=game_env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            wid, left, top = e2e.window_origin(env, game)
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
        e2e.kill(game)
        service.stop()


def silent_balance_keeps_the_form_drawing(env):
    """The cached sign-in's balance request waits off the window thread: the form is drawn
    meanwhile, and the answer, once let go, opens the main menu."""
    service = e2e.WebServer(SERVER)
    game = None
    try:
        service.reply("GET /api/users/me", '{"balance": 5}', hold="balance")
        with tempfile.TemporaryDirectory() as cwd:
            game = start_with_cached_sign_in(env, service, cwd, subprocess.DEVNULL)
            wid, left, top = e2e.window_origin(env, game)
            e2e.poll(lambda: service.paths("GET /api/users/me"), "the held balance request")
            e2e.poll(lambda: e2e.near(e2e.pixel(e2e.screenshot(env), left + 455, top + 300), (20, 20, 30)),
                     "the sign-in form while the balance request waits")
            service.release("balance")
            wait_for_main_menu(env, left, top)
            e2e.check(len(service.paths("GET /api/users/me")) == 1, "one balance request")
            code = exit_game(env, wid, left, top, game)
            e2e.check(code == 0, f"Exit ends the program with code 0 (got {code})")
    finally:
        e2e.kill(game)
        service.stop()


def untrusted_certificate_gets_nothing(env):
    service = e2e.WebServer(SERVER, tls=True)
    game = None
    try:
        service.route("GET /api/users/me", [{"status": 200, "body": '{"balance": 5}'}])
        with tempfile.TemporaryDirectory() as cwd:
            game = start_with_cached_sign_in(env, service, cwd, subprocess.PIPE)
            wid, left, top = e2e.window_origin(env, game)
            wait_for_main_menu(env, left, top)  # the failed balance request still signs in
            e2e.check(service.requests() == [], "no request reaches a service whose certificate is not trusted")
            code = exit_game(env, wid, left, top, game)
            e2e.check(code == 0, f"Exit ends the program with code 0 (got {code})")
    finally:
        e2e.kill(game)
        service.stop()


def main():
    with e2e.x_display() as env:
        sign_in_through_the_form(env)
        silent_balance_keeps_the_form_drawing(env)
        untrusted_certificate_gets_nothing(env)
    return e2e.report()


if __name__ == "__main__":
    EXE = os.path.abspath(sys.argv[1])
    SERVER = os.path.abspath(sys.argv[2])
    sys.exit(main())
