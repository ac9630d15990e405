#!/usr/bin/env python3
"""The real game playing local matches under its own Xvfb, HOME and working folder both fresh
temporary folders: a Micro Combat match against the built-in AI (the camera on the human's
base, a mid-match screenshot, Escape, Resign, back to the main menu), then a three-seat Standard
match in which the human folds before the start, watched to its end at speed 64: the FOLDED
panel, the stderr lines, the replay and chart files, `quillrow-headless --verify` on the replay,
the bankrolls, its playback without divergence, and Exit with code 0. Before that, Watch Replay
on files it cannot play (each refused with its reason on screen and one stderr line) and on a
large file left with Escape while it loads (the menu back while the file would still be read,
the file closed), and on a replay folder that does not answer (a fanotify gate): "Scanning
replays..." shown, Escape back to the menu at once.

Usage: local_match_e2e.py path/to/quillrow-rts path/to/quillrow-headless [seed]"""

import ctypes
import glob
import json
import os
import struct
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import main_window_e2e as e2e

EXE = ""
HEADLESS = ""
SEED = "3"
MATCH_WAIT_S = 600.0  # an AI-against-AI Standard match at speed 64, on a loaded machine

MENU_Y0 = int(0.42 * 800)
SEAT_BLUE = (60, 140, 255)
TOP_BAR = (15, 15, 20)
HUD_BOX = (23, 23, 28)
RESIGN_FILL = (64, 26, 26)
FOLDED_STRIP = (80, 80, 200)
PROGRESS_GREEN = (77, 204, 77)
PROGRESS_THIRD = 400  # the replay progress bar's x once a third of the frames have played
REFUSAL_RED = (255, 80, 80)
STATUS_GREY = (128, 128, 128)


class Game:
    """The game as a child process; its standard error read line by line on a thread."""

    def __init__(self, env, cwd):
        self.proc = subprocess.Popen([EXE, SEED], env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, text=True, errors="replace")
        self.lines = []
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stderr:
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def stderr(self):
        with self.lock:
            return list(self.lines)

    def wait_line(self, pattern, what, timeout=e2e.WAIT_S):
        deadline = time.monotonic() + timeout
        regex = re.compile(pattern)
        while time.monotonic() < deadline:
            for line in self.stderr():
                if regex.search(line):
                    return line
            if self.proc.poll() is not None:
                break
            time.sleep(0.1)
        raise TimeoutError("no stderr line for " + what)


class Window(e2e.Window):
    def key(self, name):
        e2e.x(self.env, "xdotool", "key", "--window", self.wid, name)

    def band(self, shot, x0, x1, y0, y1):
        """The pixels of a rectangle, to see a text change."""
        width, _, data = shot
        return b"".join(data[(y * width + self.left + x0) * 3:(y * width + self.left + x1) * 3]
                        for y in range(self.top + y0, self.top + y1))

    def settings_text(self, shot):
        """The pixels of the top bar's right-hand text, which starts with the speed ("16x  ...")."""
        width, _, data = shot
        rows = range(self.top + 6, self.top + 26)
        return b"".join(data[(y * width + self.left + 700) * 3:(y * width + self.left + 1196) * 3] for y in rows)

    def speed_up(self, times):
        """Doubles the speed `times` times, each press once a frame has shown what the last one
        did: presses that land in one frame count once, and a busy machine's frames are long."""
        for _ in range(times):
            before = self.settings_text(self.shot())
            self.key("equal")
            e2e.poll(lambda: self.settings_text(self.shot()) != before, "the doubled speed in the top bar")

    def wait_pixel(self, px, py, colour, what, tol=3, timeout=e2e.WAIT_S):
        found, s = self.find_pixel(px, py, colour, tol, timeout)
        if not found:
            raise TimeoutError(f"waiting for {what}: pixel ({px}, {py}) is {self.at(s, px, py)}")
        return s

    def main_menu(self):
        self.move(5, 5)
        return self.wait_pixel(460, MENU_Y0 + 5, e2e.BUTTON_FILL, "the main menu")


def blue_pixels(win, shot):
    """Pixels in seat blue around the human's base at (600, 336)."""
    return sum(1 for px in range(450, 750, 2) for py in range(200, 470, 2)
               if e2e.near(win.at(shot, px, py), SEAT_BLUE, 12))


