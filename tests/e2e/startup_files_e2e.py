#!/usr/bin/env python3
"""The real game under its own Xvfb, on a copy of its bundle, with FIFOs where the files it
reads by itself belong: the key bindings beside the program, the bots setting in the home
folder and the sign-in cache in the working folder. Nobody writes to them, so an open that
waits for a writer would hold the game before its first frame; each must count as missing.

Usage: startup_files_e2e.py path/to/Quillrow-RTS.app/Contents/MacOS/quillrow-rts"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile

import main_window_e2e as e2e

EXE = ""
MENU_Y0 = int(0.42 * 800)
MANAGE_BOTS_Y = MENU_Y0 + 3 * 62
SIGN_IN_PANEL = (20, 20, 30)


def start(env, exe, cwd):
    return subprocess.Popen([exe], env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def main():
    with e2e.x_display() as display_env, tempfile.TemporaryDirectory() as top:
        bundle = os.path.abspath(os.path.join(os.path.dirname(EXE), "..", ".."))
        copy = os.path.join(top, "Quillrow-RTS.app")
        shutil.copytree(bundle, copy, symlinks=True)
        exe = os.path.join(copy, "Contents", "MacOS", "quillrow-rts")
        home = os.path.join(top, "home")
        os.makedirs(os.path.join(home, ".quillrow"))
        os.mkfifo(os.path.join(copy, "Contents", "MacOS", "quillrow_config.json"))
        os.mkfifo(os.path.join(home, ".quillrow", "config.json"))
        env = dict(display_env, HOME=home)
        env.pop("USERPROFILE", None)

        # Key bindings and bots setting: defaults, the menu, and the bots folder in its default place.
        cwd = os.path.join(top, "signed-in")
        os.mkdir(cwd)
        e2e.sign_in_offline(cwd)
        game = start(env, exe, cwd)
        try:
            win_id, left, top_y = e2e.window_origin(env, game)
            e2e.poll(lambda: e2e.near(e2e.pixel(e2e.screenshot(env), left + 460, top_y + MENU_Y0 + 5), e2e.BUTTON_FILL),
                     "the main menu")
            e2e.x(env, "xdotool", "mousemove", "--window", win_id, "600", str(MANAGE_BOTS_Y + 25))
            e2e.poll(lambda: e2e.near(e2e.pixel(e2e.screenshot(env), left + 460, top_y + MANAGE_BOTS_Y + 5),
                                      e2e.BUTTON_HOVER), "the hovered Manage Bots button")
            e2e.x(env, "xdotool", "click", "1")
            bots = e2e.poll(lambda: glob.glob(os.path.join(home, "quillrow", "bots", "*.py")),
                            "the bots folder in its default place")
            e2e.check(len(bots) > 0, "with the bots setting a FIFO, the default bots folder is used")
            e2e.check(game.poll() is None, "the game runs on")
        finally:
            e2e.kill(game)
            game.communicate()

        # The sign-in cache: the sign-in form, as without one.
        cwd = os.path.join(top, "not-signed-in")
        os.mkdir(cwd)
        os.mkfifo(os.path.join(cwd, "auth_cache.json"))
        game = start(env, exe, cwd)
        try:
            _, left, top_y = e2e.window_origin(env, game)
            e2e.poll(lambda: e2e.near(e2e.pixel(e2e.screenshot(env), left + 455, top_y + 300), SIGN_IN_PANEL),
                     "the sign-in form")
            e2e.check(game.poll() is None, "with the sign-in cache a FIFO, the sign-in form shows")
        finally:
            e2e.kill(game)
            game.communicate()
    return e2e.report()


if __name__ == "__main__":
    EXE = os.path.abspath(sys.argv[1])
    sys.exit(main())
