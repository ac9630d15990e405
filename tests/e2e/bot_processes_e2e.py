#!/usr/bin/env python3
"""Bot processes end with the game, and a bot's start never holds the window. The real game
under its own Xvfb, with a real Python bot (engine/src/ai/testdata/gate_bot.py) in seat 2 of a
Micro Combat match: the bot starts two helpers that leave its process group (one with setsid,
one whose parent is gone at once) and says ready only when the test lets it.

1. While the bot is slow to say ready, the window shows "Starting bots..." and Escape brings the
   main menu back; the bot, let say ready just after the Escape, and both helpers are gone.
2. Once the bot answered its first tick and then stopped reading (busy, not hostile), closing the
   window ends the game with code 0, and no bot process, nor its helpers, is left.
3. The same with the headless runner: its run ends, or is interrupted (SIGINT) while it waits
   for the bot, and so do the bot and its helpers.

Usage: bot_processes_e2e.py path/to/quillrow-rts path/to/quillrow-headless"""

import ctypes
import os
import signal
import subprocess
import sys
import tempfile
import time

import local_match_e2e as local
import main_window_e2e as e2e

EXE = ""
HEADLESS = ""
GATE_BOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "engine", "src", "ai", "testdata",
                        "gate_bot.py")
MENU_Y0 = local.MENU_Y0
STARTING_WHITE = (255, 255, 255)
BOT_SEAT = 1  # lobby seat 2, match seat 1


