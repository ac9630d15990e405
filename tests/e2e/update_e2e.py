#!/usr/bin/env python3
"""A whole self-update of the real game under its own Xvfb, on a copy of its bundle in a
temporary folder: the version check and download from a local server, unpacking, the swap,
the relaunch with the same arguments and exit code 0, nothing left over; then an update
without its program refused on screen with the installed copy untouched; updates whose program
cannot start (refused at unpacking, or put back after a failed start) shown once on screen with
the installed copy still starting; and a service that keeps offering a version whose program
still calls itself the old one, installed once and then refused with a way on to the menu.

Usage: update_e2e.py path/to/Quillrow-RTS.app/Contents/MacOS/quillrow-rts path/to/update_server.py"""

import json
import os
import select
import signal
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

import main_window_e2e as e2e

EXE = ""
SERVER = ""
FAILURE_RED = (255, 80, 80)
# The "new version": records the arguments it was started with, and the version the relaunch
# says it installed, in its working folder; then, a while later, that it still runs: the old
# program's way out (its children and adopted orphans killed) must be over before it starts.
NEW_PROGRAM = ('#!/bin/sh\nprintf "%s" "$QUILLROW_UPDATED_TO" > updated_to.txt\n'
               'for a in "$@"; do printf "%s\\n" "$a"; done > relaunched.txt\n'
               'sleep 2\nprintf "lived" > lived.txt\n')


