#!/usr/bin/env python3
"""Python bots that end while a helper they left holds their standard input, output and error,
played through the headless runner: the pipes never end, yet the seat is stopped as soon as the
bot ends, with one line giving its exit code or signal, long before its answer is overdue (it
would be said late first and stopped after 8 late steps otherwise), and no helper is left."""
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from limited_run import run_limited

exe = sys.argv[1]
BOT = Path(__file__).resolve().parents[2] / "engine" / "src" / "ai" / "testdata" / "helper_exit_bot.py"
# Only a stuck run takes this long.
STUCK_S = 300
# The answer deadline: only a bot that never answers meets it (a trivial answer takes
# milliseconds), and a run that waits it out once says the bot is late.
BOT_WAIT_S = 30
TICKS = 240
STOPPED = "[python_ai] WARNING: the bot of player 1 stopped ({}); its seat gets no more orders"

failures = []


def expect(cond, what):
    if not cond:
        failures.append(what)


def running(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return False
    return state not in ("Z", "X")


def end_helper(pid):
    """Ends the helper by its pid when it still runs as the sleep it became."""
    try:
        with open(f"/proc/{pid}/comm") as f:
            if f.read().strip() == "sleep" and running(pid):
                os.kill(pid, 9)
    except OSError:
        pass


for exit_how, why in [("code:0", "it exited with code 0"), ("code:7", "it exited with code 7"),
                      ("signal:15", "it was killed by signal 15")]:
    with tempfile.TemporaryDirectory() as tmp:
        pid_file = os.path.join(tmp, "helper.pid")
        env = dict(os.environ, QUILLROW_PYTHON=sys.executable, QUILLROW_TEST_EXIT=exit_how,
                   QUILLROW_TEST_EXIT_AT="tick", QUILLROW_TEST_HELPER_PID_FILE=pid_file)
        args = ["--ticks", str(TICKS), "--bot", f"1={BOT}", "--bot-wait", str(BOT_WAIT_S)]
        try:
            got = run_limited(exe, args, STUCK_S, env)
        except subprocess.TimeoutExpired:
            failures.append(f"{exit_how}: the run is stuck")
            got = None
        helper = None
        try:
            with open(pid_file) as f:
                helper = int(f.read())
        except (OSError, ValueError):
            failures.append(f"{exit_how}: the bot left no helper")
        if got:
            lines = [l for l in got.stderr.splitlines() if l.startswith("[python_ai]") and "SDK path" not in l]
            expect(got.returncode == 0, f"{exit_how}: exits 0, got {got.returncode}: {got.stderr[-400:]!r}")
            expect(lines == [STOPPED.format(why)], f"{exit_how}: stopped at once, one line with how it ended "
                                                   f"(not late after the {BOT_WAIT_S} s deadline): {lines!r}")
        if helper is not None and helper > 1:
            expect(not running(helper), f"{exit_how}: the helper {helper} outlived the run")
            end_helper(helper)

if failures:
    print("FAIL:\n  " + "\n  ".join(failures))
    sys.exit(1)
print("exiting bots: stopped as soon as they end, with their exit code or signal, helpers and all")