def micro_combat(win, game):
    win.click(600, MENU_Y0 + 25)  # Singleplayer
    lit = win.wait_pixel(525, 105, (38, 38, 89), "the lobby's taken seat 1")
    e2e.check(e2e.near(win.at(lit, 525, 105 + 38), (38, 38, 89), 3), "seat 2 taken (built-in AI) is lit")
    e2e.check(e2e.near(win.at(lit, 525, 105 + 76), e2e.BUTTON_FILL, 3), "seat 3 empty is plain")
    win.click(600, 435)  # the preset box
    win.wait_pixel(525, 450 + 30 * 4 + 5, e2e.BUTTON_FILL, "the open preset list")
    win.click(600, 450 + 30 * 4 + 15)  # Micro Combat
    win.wait_pixel(525, 450 + 30 * 4 + 5, e2e.MENU_BG, "the preset list closed")
    win.click(600, 649)  # Start Game
    game.wait_line(r"^=== Quick Start \(seed: " + SEED + r", 2 players, scenario\) ===$", "the quick start line")
    win.move(600, 780)
    win.wait_pixel(5, 10, TOP_BAR, "the top bar")
    shot = e2e.poll(lambda: (lambda s: s if blue_pixels(win, s) > 40 else None)(win.shot()),
                    "the human's buildings drawn")
    e2e.check(e2e.near(win.at(shot, 5, 10), TOP_BAR, 3), f"top bar fill (got {win.at(shot, 5, 10)})")
    e2e.check(e2e.near(win.at(shot, 4, 700), TOP_BAR, 3), f"bottom panel fill (got {win.at(shot, 4, 700)})")
    e2e.check(e2e.near(win.at(shot, 5, 30), TOP_BAR, 3), f"top bar down to row 31 (got {win.at(shot, 5, 30)})")
    boxes = [win.at(shot, x, 660) for x in (10, 230, 922)]
    e2e.check(all(e2e.near(b, HUD_BOX, 3) for b in boxes), f"bottom panel boxes at x 8, 228 and 920 ({boxes})")
    e2e.check(e2e.near(win.at(shot, 224, 660), TOP_BAR, 3), f"panel fill between the boxes ({win.at(shot, 224, 660)})")
    blue = blue_pixels(win, shot)
    e2e.check(blue > 40, f"the human's buildings in seat blue around (600, 336) ({blue} pixels)")
    win.key("Escape")
    shot = win.wait_pixel(505, 425, RESIGN_FILL, "the pause menu's Resign button", tol=4)
    win.click(600, 442)  # Resign
    win.main_menu()
    e2e.check(True, "Resign goes back to the main menu")


