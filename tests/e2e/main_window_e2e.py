#!/usr/bin/env python3
"""Starts the real game under its own Xvfb: checks the window, the main menu's pixels,
hover, the Exit button (exit code 0) and the command-line usage errors (exit code 1).

Also the other window tests' shared helpers: the display, the window, checks and waits, the
game's process, and the recording web server."""

import contextlib
import json
import os
import select
import subprocess
import sys
import tempfile
import time

EXE = ""  # the executable under test, from the command line
# Bound of every wait for something that must happen (the window, a frame, a line, an exit). A
# passing run never waits it out, so it is sized for 2 cores with every core busy, not for an idle
# machine: a window test there once took over 20 s to show its first window.
WAIT_S = 120.0

MENU_BG = (10, 10, 15)
BUTTON_FILL = (46, 46, 56)
BUTTON_HOVER = (64, 64, 82)
OUTLINE = (77, 77, 89)
OUTLINE_HIGHLIGHT = (255, 255, 77)
LIGHT_TEXT = (217, 217, 217)
NO_SERVICE = "http://127.0.0.1:9"  # a closed local port: a request fails at once, never leaves the machine

failures = []


def check(cond, what):
    print(("ok   " if cond else "FAIL ") + what)
    if not cond:
        failures.append(what)


def poll(fn, what):
    """Calls fn until it returns something truthy, for at most WAIT_S seconds."""
    deadline = time.monotonic() + WAIT_S
    while True:
        value = fn()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError("timed out waiting for " + what)
        time.sleep(0.05)


