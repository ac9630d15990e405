#!/usr/bin/env python3
"""Python bots that fail, played through the headless runner. A bot that exits, closes its output
or closes its input is stopped at once with one line naming its seat and why; a bot that stays
silent, or sends an endless line and goes quiet, is waited for once, said once and stopped past
the bound of late steps, so the run never waits --bot-wait at every later step; malformed answers
are said once with their count at the end; a bot's standard error comes out under its seat's
name, bounded, however much it writes without a line break."""
import os
import re
import subprocess
import sys
from pathlib import Path

from limited_run import run_limited

exe = sys.argv[1]
BOT = Path(__file__).resolve().parents[2] / "engine" / "src" / "ai" / "testdata" / "failing_bot.py"
# Only a stuck run takes this long: one waiting --bot-wait at every step of a silent bot would
# take 200 x 5 s.
STUCK_S = 300
TICKS = 600
STOPPED = "[python_ai] WARNING: the bot of player 0 stopped ({}); its seat gets no more orders"

failures = []


def expect(cond, what):
    if not cond:
        failures.append(what)


def run(mode, bot_wait, mib=None, lines=None):
    env = dict(os.environ, QUILLROW_PYTHON=sys.executable, QUILLROW_TEST_FAIL=mode)
    if mib is not None:
        env["QUILLROW_TEST_FAIL_MIB"] = str(mib)
    if lines is not None:
        env["QUILLROW_TEST_FAIL_LINES"] = str(lines)
    args = ["--ticks", str(TICKS), "--bot", f"0={BOT}", "--bot-wait", str(bot_wait)]
    try:
        got = run_limited(exe, args, STUCK_S, env)
    except subprocess.TimeoutExpired:
        failures.append(f"{mode}: the run is stuck")
        return None
    expect(got.returncode == 0, f"{mode}: exits 0, got {got.returncode}: {got.stderr[-400:]!r}")
    checksums = [l for l in got.stdout.splitlines() if l.startswith("checksum ")]
    expect(len(checksums) == TICKS // 24, f"{mode}: the match went on: {len(checksums)} checksums")
    return got


def game_lines(got):
    return [l for l in got.stderr.splitlines() if l.startswith("[python_ai]") and "SDK path" not in l]


# Output ended or input closed: one line, the seat stopped at once.
for mode, why in [("exit", "it exited with code 5"), ("close_output", "it closed its output"),
                  ("close_input", "it closed its input")]:
    got = run(mode, 600)
    if got:
        expect(game_lines(got) == [STOPPED.format(why)], f"{mode}: one line naming the seat: {game_lines(got)!r}")

# Silent after its observation, or an endless line and then quiet: the answer is waited for once.
for mode, mib in [("silent", None), ("long_line", 40)]:
    got = run(mode, 5, mib)
    if got:
        want = ["[python_ai] WARNING: the bot of player 0 has not answered within 5.0 s; its seat keeps its last "
                "orders, and after 8 such steps in a row the bot is stopped",
                STOPPED.format("no answer at 8 steps in a row past its 5.0 s deadline"),
                "[python_ai] the bot of player 0 missed its answer deadline at 8 steps"]
        expect(game_lines(got) == want, f"{mode}: said once, stopped, counted: {game_lines(got)!r}")

# Malformed answers at every step: said once, counted at the end.
got = run("malformed", 600)
if got:
    lines = game_lines(got)
    first = ("[python_ai] WARNING: an answer of the bot of player 0 holds a NUL byte; it gives no orders (such "
             "answers are counted, and the count said when the bot ends)")
    count = re.fullmatch(r"\[python_ai\] the bot of player 0 gave (\d+) malformed answers", lines[-1] if lines else "")
    expect(len(lines) == 2 and lines[0] == first and count and int(count.group(1)) >= TICKS // 3 - 1,
           f"malformed: one line and a count: {lines[:3]!r} x{len(lines)}")

# 100 MiB on standard error without a line break: the runner's standard error stays small.
got = run("stderr_flood", 600, 100)
if got:
    expect(len(got.stderr) < 16 * 1024, f"stderr flood: the runner's standard error holds {len(got.stderr)} bytes")
    expect(any(l.startswith("[bot 0] xxxx") and l.endswith(" [cut]") for l in got.stderr.splitlines()),
           f"stderr flood: a cut line under the seat's name: {got.stderr[:300]!r}")
    expect(game_lines(got)[-1:] == ["[python_ai] the bot of player 0: 104856600 bytes of its standard error dropped "
                                    "(lines cut at 1000 bytes, at most 1048576 bytes in all)"],
           f"stderr flood: the dropped bytes said once: {game_lines(got)!r}")

# Lines of 1,000 bytes with their line breaks, one past 1 MiB (BOT_STDERR_TOTAL_BYTES): every byte
# counts, so the last line is dropped, the cap said and the dropped bytes counted.
got = run("stderr_lines", 600, lines=1049)
if got:
    passed = [l for l in got.stderr.splitlines() if l.startswith("[bot 0] ")]
    expect(len(passed) == 1048 and sum(len(l) - 7 for l in passed) <= 1 << 20,
           f"stderr lines: at most BOT_STDERR_TOTAL_BYTES (1048576) passed on, line breaks counted: {len(passed)} lines")
    expect(game_lines(got) == ["[python_ai] WARNING: the bot of player 0 wrote more than 1048576 bytes on its standard "
                               "error; the rest is dropped",
                               "[python_ai] the bot of player 0: 999 bytes of its standard error dropped (lines cut at "
                               "1000 bytes, at most 1048576 bytes in all)"],
           f"stderr lines: the cap of BOT_STDERR_TOTAL_BYTES said, the dropped bytes counted: {game_lines(got)!r}")

# Lines that look like the game's own come out under the seat's name.
got = run("stderr_fake", 600)
if got:
    fakes = [l for l in got.stderr.splitlines() if "fake" in l]
    expect(fakes and all(l.startswith("[bot 0] ") for l in fakes), f"fake lines: {fakes[:4]!r}")
    expect(game_lines(got) == [], f"fake lines: no line passes for the game's own: {game_lines(got)[:3]!r}")

if failures:
    print("FAIL:\n  " + "\n  ".join(failures))
    sys.exit(1)
print("failing bots: each said once, stopped at once, their standard error bounded")