def standard_fold(win, game, cwd):
    win.click(600, MENU_Y0 + 25)  # Singleplayer
    win.wait_pixel(525, 105, (38, 38, 89), "the lobby")
    win.click(600, 100 + 38 * 2 + 16)  # seat 3: Empty -> Human
    shot = win.wait_pixel(525, 105 + 76, (38, 38, 89), "seat 3 taken")
    human = win.band(shot, 520, 720, 176, 208)
    win.click(600, 100 + 38 * 2 + 16)  # -> Simple AI
    e2e.poll(lambda: win.band(win.shot(), 520, 720, 176, 208) != human, "seat 3 turned to Simple AI")
    win.click(600, 649)  # Start Game (Standard)
    win.wait_pixel(470 + 5, 495 + 5, e2e.BUTTON_FILL, "the mulligan's Accept button")
    win.click(600, 510)  # Accept (Keep All)
    # Fold once the human is to act (its controls drawn); the round then plays out and the match starts.
    win.wait_pixel(600 - 232 + 5, 800 - 60 + 5, e2e.BUTTON_FILL, "the Fold button")
    win.key("f")
    start = game.wait_line(r"^=== Quillrow-RTS Debug Log \(seed: " + SEED + r", 2 active players\) ===$",
                           "the match start line")
    e2e.check(bool(start), "the match starts with the two computer seats")
    win.move(5, 5)
    win.wait_pixel(425, 292, FOLDED_STRIP, "the FOLDED strip")
    e2e.check(True, "the FOLDED panel's strip at (420, 290)")
    win.click(600, 416)  # Spectate
    e2e.poll(lambda: not e2e.near(win.at(win.shot(), 425, 292), FOLDED_STRIP, 3), "the FOLDED panel gone")
    win.speed_up(6)  # speed 64
    over = game.wait_line(r"^=== GAME OVER at tick \d+ ===$", "the end of the match", MATCH_WAIT_S)
    tick = int(re.search(r"\d+", over).group())
    saved = game.wait_line(r"^\[Replay\] Saved to replays/replay_\d{8}_\d{6}\.json$", "the replay line")
    updates = game.wait_line(r"^=== Bankroll updates: \[.*\] ===$", "the bankroll line")
    chips = [int(v) for v in re.search(r"\[(.*)\]", updates).group(1).split(", ")]
    e2e.check(len(chips) == 3 and sum(chips) == 30000, f"bankrolls sum to 10,000 per lobby seat ({chips})")
    lines = game.stderr()
    e2e.check(any(l.startswith("Tick ") or l.startswith("!! SLOW TICK !! Tick ") for l in lines),
              "tick lines on stderr")
    # The replay is written in the background: its line may come before or after the game over.
    e2e.check(lines.index(over) < lines.index(updates), "game over, then bankrolls")

    replay_path = os.path.join(cwd, saved.split("Saved to ", 1)[1])
    with open(replay_path) as f:
        replay = json.load(f)
    e2e.check(replay["player_session_indices"] == [1, 2], f"seat map [1, 2] ({replay['player_session_indices']})")
    e2e.check(replay["num_map_players"] == 3, f"map for 3 seats ({replay['num_map_players']})")
    e2e.check(replay["metadata"]["tick"] == str(tick), "the replay's end tick")
    game.wait_line(r"^\[PerfReport\] SVG graph written to: logs/perf_\d{8}_\d{6}(_\d+)?\.svg$", "the chart line")
    charts = glob.glob(os.path.join(cwd, "logs", "perf_*.svg"))
    e2e.check(len(charts) >= 1 and all(re.search(r"perf_\d{8}_\d{6}\.svg$", c) for c in charts),
              f"profiler charts {[os.path.basename(c) for c in charts]}")
    r = subprocess.run([HEADLESS, "--verify", replay_path], capture_output=True, text=True, timeout=120)
    e2e.check(r.returncode == 0, f"quillrow-headless --verify exits with 0 (got {r.returncode}: {r.stdout[-200:]})")

    win.key("Escape")  # spectating: straight to the main menu
    win.main_menu()
    return replay_path


def watch_replay(win, game):
    before = len(game.stderr())
    win.click(600, 460 + 25)  # Watch Replay
    win.wait_pixel(125, 85, e2e.BUTTON_FILL, "the replay list's first row")
    win.click(120, 80 + 17)  # the first row
    win.move(600, 780)
    win.wait_pixel(5, 10, TOP_BAR, "the replay's top bar")
    win.speed_up(4)  # speed 16
    # A third of the replay's frames, which a quick machine plays in 8 s: the same stretch is
    # checked however slow the machine.
    found, shot = win.find_pixel(PROGRESS_THIRD, 30, PROGRESS_GREEN, 60, MATCH_WAIT_S)
    e2e.check(found and e2e.near(win.at(shot, 2, 30), PROGRESS_GREEN, 60),
              f"the progress bar past a third ({win.at(shot, 2, 30)} at its start, {win.at(shot, PROGRESS_THIRD, 30)})")
    new = game.stderr()[before:]
    e2e.check(not any("DIVERGED" in l for l in new), "no DIVERGED line in playback")
    win.key("Escape")
    win.main_menu()


def status_shows(win, colour):
    """Whether the line under the replay list has text of `colour` (its strip: y 770 to 800)."""
    shot = win.shot()
    return any(e2e.near(win.at(shot, px, py), colour, 40) for px in range(300, 900, 2) for py in range(776, 796))


def open_replay_list(win):
    win.main_menu()
    win.click(600, 460 + 25)  # Watch Replay
    win.wait_pixel(125, 85, e2e.BUTTON_FILL, "the replay list's first row")


