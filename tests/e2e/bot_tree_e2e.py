#!/usr/bin/env python3
"""A bot's whole tree ends with it, even while it grows, and the program reaps the orphans it
adopts as they end. Real Python bots (engine/src/ai/testdata/tree_bot.py) through the headless
runner and the real game under its own Xvfb.

The tree bot starts a binary tree of processes that is still growing when its bot is ended: a
node at an odd depth exits once it has started its two children (they become the program's
orphans) and every third level starts a session of its own. Each way out is taken once the tree
has TREE_NODES nodes, while it grows towards its 511; then the test counts what is left of it
(every process whose environment holds this run's mark, found through /proc, and every zombie
the program holds) and how long the way out took:

- headless runner: its normal end (exit 0), SIGHUP, SIGTERM, SIGINT;
- window: Resign (nothing of the bot runs while the game goes on in the main menu), the window
  closed, SIGTERM, SIGHUP.

Then a bot whose helper leaves one short-lived orphan at each of its first ORPHAN_STEPS steps
and goes on answering: the program (headless and window) holds no zombie of them soon after,
while the bot still runs.

Usage: bot_tree_e2e.py path/to/quillrow-rts path/to/quillrow-headless"""

import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import bot_processes_e2e as bots
import local_match_e2e as local
import main_window_e2e as e2e

EXE = ""
HEADLESS = ""
TREE_BOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "engine", "src", "ai", "testdata",
                        "tree_bot.py")
BOT_SEAT = 1
TREE_NODES = 60  # of 511: the way out is taken while the tree grows
TREE_STEP_S = 0.1  # between a node's two children: from 60 nodes the whole tree takes seconds more
ORPHAN_STEPS = 100
# The documented bound of a way out: every thread within 2 s (EXIT_STOP_BOUND), then every child
# and what it started within 1 s (CHILD_REAP_BOUND); a bot's end alone within the second.
EXIT_BOUND_S = 3.0
BOT_END_BOUND_S = 1.0
# The program's own start-up of its end and the system's tearing down of a few hundred ended
# processes, beyond the program's bound.
SLACK_S = 3.0

rows = []


