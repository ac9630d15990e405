#!/usr/bin/env python3
"""A player sees on screen when the bot chosen for a seat is not playing. The real game under its
own Xvfb, a Micro Combat match of the human against a real Python bot in lobby seat 2, twice:

1. A bot that answers its first tick and ends at its second (code 0), leaving a helper that holds
   its standard input, output and error open: it is stopped as soon as it ends, with its exit
   code, never said late first (its answer deadline would stop it only after 8 late steps past
   10 s, with another reason), and the statistics box, which a player sees only when a seat's bot
   is not playing, comes up with its "[BOT STOPPED]" row.
2. A bot that ends before answering its init line: the built-in AI plays its seat, said on the
   standard error and, in the statistics box, on the seat's "[BOT FAILED: AI]" row.

The rows' text is the draw-list tests' (MatchFrame.AStoppedBotSeatShowsOnItsRow,
MatchFrame.ASeatWhoseBotDidNotStartShowsOnItsRow); here the box is seen on the real screen.

Usage: bot_seat_rows_e2e.py path/to/quillrow-rts"""

import os
import sys
import tempfile

import local_match_e2e as local
import main_window_e2e as e2e

TESTDATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "engine", "src", "ai", "testdata")
MENU_Y0 = local.MENU_Y0
# The statistics box of a two-seat match: 260 px wide, 8 px from the right edge, 4 px above the
# 160-px bottom panel, 2 x 18 + 12 px high; its fill (0.08, 0.08, 0.12) at 0.88 over the world.
BOX_X0, BOX_X1 = 1200 - 268, 1200 - 8
BOX_Y0 = 800 - 160 - 48 - 4
BOX_FILL = (20.4 * 0.88, 20.4 * 0.88, 30.6 * 0.88)
WORLD_SHARE = 0.12 * 255


def box_shown(win):
    """The box's fill along its top strip, above the first row's text: each pixel is the fill
    plus at most its 12 % of whatever world lies below."""
    shot = win.shot()
    for px in range(BOX_X0 + 3, BOX_X1 - 3, 8):
        got = win.at(shot, px, BOX_Y0 + 3)
        if not all(f - 1 <= c <= f + WORLD_SHARE + 1 for c, f in zip(got, BOX_FILL)):
            return False
    return True


def start_match(win, seat_clicks):
    """Lobby seat 2 turned `seat_clicks` times (Simple AI, then the bots in name order), Micro
    Combat, Start Game."""
    win.click(600, MENU_Y0 + 25)  # Singleplayer
    win.wait_pixel(525, 105, (38, 38, 89), "the lobby")
    for _ in range(seat_clicks):
        before = win.band(win.shot(), 520, 720, 138, 170)
        win.click(600, 100 + 38 + 16)
        e2e.poll(lambda: win.band(win.shot(), 520, 720, 138, 170) != before, "seat 2 turned")
    win.click(600, 435)  # the preset box
    win.wait_pixel(525, 450 + 30 * 4 + 5, e2e.BUTTON_FILL, "the open preset list")
    win.click(600, 450 + 30 * 4 + 15)  # Micro Combat
    win.wait_pixel(525, 450 + 30 * 4 + 5, e2e.MENU_BG, "the preset list closed")
    win.click(600, 649)  # Start Game
    win.move(600, 780)
    win.wait_pixel(5, 10, local.TOP_BAR, "the match's top bar")


def resign(win):
    win.key("Escape")
    win.wait_pixel(505, 425, local.RESIGN_FILL, "the pause menu's Resign button", tol=4)
    win.click(600, 442)  # Resign
    win.main_menu()


def flow(helper_file):
    def run(env, cwd, game, win):
        win.main_menu()

        # Against the built-in AI alone the box is not drawn for a player: the probe tells.
        start_match(win, 0)
        e2e.check(not box_shown(win), "no statistics box while every seat plays as chosen")
        resign(win)

        # 1. "a_exiting.py", the first bot: ends at its second tick, a helper holding its pipes.
        start_match(win, 1)
        line = game.wait_line(r"^\[python_ai\] WARNING: the bot of player 1 stopped", "the bot's stop")
        e2e.check(line == "[python_ai] WARNING: the bot of player 1 stopped (it exited with code 0); its seat gets "
                          "no more orders", f"stopped as soon as it ended, with its exit code: {line!r}")
        e2e.check(not any("has not answered" in l for l in game.stderr()), "never said late before its stop")
        e2e.poll(lambda: box_shown(win), "the statistics box with the stopped bot's row")
        e2e.check(True, "the statistics box comes up with the stopped bot's row")
        e2e.check(os.path.exists(helper_file), "the bot left its helper before it ended")
        resign(win)

        # 2. "b_crashing.py", the second bot: ends before its init answer.
        start_match(win, 2)
        line = game.wait_line(r"^\[python_ai\] WARNING: failed to spawn", "the failed start")
        e2e.check("b_crashing.py' for player 1: the bot ended before answering its init line" in line,
                  f"the failed start said with why: {line!r}")
        e2e.poll(lambda: box_shown(win), "the statistics box with the seat's row")
        e2e.check(True, "the statistics box comes up with the row of the seat the built-in AI plays")
        resign(win)

    return run


def main():
    with tempfile.TemporaryDirectory() as scratch:
        helper_file = os.path.join(scratch, "helper.pid")
        try:
            local.run_game(flow(helper_file),
                           bots={"a_exiting.py": os.path.join(TESTDATA, "helper_exit_bot.py"),
                                 "b_crashing.py": os.path.join(TESTDATA, "crash_bot.py")},
                           extra_env={"QUILLROW_PYTHON": sys.executable, "QUILLROW_TEST_EXIT": "code:0",
                                      "QUILLROW_TEST_EXIT_AT": "tick", "QUILLROW_TEST_HELPER_PID_FILE": helper_file,
                                      "QUILLROW_TEST_CRASH": "before_init"})
        finally:
            end_helper(helper_file)
    return e2e.report()


def end_helper(helper_file):
    """The helper is ended with the bot's group; should it still run as the sleep it became, the
    test ends it by its pid."""
    try:
        with open(helper_file) as f:
            pid = int(f.read())
        with open(f"/proc/{pid}/comm") as f:
            if f.read().strip() == "sleep":
                os.kill(pid, 9)
    except (OSError, ValueError):
        pass


if __name__ == "__main__":
    local.EXE = os.path.abspath(sys.argv[1])
    sys.exit(main())