def refused_replays(env, cwd, game, win):
    """Files the game cannot play, newest (first row) first: each click shows the reason in red
    and prints one line."""
    folder = os.path.join(cwd, "replays")
    os.makedirs(folder, exist_ok=True)
    files = [
        ("cut.json", b'{"seed":42,"terrain_cfg":{"smoothing'),
        ("brackets.json", b"[" * 1_000_000),
        ("spaces.json", b" " * (8 << 20)),
        ("number.json", b"7" * (8 << 20)),
    ]
    for age, (name, data) in enumerate(files):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        stamp = time.time() - 100 - age
        os.utime(path, (stamp, stamp))
    open_replay_list(win)
    for row, (name, _) in enumerate(files):
        before = len(game.stderr())
        win.click(120 + 40, 80 + 36 * row + 17)
        line = game.wait_line(r"^\[Replay\] Cannot open replays/" + re.escape(name) + ": .", name + "'s refusal line")
        e2e.poll(lambda: status_shows(win, REFUSAL_RED), name + "'s reason on screen")
        new = [l for l in game.stderr()[before:] if l.startswith("[Replay]")]
        e2e.check(new == [line], f"{name}: one refusal line ({new[:3]})")
    win.key("Escape")
    win.main_menu()
    for name, _ in files:
        os.remove(os.path.join(folder, name))


def bytes_read(pid):
    """The bytes a process has read from files and pipes so far."""
    with open(f"/proc/{pid}/io") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key == "rchar":
                return int(value)
    raise AssertionError(f"no read count in /proc/{pid}/io")


def big_replay_left_while_loading(env, cwd, game, win):
    """A file of close to the size limit whose every value must be read and checked: Escape while
    "Loading" shows brings the menu back, the file closed and nothing refused."""
    path = os.path.join(cwd, "replays", "big.json")
    with open(path, "wb") as f:
        f.write(b'{"skipped":[' + b"0," * (120 << 20) + b'0]}')
    size = os.path.getsize(path)
    open_replay_list(win)
    before = len(game.stderr())
    read_before = bytes_read(game.proc.pid)
    win.click(160, 80 + 17)
    e2e.poll(lambda: status_shows(win, STATUS_GREY), "the Loading line under the list")
    win.key("Escape")
    win.main_menu()
    read = bytes_read(game.proc.pid) - read_before
    # The load was under way at Escape (it would end refusing the file otherwise, see below):
    # told to stop, it leaves the rest of the file unread.
    e2e.check(read < size, f"Escape ended the read: {read} bytes read of the file's {size}")
    fds = os.path.join("/proc", str(game.proc.pid), "fd")
    open_files = [os.readlink(os.path.join(fds, fd)) for fd in os.listdir(fds)]
    e2e.check(os.path.realpath(path) not in open_files, "Escape ended the read: the file is closed")
    new = [l for l in game.stderr()[before:] if l.startswith("[Replay]")]
    e2e.check(new == [], f"a load left with Escape refuses nothing ({new[:3]})")
    os.remove(path)


class OpenGate:
    """Holds every open of a folder, by any process, until release() (fanotify permission
    events; needs CAP_SYS_ADMIN): the folder then reads as on a disk that does not answer. Held
    opens are let through after WAIT_S in any case, so a game that waits on them is not stuck
    for ever."""

    FAN_CLOEXEC, FAN_CLASS_CONTENT, FAN_MARK_ADD = 0x01, 0x04, 0x01
    FAN_OPEN_PERM, FAN_ONDIR, FAN_ALLOW, AT_FDCWD = 0x00010000, 0x40000000, 0x01, -100

    def __init__(self, folder):
        libc = ctypes.CDLL(None, use_errno=True)
        libc.fanotify_mark.argtypes = [ctypes.c_int, ctypes.c_uint, ctypes.c_uint64, ctypes.c_int, ctypes.c_char_p]
        self.fd = libc.fanotify_init(self.FAN_CLOEXEC | self.FAN_CLASS_CONTENT, os.O_RDONLY)
        if self.fd >= 0 and libc.fanotify_mark(self.fd, self.FAN_MARK_ADD, self.FAN_OPEN_PERM | self.FAN_ONDIR,
                                               self.AT_FDCWD, folder.encode()) != 0:
            os.close(self.fd)
            self.fd = -1
        self.held = threading.Event()
        self.released = threading.Event()
        if self.fd >= 0:
            self.thread = threading.Thread(target=self._listen, daemon=True)
            self.thread.start()

    def _listen(self):
        deadline = time.monotonic() + e2e.WAIT_S
        fds = []
        data = os.read(self.fd, 4096)  # the first opens; later ones wait unread until release
        for at in range(0, len(data), 24):
            _, _, _, _, mask, fd, _ = struct.unpack_from("=IBBHQii", data, at)
            if fd >= 0 and mask & self.FAN_OPEN_PERM:
                fds.append(fd)
                self.held.set()
        self.released.wait(max(0.0, deadline - time.monotonic()))
        for fd in fds:
            os.write(self.fd, struct.pack("=iI", fd, self.FAN_ALLOW))
            os.close(fd)
        # Later opens go through at once.
        while True:
            try:
                data = os.read(self.fd, 4096)
            except OSError:
                return
            for at in range(0, len(data), 24):
                _, _, _, _, mask, fd, _ = struct.unpack_from("=IBBHQii", data, at)
                if fd >= 0:
                    if mask & self.FAN_OPEN_PERM:
                        os.write(self.fd, struct.pack("=iI", fd, self.FAN_ALLOW))
                    os.close(fd)

    def release(self):
        self.released.set()


