#!/usr/bin/env python3
"""The real game in the matchmaking queue under its own Xvfb, against the recording web service:
while the service holds the queue's join, or the accept of a found match, the player leaves
(Escape) or the program is ended (the window closed, SIGTERM, SIGINT, SIGHUP). The service's own
log then holds the undo (the decline of the accepted match, then the leave) within UNDO_BOUND_S
of the way out, after what it undoes, and an ended program exits with 0.

Usage: queue_exit_e2e.py path/to/quillrow-rts path/to/web_test_server.py"""

import os
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

import main_window_e2e as e2e
from bot_processes_e2e import close_window

EXE = ""
SERVICE = ""
MENU_Y0 = int(0.42 * 800)
STEP = 62
EXIT_Y = MENU_Y0 + 372  # signed in: Log Out sits above Exit
PROMPT_FILL = (20, 26, 33)  # the MATCH FOUND panel
# The service must have the undo this soon after the way out, however it treats the request the
# undo undoes.
UNDO_BOUND_S = 2.0
WAYS_OUT = ["Escape", "the window closed", "SIGTERM", "SIGINT", "SIGHUP"]


def into_queue(env, service, cwd, accept):
    """The game signed in offline, led to the matchmaking screen; with `accept`, through the
    MATCH FOUND prompt's Accept. Returns the game and its window once the service has the request
    it holds."""
    e2e.sign_in_offline(cwd)
    game = subprocess.Popen([EXE], env=env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    win = e2e.Window(env)

    def wait_pixel(x, y, colour, what):
        found, _ = win.find_pixel(x, y, colour)
        if not found:
            raise TimeoutError("timed out waiting for " + what)

    wait_pixel(460, EXIT_Y + 5, e2e.BUTTON_FILL, "the main menu")
    win.click(600, MENU_Y0 + STEP + 25)  # Multiplayer
    wait_pixel(460, MENU_Y0 + 2 * STEP + 5, e2e.BUTTON_FILL, "the multiplayer menu")
    win.click(600, MENU_Y0 + 25)  # Join Game
    wait_pixel(460, int(0.62 * 800) + 5, e2e.BUTTON_FILL, "the join screen's Accept")
    win.click(600, int(0.62 * 800) + 25)  # Accept: playing as Human
    e2e.poll(lambda: service.paths("POST /mm/queue/join"), "the join")
    if accept:
        wait_pixel(440, int(0.38 * 800) + 20, PROMPT_FILL, "the MATCH FOUND prompt")
        win.click(500, int(0.38 * 800) + 128)  # its Accept
        e2e.poll(lambda: service.paths("POST /mm/queue/accept"), "the accept")
    return game, win


def go(env, game, win, how):
    if how == "Escape":
        e2e.x(env, "xdotool", "windowfocus", "--sync", win.wid)
        e2e.x(env, "xdotool", "key", "Escape")
    elif how == "the window closed":
        close_window(env, win.wid)
    else:
        game.send_signal(getattr(signal, how))


def undo_row(env, accept, how):
    name = ("an accept" if accept else "a join") + " held, then " + how
    service = e2e.WebServer(SERVICE)
    game = None
    try:
        gate = "held"
        if accept:
            service.route("POST /mm/queue/join", [{"status": 200, "body": "{}"}])
            service.route("GET /mm/queue/ready/local-tester",
                          [{"status": 200, "body": '{"status":"match_found","pendingMatchId":"p9"}'}])
            service.route("POST /mm/queue/accept", [{"status": 200, "body": "{}", "hold": gate}])
        else:
            service.route("POST /mm/queue/join", [{"status": 200, "body": "{}", "hold": gate}])
        service.route("POST /mm/queue/decline", [{"status": 200, "body": "{}"}])
        service.route("DELETE /mm/queue/leave", [{"status": 200, "body": "{}"}])
        service.route("GET /after", [{"status": 200, "body": ""}])
        game_env = dict(env, API_URL=service.base + "/api", MATCHMAKING_URL=service.base + "/mm")
        with tempfile.TemporaryDirectory() as home, tempfile.TemporaryDirectory() as cwd:
            game_env["HOME"] = home
            game, win = into_queue(game_env, service, cwd, accept)
            went_at = time.monotonic()  # the service's log uses the same clock
            go(env, game, win, how)
            wanted = ["POST /mm/queue/decline", "DELETE /mm/queue/leave"] if accept else ["DELETE /mm/queue/leave"]
            first = "POST /mm/queue/accept" if accept else "POST /mm/queue/join"

            def writes():
                return [r for r in service.requests()
                        if r["request_line"].rsplit(" ", 1)[0] in [first] + wanted]

            if how == "Escape":
                try:
                    e2e.poll(lambda: len(writes()) >= 1 + len(wanted), "the undo in the service's log")
                except TimeoutError as e:
                    e2e.check(False, f"{name}: {e}")
            else:
                code = e2e.wait_exit(game)
                e2e.check(code == 0, f"{name}: the program ends with 0 (got {code})")
                # Whatever the ended program sent is in the log before this request of the test's.
                urllib.request.urlopen(service.base + "/after", timeout=e2e.WAIT_S).close()
                e2e.poll(lambda: any(r["request_line"].startswith("GET /after ") for r in service.requests()),
                         "the test's own request")
            got = writes()
            lines = [r["request_line"].rsplit(" ", 1)[0] for r in got]
            e2e.check(lines == [first] + wanted, f"{name}: the service gets {[first] + wanted} (got {lines})")
            for r in got[1:]:
                late = r["t"] - went_at
                e2e.check(late <= UNDO_BOUND_S,
                          f"{name}: {r['request_line']} within {UNDO_BOUND_S} s of the way out (after {late:.2f} s)")
    finally:
        if game is not None:
            e2e.kill(game)
        service.stop()


def main():
    with e2e.x_display() as env:
        for accept in (False, True):
            for how in WAYS_OUT:
                undo_row(env, accept, how)
    return e2e.report()


if __name__ == "__main__":
    EXE = os.path.abspath(sys.argv[1])
    SERVICE = os.path.abspath(sys.argv[2])
    sys.exit(main())
