#!/usr/bin/env python3
"""Python bots that write more lines than they are asked for, played through the headless runner:
one extra line after every answer, or a thousand at once after the first (the bot then reads
nothing until they are taken). Neither stalls its seat: every step after the first gets the bot's
answer, once (never an extra line taken for it), the extra lines give one warning, and the replay
verifies."""
import json
import os
import subprocess
import sys
import tempfile
from pathlib import Path

from limited_run import run_limited

exe = sys.argv[1]
BOT = Path(__file__).resolve().parents[2] / "engine" / "src" / "ai" / "testdata" / "chatty_bot.py"
# Only a stuck bot takes this long to answer a step.
STUCK_S = 600
TICKS = 300
STEPS = TICKS // 3  # computer seats step before every third tick
WARNING = "[python_ai] WARNING: the bot of player 0 writes lines it was not asked for; they are dropped"

failures = []


def expect(cond, what):
    if not cond:
        failures.append(what)


CASES = [
    # Its extra line halts unit 8: taken for the next answer, it shows in the replay.
    ("one extra line after every answer", {"MARKED": 1}),
    ("a thousand extra lines at once", {"LINES": 1000, "AT": 1, "BYTES": 512}),
]

with tempfile.TemporaryDirectory() as tmp:
    for name, chatty in CASES:
        replay = Path(tmp) / "replay.json"
        # Each answer switches on a building of the bot's own, so every one reaches the replay.
        env = dict(os.environ, QUILLROW_PYTHON=sys.executable, QUILLROW_TEST_CHATTY_OWN="1")
        for key, value in chatty.items():
            env["QUILLROW_TEST_CHATTY_" + key] = str(value)
        args = ["--ticks", str(TICKS), "--bot", f"0={BOT}", "--bot-wait", str(STUCK_S), "--replay-out", str(replay)]
        try:
            got = run_limited(exe, args, STUCK_S, env)
        except subprocess.TimeoutExpired:
            failures.append(f"{name}: the run is stuck")
            continue
        expect(got.returncode == 0, f"{name}: exits 0, got {got.returncode}: {got.stderr[-400:]!r}")
        warnings = [l for l in got.stderr.splitlines() if "python_ai" in l and "SDK path" not in l]
        expect(warnings == [WARNING], f"{name}: one warning, got {warnings[:3]!r} x{len(warnings)}")
        if got.returncode != 0:
            continue
        frames = json.loads(replay.read_text())["frames"]
        # The first step only sends an observation; every later one submits the answer it got.
        expect(len(frames) == STEPS - 1 and all(len(f["commands"]) == 1 for f in frames),
               f"{name}: one answer per step: {len(frames)} frames of {[len(f['commands']) for f in frames[:5]]}")
        kinds = {json.dumps(c, sort_keys=True) for f in frames for c in f["commands"]}
        expect(len(kinds) == 1, f"{name}: every step's command is the bot's answer, no extra line: {sorted(kinds)[:3]!r}")
        verified = run_limited(exe, ["--verify", str(replay)], STUCK_S)
        expect(verified.returncode == 0 and verified.stdout.startswith("verified "),
               f"{name}: the replay verifies: {verified.returncode} {verified.stdout!r} {verified.stderr[-300:]!r}")

if failures:
    print("FAIL:\n  " + "\n  ".join(failures))
    sys.exit(1)
print("extra lines bot: every step answered")