def text_in_band(win, colour, y0, y1):
    """Whether text of `colour` is drawn between rows y0 and y1 around the window's centre."""
    shot = win.shot()
    return any(e2e.near(win.at(shot, px, py), colour, 40) for px in range(450, 750, 2) for py in range(y0, y1))


def replay_search_held(env, cwd, game, win):
    """Watch Replay with the replay folder not answering: the screen shows the search under way
    and Escape brings the menu back at once; once the folder answers, the list is there."""
    folder = os.path.join(cwd, "replays")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "a.json"), "w") as f:
        f.write("{}")
    gate = OpenGate(folder)
    if gate.fd < 0:
        print("skipped: fanotify needs CAP_SYS_ADMIN")
        return
    win.main_menu()
    win.click(600, 460 + 25)  # Watch Replay
    e2e.check(gate.held.wait(e2e.WAIT_S), "the search opens the replay folder")
    e2e.poll(lambda: text_in_band(win, STATUS_GREY, 385, 402), "\"Scanning replays...\" while the folder is held")
    shot = win.shot()
    e2e.check(not e2e.near(win.at(shot, 125, 85), e2e.BUTTON_FILL, 3), "no list while the folder is held")
    win.key("Escape")
    win.main_menu()
    e2e.check(not gate.released.is_set(), "Escape leaves while the search is still held")
    gate.release()
    open_replay_list(win)
    win.key("Escape")
    win.main_menu()
    os.remove(os.path.join(folder, "a.json"))


def run_game(flow, bots=None, extra_env=None):
    """Starts the game signed in offline, in fresh HOME and working folders under its own Xvfb,
    with `bots` ({file name: script}) in its bots folder and `extra_env` set, runs
    flow(env, cwd, game, win) and ends the game whatever happens."""
    game = None
    with e2e.x_display() as display_env, tempfile.TemporaryDirectory() as home, \
            tempfile.TemporaryDirectory() as cwd:
        try:
            if bots:
                folder = os.path.join(home, "quillrow", "bots")
                os.makedirs(folder)
                for name, script in bots.items():
                    shutil.copy(script, os.path.join(folder, name))
            env = dict(display_env, HOME=home, **(extra_env or {}))
            env.pop("USERPROFILE", None)
            e2e.sign_in_offline(cwd)
            game = Game(env, cwd)
            flow(env, cwd, game, Window(env))
        except BaseException:
            if game is not None:  # why a wait ran out: the game may have ended or be stuck
                print("the game's last stderr lines:", *[l for l in game.stderr() if "Tick " not in l][-30:],
                      sep="\n  ")
            raise
        finally:
            if game is not None:
                e2e.kill(game.proc)


def replay_loading(env, cwd, game, win):
    replay_search_held(env, cwd, game, win)
    refused_replays(env, cwd, game, win)
    big_replay_left_while_loading(env, cwd, game, win)


def main_flow(env, cwd, game, win):
    win.main_menu()
    micro_combat(win, game)
    standard_fold(win, game, cwd)
    watch_replay(win, game)
    win.click(600, MENU_Y0 + 372 + 25)  # Exit
    code = e2e.wait_exit(game.proc)
    e2e.check(code == 0, f"Exit ends the program with code 0 (got {code})")


def main():
    run_game(replay_loading)
    run_game(main_flow)
    return e2e.report()


if __name__ == "__main__":
    EXE = os.path.abspath(sys.argv[1])
    HEADLESS = os.path.abspath(sys.argv[2])
    if len(sys.argv) > 3:
        SEED = sys.argv[3]
    sys.exit(main())