def start_xvfb():
    # -noreset: by default the server resets once its last client leaves, and a program that
    # connects meanwhile is refused; a game refused its display runs on without a window.
    read_fd, write_fd = os.pipe()
    proc = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    deadline = time.monotonic() + WAIT_S
    while not number.endswith(b"\n"):
        ready, _, _ = select.select([read_fd], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            proc.kill()
            raise TimeoutError("Xvfb did not report its display")
        chunk = os.read(read_fd, 16)
        if not chunk:
            raise RuntimeError("Xvfb ended before reporting its display")
        number += chunk
    os.close(read_fd)
    return proc, ":" + number.decode().strip()


def stop_xvfb(proc):
    proc.terminate()
    try:
        proc.wait(timeout=WAIT_S)
    except subprocess.TimeoutExpired:
        proc.kill()


@contextlib.contextmanager
def x_display():
    """A fresh Xvfb for the test, stopped on the way out, and the environment for programs on
    it: SDL's real video driver, and every service address on a closed local port."""
    xvfb, display = start_xvfb()
    try:
        env = dict(os.environ, DISPLAY=display)
        env.pop("SDL_VIDEODRIVER", None)
        env.update(API_URL=NO_SERVICE + "/api", MATCHMAKING_URL=NO_SERVICE + "/mm",
                   VERSION_CHECK_URL=NO_SERVICE + "/version", WEB_URL=NO_SERVICE + "/site")
        yield env
    finally:
        stop_xvfb(xvfb)


def report():
    """Prints the outcome; the exit code for it."""
    print("all checks passed" if not failures else f"{len(failures)} check(s) failed")
    return 1 if failures else 0


def wait_exit(proc, timeout=WAIT_S):
    """The process's exit code, or None when it is still running after `timeout`."""
    try:
        return proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        return None


def kill(proc):
    """Ends the process if it still runs, and reaps it."""
    if proc is not None and proc.poll() is None:
        proc.kill()
        proc.wait()


def x(env, *args):
    return subprocess.run(list(args), env=env, capture_output=True, text=True)


def screenshot(env):
    """The whole screen as (width, height, rgb bytes)."""
    out = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=env, capture_output=True).stdout
    # P6 header: magic, width, height, maxval, each followed by white space.
    fields, pos = [], 0
    while len(fields) < 4:
        while out[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not out[end:end + 1].isspace():
            end += 1
        fields.append(out[pos:end])
        pos = end
    pos += 1
    width, height = int(fields[1]), int(fields[2])
    if fields[0] != b"P6" or fields[3] != b"255":
        raise RuntimeError(f"unexpected screenshot format {fields!r}")
    return width, height, out[pos:]


def pixel(shot, px, py):
    width, _, data = shot
    i = (py * width + px) * 3
    return tuple(data[i:i + 3])


def near(a, b, tol=2):
    return all(abs(p - q) <= tol for p, q in zip(a, b))


def window_fields(env, wid):
    """xwininfo's lines for the window, as a dict."""
    info = x(env, "xwininfo", "-id", wid).stdout
    return {k.strip(): v.strip() for k, _, v in (line.partition(":") for line in info.splitlines())}


def output_tail(game, lines=20):
    """The last lines the ended game wrote to the pipes it was given, for a failure message."""
    if game.stdout is None and game.stderr is None:
        return "; its output went to this test's own, above"
    try:
        out, err = game.communicate(timeout=5)
    except subprocess.TimeoutExpired:
        return ""
    text = b"".join(part for part in (out, err) if isinstance(part, bytes)).decode(errors="replace")
    tail = text.splitlines()[-lines:]
    return "; its last output:\n" + "\n".join(tail) if tail else "; it printed nothing"


def window_ids(env):
    """The ids of the game windows showing now (none: an empty list), without waiting."""
    return x(env, "xdotool", "search", "--name", "^Quillrow-RTS$").stdout.split()


def find_window(env, game=None):
    """The game window's id, waiting for it. Given the game's process, a game that ends first, or
    never shows its window, fails at once with its exit code and last output."""
    def window():
        if game is not None and game.poll() is not None:
            raise RuntimeError(f"the game ended with code {game.returncode} before its window showed"
                               + output_tail(game))
        return window_ids(env)

    # The display outlives each game (-noreset): the pointer goes back to the screen's corner,
    # off the new window, instead of resting over the button that closed the last game.
    x(env, "xdotool", "mousemove", "0", "0")
    try:
        return poll(window, "the window")[0]
    except TimeoutError as e:
        if game is None:
            raise
        kill(game)
        raise TimeoutError(f"{e} (the game was still running){output_tail(game)}") from None


def window_origin(env, game=None):
    """The game window's id and its top-left corner on the screen, waiting for it."""
    wid = find_window(env, game)
    fields = window_fields(env, wid)
    return wid, int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"])


class Window:
    """The game's window: pixels relative to its corner, and the mouse."""

    def __init__(self, env):
        self.env = env
        self.wid, self.left, self.top = window_origin(env)

    def shot(self):
        return screenshot(self.env)

    def at(self, shot, px, py):
        return pixel(shot, self.left + px, self.top + py)

    def move(self, px, py):
        x(self.env, "xdotool", "mousemove", "--window", self.wid, str(px), str(py))

    def click(self, px, py):
        """Moves there and presses. The game takes the pointer's place from the press itself, so
        no frame need see the move first; callers wait for the drawn state they click on."""
        self.move(px, py)
        x(self.env, "xdotool", "click", "1")

    def find_pixel(self, px, py, colour, tol=3, timeout=WAIT_S):
        """Takes screenshots until pixel (px, py) is within `tol` of `colour`: (True, that
        screenshot), or (False, the last one) once `timeout` has passed."""
        deadline = time.monotonic() + timeout
        while True:
            s = self.shot()
            if near(self.at(s, px, py), colour, tol):
                return True, s
            if time.monotonic() > deadline:
                return False, s
            time.sleep(0.1)


class WebServer:
    """client/src/web/testdata/web_test_server.py as a child: routes in on standard input,
    the request log out; stopped by the end of its input."""

    def __init__(self, script, tls=False):
        self.proc = subprocess.Popen([sys.executable, script] + (["--tls"] if tls else []),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.buffer = b""
        self.ended = False
        self.ready = json.loads(self._line())
        self.base = ("https" if tls else "http") + "://127.0.0.1:" + str(self.ready["port"])
        self.log = []
        self.answers = []

    def _read(self, wait_s):
        """Takes what the server has printed into the buffer, waiting at most `wait_s` for it;
        False when nothing came. Raw reads: a buffered reader could hold lines that select() no
        longer sees, and a request logged would wait for the next line to be seen."""
        if not select.select([self.proc.stdout], [], [], wait_s)[0]:
            return False
        chunk = os.read(self.proc.stdout.fileno(), 65536)
        self.ended = not chunk
        self.buffer += chunk
        return not self.ended

    def _line(self):
        while b"\n" not in self.buffer:
            if not self._read(WAIT_S):
                raise RuntimeError("the web test server ended") if self.ended else TimeoutError(
                    "the web test server is silent")
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode()

    def _file(self, msg):
        if "log" in msg:
            self.log.append(msg["log"])
        if "answered" in msg:
            self.answers.append(msg["answered"])

    def _command(self, cmd):
        self.proc.stdin.write(json.dumps(cmd) + "\n")
        self.proc.stdin.flush()
        while True:
            msg = json.loads(self._line())
            if "ack" in msg:
                return
            self._file(msg)

    def route(self, key, responses):
        self._command({"route": key, "responses": responses})

    def release(self, gate):
        """Lets the answers held under `gate` go."""
        self._command({"release": gate})

    def reply(self, key, body, hold=None):
        """One answer with status 200, held back under `hold` when given."""
        self.route(key, [{"body": body} if hold is None else {"body": body, "hold": hold}])

    def requests(self):
        """Every request so far, oldest first."""
        while self._read(0):
            pass
        while b"\n" in self.buffer:
            self._file(json.loads(self._line()))
        return self.log

    def answered(self):
        """The request lines of every answer written so far, oldest first."""
        self.requests()
        return self.answers

    def paths(self, start):
        """The paths of the requests so far whose request line starts with `start`."""
        return [r["request_line"].split(" ")[1] for r in self.requests() if r["request_line"].startswith(start)]

    def stop(self):
        self.proc.stdin.close()
        if wait_exit(self.proc) is None:
            kill(self.proc)


def sign_in_offline(folder):
    """A cached sign-in without a token: the game signs in on its first frame, with no request."""
    with open(os.path.join(folder, "auth_cache.json"), "w") as f:
        f.write('{"displayName":"Tester","token":null,"userId":"local-tester"}')


def usage_errors():
    cases = [
        (["4x2"], "Usage: {} [seed | --connect <token>]\n"),
        ([""], "Usage: {} [seed | --connect <token>]\n"),
        (["18446744073709551616"], "Usage: {} [seed | --connect <token>]\n"),
        (["42", "--connect"], "Usage: {} --connect <base64-token>\n"),
    ]
    env = dict(os.environ)
    env.pop("DISPLAY", None)  # they end before any window opens
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("SDL_VIDEODRIVER", None)
    for args, usage in cases:
        r = subprocess.run([EXE] + args, env=env, capture_output=True, text=True, timeout=WAIT_S)
        check(r.returncode == 1, f"usage error {args!r} exits with 1 (got {r.returncode})")
        check(r.stderr == usage.format(EXE), f"usage error {args!r} prints the usage line (got {r.stderr!r})")
    # No display at all: a clear failure, never a game running on without a window.
    with tempfile.TemporaryDirectory() as cwd:
        r = subprocess.run([EXE], env=dict(env, HOME=cwd), cwd=cwd, capture_output=True, text=True, timeout=WAIT_S)
    check(r.returncode == 1, f"without a display the game exits with 1 (got {r.returncode})")
    check("cannot open window: no display to show it on\n" in r.stderr, f"no-display line (got {r.stderr!r})")


def main_window():
    game = None
    with x_display() as env, tempfile.TemporaryDirectory() as cwd:
        try:
            sign_in_offline(cwd)
            game = subprocess.Popen([EXE], env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            wid = find_window(env, game)
            check(x(env, "xdotool", "getwindowname", wid).stdout.strip() == "Quillrow-RTS", "window title")
            fields = window_fields(env, wid)
            check(fields.get("Width") == "1200" and fields.get("Height") == "800",
                  f"window is 1200 x 800 (got {fields.get('Width')} x {fields.get('Height')})")
            left = int(fields["Absolute upper-left X"])
            top = int(fields["Absolute upper-left Y"])

            def at(shot, px, py):
                return pixel(shot, left + px, top + py)

            y0 = int(0.42 * 800)
            exit_y = y0 + 372  # signed in: Log Out sits above Exit

            # Cursor off the buttons; wait for the menu frame that shows it.
            x(env, "xdotool", "mousemove", "--window", wid, "5", "5")
            shot = poll(lambda: (lambda s: s if near(at(s, 460, y0 + 5), BUTTON_FILL)
                                 and near(at(s, 460, exit_y + 5), BUTTON_FILL) else None)(screenshot(env)),
                        "the main menu")
            check(near(at(shot, 5, 5), MENU_BG), "background colour")
            check(near(at(shot, 450, y0 + 20), OUTLINE), "button outline colour")
            check(near(at(shot, 440, y0 + 20), MENU_BG), "left of the buttons is background")
            title_light = sum(1 for px in range(400, 800) for py in range(150, 205)
                              if near(at(shot, px, py), LIGHT_TEXT, 20))
            check(title_light > 200, f"title text drawn ({title_light} light pixels)")
            hud_ink = sum(1 for px in range(1080, 1190) for py in range(5, 25) if at(shot, px, py) != MENU_BG)
            check(hud_ink > 20, f"signed-in user line drawn ({hud_ink} pixels)")

            # Hover Exit: its fill and outline light up.
            x(env, "xdotool", "mousemove", "--window", wid, "600", str(exit_y + 25))
            shot = poll(lambda: (lambda s: s if near(at(s, 460, exit_y + 5), BUTTON_HOVER) else None)(screenshot(env)),
                        "the hovered Exit button")
            check(near(at(shot, 450, exit_y + 20), OUTLINE_HIGHLIGHT), "hovered button outline")
            check(near(at(shot, 460, y0 + 5), BUTTON_FILL), "other buttons stay plain")

            x(env, "xdotool", "click", "1")
            code = wait_exit(game)
            check(code == 0, f"Exit ends the program with code 0 (got {code})")

            # --connect anywhere wins over a seed; an unusable token is a failure line and code 2.
            r = subprocess.run([EXE, "4x2", "--connect", "!!!"], env=env, cwd=cwd, capture_output=True,
                               timeout=WAIT_S)
            check(r.returncode == 2, f"a --connect run with a bad token ends with code 2 (got {r.returncode})")
            check(b"[connect] Bad connect token" in r.stderr, f"bad token line (got {r.stderr!r})")
        finally:
            kill(game)


def main():
    usage_errors()
    main_window()
    return report()


if __name__ == "__main__":
    EXE = os.path.abspath(sys.argv[1])
    sys.exit(main())