def ended(pid):
    """The process no longer runs: gone, or a zombie its new parent has yet to reap."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except (FileNotFoundError, ProcessLookupError):
        return True


def gate_pids(gate):
    """The bot's and its two helpers' pids, once all three are written."""
    names = [f"bot_{BOT_SEAT}.pid", f"helper_setsid_{BOT_SEAT}.pid", f"helper_orphan_{BOT_SEAT}.pid"]

    def read():
        pids = {}
        for name in names:
            try:
                with open(os.path.join(gate, name)) as f:
                    pids[name.split(".")[0]] = int(f.read())
            except (FileNotFoundError, ValueError):
                return None
        return pids

    return e2e.poll(read, "the bot's and its helpers' pid files")


def check_all_ended(pids, when):
    """The bot and its helpers all end (each within CHILD_REAP_BOUND, 1 s, of the bot's end),
    looked for together for at most WAIT_S. The run stops at the first that outlives it: every
    later step would only wait it out again."""
    try:
        e2e.poll(lambda: all(ended(pid) for pid in pids.values()), f"{when}: the bot and its helpers to end")
    except TimeoutError:
        left = {name: pid for name, pid in pids.items() if not ended(pid)}
        for pid in left.values():
            try:
                os.kill(pid, signal.SIGKILL)  # never left behind by the test itself
            except ProcessLookupError:
                pass
        e2e.check(False, f"{when}: {left} still run")
        raise RuntimeError(f"{when}: {sorted(left)} still ran {e2e.WAIT_S:.0f} s after the bot's end "
                           f"(the bot's tree and groups are killed within CHILD_REAP_BOUND, 1 s)") from None
    for name in pids:
        e2e.check(True, f"{when}: {name} is gone")


def clear_gate(gate):
    for name in os.listdir(gate):
        os.remove(os.path.join(gate, name))


def close_window(env, wid):
    """What a window manager sends when the user closes the window: WM_DELETE_WINDOW."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

    display = x11.XOpenDisplay(env["DISPLAY"].encode())
    e2e.check(bool(display), "the test reaches the X display")
    event = ClientMessage()
    event.type = 33  # ClientMessage
    event.window = int(wid)
    event.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.format = 32
    event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(display, int(wid), 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


def start_match(win):
    """Lobby seat 2 set to the gate bot, Micro Combat, Start Game."""
    win.click(600, MENU_Y0 + 25)  # Singleplayer
    win.wait_pixel(525, 105, (38, 38, 89), "the lobby")
    before = win.band(win.shot(), 520, 720, 138, 170)
    win.click(600, 100 + 38 + 16)  # seat 2: Simple AI -> the bot
    e2e.poll(lambda: win.band(win.shot(), 520, 720, 138, 170) != before, "seat 2 turned to the bot")
    win.click(600, 435)  # the preset box
    win.wait_pixel(525, 450 + 30 * 4 + 5, e2e.BUTTON_FILL, "the open preset list")
    win.click(600, 450 + 30 * 4 + 15)  # Micro Combat
    win.wait_pixel(525, 450 + 30 * 4 + 5, e2e.MENU_BG, "the preset list closed")
    win.click(600, 649)  # Start Game
    win.move(5, 5)


def starting_text_shown(win):
    """White text across the middle of an otherwise dark window: "Starting bots...", where the
    lobby had its lit seat button and the match would have its top bar."""
    shot = win.shot()
    white = sum(1 for px in range(500, 700) for py in range(380, 402) if e2e.near(win.at(shot, px, py), STARTING_WHITE, 30))
    return white > 30 and e2e.near(win.at(shot, 525, 105), e2e.MENU_BG, 3) and e2e.near(win.at(shot, 5, 10), e2e.MENU_BG, 3)


def window_flow(gate):
    def flow(env, cwd, game, win):
        win.main_menu()

        # 1. A slow start: the window goes on, and Escape leaves.
        start_match(win)
        pids = gate_pids(gate)
        e2e.poll(lambda: starting_text_shown(win), '"Starting bots..." while the bot is slow to say ready')
        e2e.check(True, 'the window draws "Starting bots..." while the bot starts')
        win.key("Escape")
        win.main_menu()
        # The bot says ready once the match is left (not before: the match could start first):
        # the end must hold for a start that would succeed afterwards, not only one that runs
        # into its own time limit.
        with open(os.path.join(gate, "go"), "w") as f:
            f.write("go")
        e2e.check(not any(l.startswith("[python_ai] WARNING") for l in game.stderr()),
                  "Escape during the start: no start failure said")
        check_all_ended(pids, "Escape while the bot starts")

        # 2. The bot answered once and then stopped reading; the window is closed.
        clear_gate(gate)
        start_match(win)
        pids = gate_pids(gate)
        with open(os.path.join(gate, "go"), "w") as f:
            f.write("go")
        win.wait_pixel(5, 10, local.TOP_BAR, "the match's top bar")
        e2e.poll(lambda: os.path.exists(os.path.join(gate, f"answered_{BOT_SEAT}")), "the bot's first answer")
        close_window(env, win.wid)
        code = e2e.wait_exit(game.proc)
        e2e.check(code == 0, f"closing the window ends the game with code 0 (got {code})")
        check_all_ended(pids, "the window closed in the match")

    return flow


def run_window(gate):
    """The game signed in offline, in fresh HOME and working folders under its own Xvfb, the gate
    bot alone in its bots folder; ended whatever happens."""
    local.run_game(window_flow(gate), bots={"gate_bot.py": GATE_BOT},
                   extra_env={"QUILLROW_TEST_GATE_DIR": gate, "QUILLROW_TEST_HELPER": "1",
                              "QUILLROW_PYTHON": sys.executable})


def run_headless(gate):
    clear_gate(gate)
    with open(os.path.join(gate, "go"), "w") as f:
        f.write("go")
    env = dict(os.environ, QUILLROW_TEST_GATE_DIR=gate, QUILLROW_TEST_HELPER="1", QUILLROW_PYTHON=sys.executable)
    # Micro Combat's 2 seats; the bot answers its first step only, so each of the 3 later steps
    # waits the bot wait (1 s) out.
    args = [HEADLESS, "--preset", "MicroCombat", "--ticks", "12", "--bot", f"{BOT_SEAT}={GATE_BOT}",
            "--bot-wait", "1"]
    r = subprocess.run(args, env=env, capture_output=True, text=True, timeout=e2e.WAIT_S)
    e2e.check(r.returncode == 0, f"the headless run ends with 0 (got {r.returncode}: {r.stderr[-300:]!r})")
    e2e.check(os.path.exists(os.path.join(gate, f"answered_{BOT_SEAT}")), "the bot answered its first step")
    check_all_ended(gate_pids(gate), "the headless run over")

    # Interrupted (Ctrl-C) while it waits for the bot that stopped reading: it ends, and so do they.
    clear_gate(gate)
    with open(os.path.join(gate, "go"), "w") as f:
        f.write("go")
    args[args.index("--bot-wait") + 1] = "3600"
    run = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        e2e.poll(lambda: os.path.exists(os.path.join(gate, f"answered_{BOT_SEAT}")), "the bot's first answer")
        pids = gate_pids(gate)
        run.send_signal(signal.SIGINT)
        code = e2e.wait_exit(run)
        e2e.check(code == 128 + signal.SIGINT, f"an interrupted headless run ends with 130 (got {code})")
        check_all_ended(pids, "the headless run interrupted")
    finally:
        e2e.kill(run)


def main():
    with tempfile.TemporaryDirectory() as gate:
        run_window(gate)
        run_headless(gate)
    return e2e.report()


if __name__ == "__main__":
    EXE = os.path.abspath(sys.argv[1])
    HEADLESS = os.path.abspath(sys.argv[2])
    local.EXE = EXE
    local.HEADLESS = HEADLESS
    sys.exit(main())
