#!/usr/bin/env python3
"""A whole self-update of the real game under its own Xvfb, on a copy of its bundle in a
temporary folder: the version check and download from a local server, unpacking, the swap,
the relaunch with the same arguments and exit code 0, nothing left over; then an update
without its program refused on screen with the installed copy untouched.

Usage: update_e2e.py path/to/Quillrow-RTS.app/Contents/MacOS/quillrow-rts path/to/update_server.py"""

import json
import os
import select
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
# The "new version": records the arguments it was started with, in its working folder.
NEW_PROGRAM = '#!/bin/sh\nfor a in "$@"; do printf "%s\\n" "$a"; done > relaunched.txt\n'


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


def write_update(path, with_program):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        if with_program:
            info = zipfile.ZipInfo("Quillrow-RTS.app/Contents/MacOS/quillrow-rts")
            info.create_system = 3
            info.external_attr = 0o100644 << 16  # made runnable by the updater
            z.writestr(info, NEW_PROGRAM)
        z.writestr("Quillrow-RTS.app/Contents/Resources/bots/new_bot.py", "print('new')\n")


def offer_update(top, version, with_program):
    """A copy of the bundle, a work folder and a server offering an update as `version` (with
    or without its program); returns (bundle, work folder, server)."""
    bundle = install_copy(top)
    zip_path = os.path.join(top, "update.zip")
    write_update(zip_path, with_program)
    cwd = os.path.join(top, "work")
    os.mkdir(cwd)
    server = Server(top, {}, zip_path)
    with open(os.path.join(top, "version.json"), "w") as f:
        json.dump({"version": version, "downloads": {"macos": server.base + "/update.zip"}}, f)
    return bundle, cwd, server


def start_game(env, bundle, server, cwd, args):
    # The other service addresses stay on x_display's closed port.
    game_env = dict(env, VERSION_CHECK_URL=server.base + "/version")
    e2e.sign_in_offline(cwd)
    exe = os.path.join(bundle, "Contents", "MacOS", "quillrow-rts")
    return subprocess.Popen([exe] + args, env=game_env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def full_update(env):
    with tempfile.TemporaryDirectory() as top:
        bundle, cwd, server = offer_update(top, "v0.3.0", True)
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
        bundle, cwd, server = offer_update(top, "0.3.0", False)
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


def main():
    with e2e.x_display() as env:
        full_update(env)
        refused_update(env)
    return e2e.report()


if __name__ == "__main__":
    EXE = sys.argv[1]
    SERVER = sys.argv[2]
    sys.exit(main())
