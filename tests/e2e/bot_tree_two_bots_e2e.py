#!/usr/bin/env python3
"""A bot whose tree of helpers grows (sessions of their own among them) and which then exits, while
another bot plays on: nothing of its tree is left within CHILD_REAP_BOUND (1 s), before the run
ends. Real Python bots (engine/src/ai/testdata/tree_bot.py) through the headless runner, in
ROUNDS runs; every node of the tree stays and each starts a session of its own.

With one bot, its end is the last one, and the runner then kills every orphan it adopted anyway;
here the other bot still runs, so only the ending of the first bot's tree itself (stopping it
look after look, finding its helpers through their parents) can leave nothing behind.

Usage: bot_tree_two_bots_e2e.py path/to/quillrow-headless"""

import os
import signal
import subprocess
import sys
import tempfile
import time

import bot_tree_e2e as tree
import main_window_e2e as e2e

HEADLESS = ""
TREE_SEAT = 1
OTHER_SEAT = 0
TREE_NODES = 60  # of 511: the bot exits while its tree grows
TREE_STEP_S = 0.02  # between a node's two children: the rest of the tree takes a second or two more
# A helper started between two looks of an end that does not stop the tree first escapes only
# now and then: each round is another chance for such an end to show.
ROUNDS = 3
CHILD_REAP_BOUND_S = 1.0
# Only a tree the program failed to end is still there this long after the bound.
STUCK_S = 20.0


def read_pid(gate, seat):
    with open(os.path.join(gate, f"bot_{seat}.pid")) as f:
        return int(f.read())


def tree_nodes(gate):
    try:
        with open(os.path.join(gate, f"tree_{TREE_SEAT}.pids")) as f:
            return f.read().count("\n")
    except FileNotFoundError:
        return 0


def other_steps(gate):
    try:
        with open(os.path.join(gate, f"steps_{OTHER_SEAT}")) as f:
            return int(f.read())
    except (FileNotFoundError, ValueError):
        return 0


def one_round(n):
    """One headless run: the tree's bot exits, the other plays on. True when nothing was left."""
    with tempfile.TemporaryDirectory() as gate:
        mark = tree.new_mark()
        env = tree.bot_env(os.environ, gate, mark, QUILLROW_TEST_TREE_SEAT=str(TREE_SEAT),
                           QUILLROW_TEST_TREE_KEEP="1", QUILLROW_TEST_TREE_SETSID_EVERY="1",
                           QUILLROW_TEST_TREE_EXIT="1")
        env.update(QUILLROW_TEST_TREE_NODES=str(TREE_NODES), QUILLROW_TEST_TREE_STEP_S=str(TREE_STEP_S))
        run = subprocess.Popen([HEADLESS, "--preset", "MicroCombat", "--ticks", "1000000", "--bot",
                                f"{OTHER_SEAT}={tree.TREE_BOT},{TREE_SEAT}={tree.TREE_BOT}", "--bot-wait", "3600"],
                               env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            tree.let_grow(gate)
            exited = os.path.join(gate, f"exited_{TREE_SEAT}")
            e2e.poll(lambda: os.path.exists(exited), "the tree's bot to exit")
            start = time.monotonic()
            nodes = tree_nodes(gate)
            other = read_pid(gate, OTHER_SEAT)
            left = lambda: [p for p in tree.marked(mark, run.pid) if p != other]
            while left() and time.monotonic() - start < CHILD_REAP_BOUND_S + STUCK_S:
                time.sleep(0.05)
            took = time.monotonic() - start
            remaining = left()
            e2e.check(nodes < 511, f"round {n}: the bot exited while its tree grew ({nodes} nodes of 511)")
            e2e.check(run.poll() is None, f"round {n}: the run goes on")
            steps = other_steps(gate)
            e2e.poll(lambda: other_steps(gate) > steps, "a later step of the other bot")
            e2e.check(not remaining, f"round {n}: nothing of the exited bot's tree runs within CHILD_REAP_BOUND "
                      f"({CHILD_REAP_BOUND_S:g} s) while the other bot plays ({len(remaining)} left after {took:.2f} s)")
            print(f"| {n} | {len(remaining)} | {nodes} | {took:.2f} |")
            return not remaining
        finally:
            run.send_signal(signal.SIGTERM)
            e2e.wait_exit(run)
            e2e.kill(run)
            for pid in tree.marked(mark, -1):  # never left behind by the test itself
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass


def main():
    print("| round | processes left | tree nodes at the exit | seconds |")
    print("|---|---|---|---|")
    for n in range(1, ROUNDS + 1):
        if not one_round(n):
            break
    return e2e.report()


if __name__ == "__main__":
    HEADLESS = os.path.abspath(sys.argv[1])
    sys.exit(main())