def marked(mark, program_pid):
    """Pids of running processes (zombies aside) whose environment holds the mark: the bot and
    everything it started, born or not yet listed in the tree file."""
    out = []
    want = mark.encode()
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == program_pid:
            continue
        try:
            with open(f"/proc/{name}/environ", "rb") as f:
                env = f.read().split(b"\0")
            with open(f"/proc/{name}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if want in env and state != "Z":
            out.append(int(name))
    return out


def zombies_of(pid):
    """How many ended children the process holds unreaped."""
    count = 0
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if fields[0] == "Z" and int(fields[1]) == pid:
            count += 1
    return count


def tree_nodes(gate):
    try:
        with open(os.path.join(gate, f"tree_{BOT_SEAT}.pids")) as f:
            return f.read().count("\n")
    except FileNotFoundError:
        return 0


def new_mark():
    return f"QUILLROW_TEST_TREE_MARK={os.getpid()}-{random.getrandbits(48)}"


def bot_env(base, gate, mark, **extra):
    env = dict(base, QUILLROW_TEST_GATE_DIR=gate, QUILLROW_PYTHON=sys.executable,
               QUILLROW_TEST_TREE_NODES=str(TREE_NODES), QUILLROW_TEST_TREE_WAIT="1",
               QUILLROW_TEST_TREE_STEP_S=str(TREE_STEP_S), **extra)
    key, _, value = mark.partition("=")
    env[key] = value
    return env


def left_after(mark, program_pid, within_s=1.0):
    """What is left of the tree once the program has ended it: looked at once more after the
    time the tree would need to grow on, so that an escaped part shows grown."""
    time.sleep(within_s)
    return marked(mark, program_pid)


def record(way, left, zombies, took_s, bound_s):
    rows.append((way, len(left), zombies, took_s))
    e2e.check(not left, f"{way}: nothing of the bot's tree runs once ended (CHILD_REAP_BOUND, 1 s) ({len(left)} left)")
    e2e.check(zombies == 0, f"{way}: the program holds no zombie of it ({zombies})")
    e2e.check(took_s <= bound_s + SLACK_S, f"{way}: within {bound_s:g} s and {SLACK_S:g} s of slack ({took_s:.2f} s)")
    for pid in left:  # never left behind by the test itself
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def clear(gate):
    for name in os.listdir(gate):
        os.remove(os.path.join(gate, name))


def let_grow(gate):
    """The tree starts growing: from here its first nodes come within a second."""
    with open(os.path.join(gate, "grow"), "w") as f:
        f.write("grow")


# The headless runner ------------------------------------------------------------------------

def headless_args(ticks, wait="3600"):
    return [HEADLESS, "--preset", "MicroCombat", "--ticks", str(ticks), "--bot", f"{BOT_SEAT}={TREE_BOT}",
            "--bot-wait", wait]


def headless_normal_end(gate):
    clear(gate)
    mark = new_mark()
    env = bot_env(os.environ, gate, mark)
    let_grow(gate)
    # The bot answers its first step once the tree has TREE_NODES nodes; the 9 later steps go at once.
    run = subprocess.Popen(headless_args(30), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        code = e2e.wait_exit(run)
        # From the bot's last answer, which the run's end follows at once.
        took = time.time() - os.stat(os.path.join(gate, f"steps_{BOT_SEAT}")).st_mtime
        e2e.check(code == 0, f"the headless run ends with 0 (got {code})")
        e2e.check(tree_nodes(gate) < 511, f"the run ended while the tree grew ({tree_nodes(gate)} nodes of 511)")
        record("headless: normal end", left_after(mark, run.pid), 0, took, EXIT_BOUND_S)
    finally:
        e2e.kill(run)


def headless_signalled(gate, sig):
    clear(gate)
    mark = new_mark()
    env = bot_env(os.environ, gate, mark)
    run = subprocess.Popen(headless_args(1_000_000), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        let_grow(gate)
        e2e.poll(lambda: tree_nodes(gate) >= TREE_NODES, "the tree's first nodes")
        start = time.monotonic()
        run.send_signal(sig)
        code = e2e.wait_exit(run)
        took = time.monotonic() - start
        e2e.check(code == 128 + sig, f"{sig.name} ends the headless run with {128 + sig} (got {code})")
        e2e.check(tree_nodes(gate) < 511, f"{sig.name} came while the tree grew ({tree_nodes(gate)} nodes of 511)")
        record(f"headless: {sig.name}", left_after(mark, run.pid), 0, took, EXIT_BOUND_S)
    finally:
        e2e.kill(run)


def headless_orphans(gate):
    """One orphan at each of ORPHAN_STEPS steps, the bot answering on: the runner holds no zombie."""
    clear(gate)
    mark = new_mark()
    env = bot_env(os.environ, gate, mark, QUILLROW_TEST_ORPHAN_STEPS=str(ORPHAN_STEPS))
    run = subprocess.Popen(headless_args(1_000_000), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        e2e.poll(lambda: steps_done(gate) >= ORPHAN_STEPS, f"{ORPHAN_STEPS} steps of the bot")
        held = wait_no_zombies(run.pid)
        e2e.check(held == 0, f"headless: the orphans of {ORPHAN_STEPS} steps are reaped ({held} zombies held)")
        e2e.check(answers_on(gate), "headless: the bot answers on meanwhile")
        rows.append((f"headless: {ORPHAN_STEPS} orphans", "-", held, None))
    finally:
        run.send_signal(signal.SIGTERM)
        e2e.wait_exit(run)
        e2e.kill(run)


def steps_done(gate):
    try:
        with open(os.path.join(gate, f"steps_{BOT_SEAT}")) as f:
            return int(f.read())
    except (FileNotFoundError, ValueError):
        return 0


def answers_on(gate):
    """The bot still answers: its step count goes up (it was not ended, which would reap all)."""
    now = steps_done(gate)
    try:
        e2e.poll(lambda: steps_done(gate) > now, "a later step of the bot")
        return True
    except TimeoutError:
        return False


def wait_no_zombies(pid):
    """The zombies the process holds once none is left, or at WAIT_S."""
    try:
        e2e.poll(lambda: zombies_of(pid) == 0, "the adopted orphans reaped")
        return 0
    except TimeoutError:
        return zombies_of(pid)


# The window ----------------------------------------------------------------------------------

def window_case(display_env, gate, way):
    """A new game with the tree bot in seat 2 of a Micro Combat match; the way out taken once the
    tree has its first nodes."""
    clear(gate)
    mark = new_mark()
    game = None
    with tempfile.TemporaryDirectory() as home, tempfile.TemporaryDirectory() as cwd:
        try:
            bots_dir = os.path.join(home, "quillrow", "bots")
            os.makedirs(bots_dir)
            shutil.copy(TREE_BOT, os.path.join(bots_dir, "tree_bot.py"))
            env = bot_env(display_env, gate, mark, HOME=home)
            if way == "orphans":
                env.update(QUILLROW_TEST_ORPHAN_STEPS=str(ORPHAN_STEPS))
            env.pop("USERPROFILE", None)
            e2e.sign_in_offline(cwd)
            game = local.Game(env, cwd)
            win = local.Window(env)
            win.main_menu()
            bots.start_match(win)
            win.wait_pixel(5, 10, local.TOP_BAR, "the match's top bar")
            pid = game.proc.pid
            if way == "orphans":
                e2e.poll(lambda: steps_done(gate) >= ORPHAN_STEPS, f"{ORPHAN_STEPS} steps of the bot")
                held = wait_no_zombies(pid)
                e2e.check(held == 0, f"window: the orphans of {ORPHAN_STEPS} steps are reaped ({held} zombies held)")
                e2e.check(answers_on(gate), "window: the bot answers on meanwhile")
                rows.append((f"window: {ORPHAN_STEPS} orphans", "-", held, None))
                return
            if way == "Resign":
                win.key("Escape")
                win.wait_pixel(505, 425, local.RESIGN_FILL, "the pause menu's Resign button", tol=4)
            # The tree grows only now, so that the way out comes while it does, whatever the
            # machine took to get here.
            let_grow(gate)
            e2e.poll(lambda: tree_nodes(gate) >= TREE_NODES, "the tree's first nodes")
            start = time.monotonic()
            if way == "Resign":
                win.click(600, 442)
                nodes = tree_nodes(gate)
                win.main_menu()
                # The bot is ended on its worker's thread while the menu shows.
                try:
                    e2e.poll(lambda: not marked(mark, pid), "the bot's tree to end")
                except TimeoutError:
                    pass
                took = time.monotonic() - start
                e2e.check(nodes < 511, f"Resign came while the tree grew ({nodes} nodes of 511)")
                left = left_after(mark, pid)
                e2e.check(game.proc.poll() is None, "the game goes on in the main menu")
                record("window: Resign", left, zombies_of(pid), took, BOT_END_BOUND_S)
                return
            if way == "close":
                bots.close_window(env, win.wid)
            else:
                game.proc.send_signal(way)
            code = e2e.wait_exit(game.proc)
            took = time.monotonic() - start
            name = "the window closed" if way == "close" else way.name
            e2e.check(code == 0, f"window: {name} ends the game with code 0 (got {code})")
            e2e.check(tree_nodes(gate) < 511, f"{name} came while the tree grew ({tree_nodes(gate)} nodes of 511)")
            record(f"window: {name}", left_after(mark, pid), 0, took, EXIT_BOUND_S)
        except BaseException:
            if game is not None:
                print("the game's stderr lines:", *[l for l in game.stderr() if "Tick " not in l][-30:], sep="\n  ")
            raise
        finally:
            if game is not None:
                e2e.kill(game.proc)
            for pid in marked(mark, -1):
                os.kill(pid, signal.SIGKILL)


def print_table():
    print("\n| way out | processes left | zombies held | seconds |")
    print("|---|---|---|---|")
    for way, left, zombies, took in rows:
        print(f"| {way} | {left} | {zombies} | {'-' if took is None else f'{took:.2f}'} |")


def main():
    with tempfile.TemporaryDirectory() as gate:
        headless_normal_end(gate)
        for sig in (signal.SIGHUP, signal.SIGTERM, signal.SIGINT):
            headless_signalled(gate, sig)
        headless_orphans(gate)
        with e2e.x_display() as display_env:
            for way in ("Resign", "close", signal.SIGTERM, signal.SIGHUP, "orphans"):
                window_case(display_env, gate, way)
    print_table()
    return e2e.report()


if __name__ == "__main__":
    EXE = os.path.abspath(sys.argv[1])
    HEADLESS = os.path.abspath(sys.argv[2])
    local.EXE = EXE
    local.HEADLESS = HEADLESS
    bots.EXE = EXE
    sys.exit(main())