class Server:
    """update_server.py as a child: /version and /update.zip on 127.0.0.1, a line per request."""

    def __init__(self, folder, version_answer, zip_path):
        version_file = os.path.join(folder, "version.json")
        with open(version_file, "w") as f:
            json.dump(version_answer, f)
        self.proc = subprocess.Popen([sys.executable, SERVER, version_file, zip_path],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.base = "http://127.0.0.1:" + str(json.loads(self._line())["port"])

    def _line(self):
        ready, _, _ = select.select([self.proc.stdout], [], [], e2e.WAIT_S)
        if not ready:
            raise TimeoutError("the update server is silent")
        return self.proc.stdout.readline()

    def stop(self):
        self.proc.stdin.close()
        out = self.proc.stdout.read()  # ends once the server has closed its output
        self.proc.wait(timeout=e2e.WAIT_S)
        return [json.loads(line)["get"] for line in out.splitlines() if line.strip()]


def install_copy(top):
    """The built bundle, copied: the test updates the copy, never the build."""
    bundle = os.path.abspath(os.path.join(os.path.dirname(EXE), "..", ".."))
    target = os.path.join(top, "install", "Quillrow-RTS.app")
    shutil.copytree(bundle, target, symlinks=True)
    return target


def write_update(path, program):
    """An update archive whose program holds `program` (None: no program at all)."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        if program is not None:
            info = zipfile.ZipInfo("Quillrow-RTS.app/Contents/MacOS/quillrow-rts")
            info.create_system = 3
            info.external_attr = 0o100644 << 16  # made runnable by the updater
            z.writestr(info, program)
        z.writestr("Quillrow-RTS.app/Contents/Resources/bots/new_bot.py", "print('new')\n")


def offer_update(top, version, program):
    """A copy of the bundle, a work folder and a server offering an update as `version` (with
    `program` as its program, or none); returns (bundle, work folder, server)."""
    return serve_update(top, version, lambda zip_path, bundle: write_update(zip_path, program))


def serve_update(top, version, write_zip):
    """offer_update with the archive written by `write_zip(zip path, installed bundle)`."""
    bundle = install_copy(top)
    zip_path = os.path.join(top, "update.zip")
    write_zip(zip_path, bundle)
    cwd = os.path.join(top, "work")
    os.mkdir(cwd)
    server = Server(top, {}, zip_path)
    with open(os.path.join(top, "version.json"), "w") as f:
        json.dump({"version": version, "downloads": {"macos": server.base + "/update.zip"}}, f)
    return bundle, cwd, server


def start_game(env, bundle, server, cwd, args, output=subprocess.PIPE):
    """The installed game, its version check on `server` (None: on x_display's closed port,
    like the other service addresses)."""
    game_env = dict(env, VERSION_CHECK_URL=server.base + "/version") if server else env
    e2e.sign_in_offline(cwd)
    exe = os.path.join(bundle, "Contents", "MacOS", "quillrow-rts")
    return subprocess.Popen([exe] + args, env=game_env, cwd=cwd, stdout=output, stderr=output)


def still_starts(env, bundle, cwd, what):
    """The installed game, with no update offered, opens its window."""
    game = start_game(env, bundle, None, cwd, [])
    try:
        e2e.find_window(env, game)
        e2e.check(game.poll() is None, what)
    except (RuntimeError, TimeoutError) as e:
        e2e.check(False, f"{what}: {e}")
    finally:
        e2e.kill(game)
        game.communicate()


def full_update(env):
    with tempfile.TemporaryDirectory() as top:
        bundle, cwd, server = offer_update(top, "v0.3.0", NEW_PROGRAM)
        with open(os.path.join(bundle, "Contents", "MacOS", "quillrow_config.json"), "w") as f:
            f.write('{"Halt":"H"}')
        game = start_game(env, bundle, server, cwd, ["42"])
        code = e2e.wait_exit(game)
        e2e.kill(game)
        _, err = game.communicate()
        gets = server.stop()
        e2e.check(code == 0, f"the updated game ends with code 0 (got {code}; stderr {err[-400:]!r})")
        e2e.check(gets == ["/version", "/update.zip"], f"version check, then the download (got {gets})")
        record = os.path.join(cwd, "relaunched.txt")
        e2e.poll(lambda: os.path.exists(record) and open(record).read().endswith("\n"), "the relaunched program")
        with open(record) as f:
            e2e.check(f.read() == "42\n", "the new program is started with the same arguments")
        with open(os.path.join(cwd, "updated_to.txt")) as f:
            e2e.check(f.read() == "v0.3.0", "the relaunch tells the new program which version it installed")
        try:
            e2e.poll(lambda: os.path.exists(os.path.join(cwd, "lived.txt")), "the relaunched program's last line")
            e2e.check(True, "the relaunched program lives on after the old one has ended")
        except TimeoutError:
            e2e.check(False, "the relaunched program was ended with the old one: it must start only after every "
                             "thread and child of the old one has ended (end_threads_and_children)")
        with open(os.path.join(bundle, "Contents", "MacOS", "quillrow-rts")) as f:
            e2e.check(f.read() == NEW_PROGRAM, "the bundle holds the new program")
        e2e.check(os.path.isfile(os.path.join(bundle, "Contents", "Resources", "bots", "new_bot.py")),
                  "the bundle holds the new resources")
        with open(os.path.join(bundle, "Contents", "MacOS", "quillrow_config.json")) as f:
            e2e.check(f.read() == '{"Halt":"H"}', "the key bindings moved into the new bundle")
        left = sorted(os.listdir(os.path.join(top, "install")))
        e2e.check(left == ["Quillrow-RTS.app"], f"no archive, staging or previous copy left (got {left})")


def red_text_shown(env):
    _, height, data = e2e.screenshot(env)
    for i in range(0, len(data) - 2, 3):
        if e2e.near(tuple(data[i:i + 3]), FAILURE_RED, 8):
            return True
    return False


def refused_update(env):
    with tempfile.TemporaryDirectory() as top:
        bundle, cwd, server = offer_update(top, "0.3.0", None)
        exe = os.path.join(bundle, "Contents", "MacOS", "quillrow-rts")
        with open(exe, "rb") as f:
            installed = f.read()
        game = start_game(env, bundle, server, cwd, [])
        try:
            e2e.poll(lambda: red_text_shown(env), "the update failure on screen")
            time.sleep(0.5)  # a few more frames: nothing may be swapped in meanwhile
            e2e.check(game.poll() is None, "the game keeps showing the failure")
        finally:
            e2e.kill(game)
            server.stop()
        with open(exe, "rb") as f:
            e2e.check(f.read() == installed, "a refused update leaves the installed program")
        e2e.check(not os.path.exists(os.path.join(top, "install", "Quillrow-RTS.app.old")), "no previous copy made")


# Programs that can never start, one update after the other on the same install: (what,
# program, the failure line the start prints; None: refused when unpacked, nothing swapped).
BAD_PROGRAMS = [
    ("an empty program", b"", None),
    ("a text program without #!", b"echo new\n", None),
    ("a script whose interpreter is missing", b"#!/no/such/interpreter\n", "No such file or directory"),
    ("an ELF file of no kind this system runs", b"\x7fELF" + bytes(60), None),
]


def bad_updates(env):
    with tempfile.TemporaryDirectory() as top:
        bundle, cwd, server = offer_update(top, "0.3.0", None)
        exe = os.path.join(bundle, "Contents", "MacOS", "quillrow-rts")
        with open(exe, "rb") as f:
            installed = f.read()
        try:
            for what, program, start_error in BAD_PROGRAMS:
                write_update(os.path.join(top, "update.zip"), program)
                game = start_game(env, bundle, server, cwd, [])
                try:
                    e2e.poll(lambda: game.poll() is not None or red_text_shown(env), what + ": the failure on screen")
                    time.sleep(0.5)  # a few more frames: nothing may be tried or printed again meanwhile
                    ended = game.poll()
                finally:
                    e2e.kill(game)
                _, err = game.communicate()
                e2e.check(ended is None, f"{what}: the game keeps showing the failure"
                          + ("" if ended is None else f" (it ended with code {ended})"))
                lines = [line for line in err.decode(errors="replace").splitlines() if line.startswith("Update failed")]
                want = [] if start_error is None else ["Update failed (start new exe): " + start_error]
                e2e.check(lines == want, f"{what}: failure lines {want} printed once (got {lines[:5]}, {len(lines)} in all)")
                with open(exe, "rb") as f:
                    e2e.check(f.read() == installed, f"{what}: the installed program is the previous one")
                left = sorted(os.listdir(os.path.join(top, "install")))
                # Refused when unpacked: the archive and the staged copy stay for a look; put back
                # after its start failed: nothing but the bundle.
                want_left = (["Quillrow-RTS.app", "Quillrow-RTS.app.new", "QuillrowRTS-update.zip"] if start_error is None
                             else ["Quillrow-RTS.app"])
                e2e.check(left == want_left, f"{what}: left beside the bundle {want_left} (got {left})")
        finally:
            server.stop()
        still_starts(env, bundle, cwd, "after every bad update the installed game still starts")


def write_bundle_update(path, bundle):
    """The installed bundle itself as the update: a "new version" whose program still calls
    itself the built-in version (stored: the program is large and this is quicker)."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for folder, _, files in os.walk(bundle):
            for name in files:
                full = os.path.join(folder, name)
                info = zipfile.ZipInfo.from_file(full, os.path.join("Quillrow-RTS.app", os.path.relpath(full, bundle)))
                with open(full, "rb") as f:
                    z.writestr(info, f.read())


def update_loop(env):
    with tempfile.TemporaryDirectory() as top:
        bundle, cwd, server = serve_update(top, "0.3.0", write_bundle_update)
        relaunched = None
        # Both the game and its relaunch write here; a pipe would stay open with the relaunch.
        with open(os.path.join(top, "game.log"), "wb") as log:
            game = start_game(env, bundle, server, cwd, ["42"], output=log)
        try:
            code = e2e.wait_exit(game)
            e2e.check(code == 0, f"the first run installs the update and relaunches (exit code {code})")
            wid = e2e.find_window(env)
            relaunched = int(e2e.x(env, "xdotool", "getwindowpid", wid).stdout)
            e2e.poll(lambda: red_text_shown(env), "the refused repeat on screen")
            win = e2e.Window(env)
            win.click(600, 485)  # Continue
            menu_y0 = int(0.42 * 800)
            found, _ = win.find_pixel(460, menu_y0 + 5, e2e.BUTTON_FILL)
            e2e.check(found, "Continue leads on to the main menu")
            time.sleep(0.5)  # a few more frames: the update screen must not come back
            e2e.check(e2e.near(win.at(win.shot(), 460, menu_y0 + 5), e2e.BUTTON_FILL), "the main menu stays")
        finally:
            e2e.kill(game)
            if relaunched is not None:
                try:
                    os.kill(relaunched, signal.SIGKILL)
                except ProcessLookupError:
                    pass  # it ended on its own
            gets = server.stop()
        e2e.check(gets == ["/version", "/update.zip", "/version"],
                  f"one download, then the same version offered again is not fetched (got {gets[:8]})")
        still_starts(env, bundle, cwd, "the installed game still starts")


def main():
    with e2e.x_display() as env:
        full_update(env)
        refused_update(env)
        bad_updates(env)
        update_loop(env)
    return e2e.report()


if __name__ == "__main__":
    EXE = sys.argv[1]
    SERVER = sys.argv[2]
    sys.exit(main())
