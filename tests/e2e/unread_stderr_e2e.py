#!/usr/bin/env python3
"""A standard error nobody reads never holds the game. The real game under its own Xvfb, its
standard error a pipe the test never reads (as `quillrow-rts 2>&1 | less` left unscrolled), with a
real Python bot (engine/src/ai/testdata/failing_bot.py, mode stderr_lines) in seat 2 of a Micro
Combat match that writes 2 MiB of lines on its own standard error at its first step; the game
passes its first 1 MiB on, far past what the pipe holds. Its standard output is the same pipe
(`2>&1`).

1. The bot keeps getting steps (it counts its answers in a file): frames go on.
2. A restart (R) writes the profiler's report into the full pipe, and the bot keeps its steps.
3. Escape opens the pause menu.
4. Closing the window ends the game with code 0.
5. The headless runner with the same bot and its standard error unread: the run ends with code 0
   and all its checksums.

Usage: unread_stderr_e2e.py path/to/quillrow-rts path/to/quillrow-headless"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import bot_processes_e2e as bots
import local_match_e2e as local
import main_window_e2e as e2e

EXE = ""
HEADLESS = ""
BOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "engine", "src", "ai", "testdata",
                   "failing_bot.py")
STEPS_AFTER_FLOOD = 30  # about 4 s of a match at speed 1: the bot is stepped every third tick


def answered(ticks_file):
    try:
        with open(ticks_file) as f:
            return int(f.read())
    except (FileNotFoundError, ValueError):
        return 0


def bot_env(base, ticks_file):
    return dict(base, QUILLROW_TEST_FAIL="stderr_lines", QUILLROW_TEST_FAIL_LINES="2098",
                QUILLROW_TEST_TICKS_FILE=ticks_file, QUILLROW_PYTHON=sys.executable)


def run_window(work):
    game = None
    unread, stderr_w = os.pipe()  # the read end stays open and is never read
    with e2e.x_display() as display_env, tempfile.TemporaryDirectory() as home, \
            tempfile.TemporaryDirectory() as cwd:
        try:
            bots_folder = os.path.join(home, "quillrow", "bots")
            os.makedirs(bots_folder)
            shutil.copy(BOT, os.path.join(bots_folder, "failing_bot.py"))
            ticks_file = os.path.join(work, "window_ticks")
            env = bot_env(dict(display_env, HOME=home), ticks_file)
            env.pop("USERPROFILE", None)
            e2e.sign_in_offline(cwd)
            game = subprocess.Popen([EXE, local.SEED], env=env, cwd=cwd, stdout=stderr_w, stderr=stderr_w)
            os.close(stderr_w)
            stderr_w = -1
            win = local.Window(env)
            win.main_menu()
            bots.start_match(win)
            win.wait_pixel(5, 10, local.TOP_BAR, "the match's top bar")
            try:
                e2e.poll(lambda: answered(ticks_file) >= STEPS_AFTER_FLOOD,
                         f"{STEPS_AFTER_FLOOD} steps of the bot with the game's standard error unread")
                e2e.check(True, f"the bot got {STEPS_AFTER_FLOOD} steps past its flood: frames go on")
            except TimeoutError:
                e2e.check(False, f"the bot got {answered(ticks_file)} steps in {e2e.WAIT_S:.0f} s: the game waits "
                                 "on its standard error, past the queue's bound of OUTPUT_QUEUE_BYTES")
            win.key("r")
            try:
                e2e.poll(lambda: answered(ticks_file) >= 2 * STEPS_AFTER_FLOOD,
                         "the bot's steps after a restart wrote the report into the unread pipe")
                e2e.check(True, "the restart's report held nothing: the bot goes on being stepped")
            except TimeoutError:
                e2e.check(False, f"the bot got {answered(ticks_file)} steps in all: the restart waits on the "
                                 "standard output nobody reads")
            win.key("Escape")
            try:
                win.wait_pixel(505, 425, local.RESIGN_FILL, "the pause menu's Resign button", tol=4)
                e2e.check(True, "Escape opens the pause menu")
            except TimeoutError:
                e2e.check(False, "Escape shows nothing with the game's standard error unread")
            start = time.monotonic()
            bots.close_window(env, win.wid)
            code = e2e.wait_exit(game)
            e2e.check(code == 0, f"closing the window ends the game with code 0 (got {code} after "
                                 f"{time.monotonic() - start:.1f} s; OUTPUT_FLUSH_BOUND is 0.5 s)")
        finally:
            if stderr_w >= 0:
                os.close(stderr_w)
            if game is not None:
                e2e.kill(game)
            os.close(unread)


def run_headless(work):
    ticks_file = os.path.join(work, "headless_ticks")
    unread, stderr_w = os.pipe()
    args = [HEADLESS, "--preset", "MicroCombat", "--ticks", "240", "--bot", f"{bots.BOT_SEAT}={BOT}",
            "--bot-wait", "3600"]
    with tempfile.TemporaryFile() as out:
        run = subprocess.Popen(args, env=bot_env(os.environ, ticks_file), stdout=out, stderr=stderr_w)
        os.close(stderr_w)
        try:
            code = e2e.wait_exit(run)
            e2e.check(code == 0, f"the headless run with its standard error unread ends with 0 (got {code}; the "
                                 f"bot answered {answered(ticks_file)} steps)")
            out.seek(0)
            checksums = [l for l in out.read().decode().splitlines() if l.startswith("checksum ")]
            e2e.check(len(checksums) == 240 // 24, f"the headless run wrote its 10 checksums (got {len(checksums)})")
        finally:
            e2e.kill(run)
            os.close(unread)


def main():
    with tempfile.TemporaryDirectory() as work:
        try:
            run_window(work)
        except TimeoutError as e:
            e2e.check(False, f"the window test stopped: {e}")
        run_headless(work)
    return e2e.report()


if __name__ == "__main__":
    EXE = os.path.abspath(sys.argv[1])
    HEADLESS = os.path.abspath(sys.argv[2])
    local.EXE = EXE
    local.HEADLESS = HEADLESS
    sys.exit(main())
