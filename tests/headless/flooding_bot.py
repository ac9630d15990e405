#!/usr/bin/env python3
"""A Python bot that answers every step with all it may send, played through the headless runner:
each answer gives the seat at most its cap of orders, with one warning line, so the run stays
small and its replay loads and verifies; a recording that would pass the replay file limit is
given up and no replay is written, instead of one the game could not load."""
import json
import os
import sys
import tempfile
from pathlib import Path

from limited_run import run_limited

exe = sys.argv[1]
FLOOD_BOT = Path(__file__).resolve().parents[2] / "engine" / "src" / "ai" / "testdata" / "flood_bot.py"
# Every step waits for its answer however busy the machine (only a stuck bot would take this
# long), so how many answers the runs record does not depend on the machine's speed.
BOT_WAIT = "600"


# Within a memory limit far below the gigabytes a run takes when every order of every answer is
# kept and recorded.
def run(args, **flood):
    env = dict(os.environ, QUILLROW_PYTHON=sys.executable)
    for key, value in flood.items():
        env["QUILLROW_TEST_FLOOD_" + key.upper()] = str(value)
    return run_limited(exe, args, 1200, env)


failures = []


def expect(cond, what):
    if not cond:
        failures.append(what)


with tempfile.TemporaryDirectory() as tmp:
    tmp = Path(tmp)

    # About 480,000 halt orders in every answer, as long as a reply line may be. Seat 0 has its
    # 8 buildings and no units: 1,064 orders per answer.
    replay = tmp / "flood.json"
    got = run(["--ticks", "90", "--bot", f"0={FLOOD_BOT}", "--bot-wait", BOT_WAIT, "--replay-out", str(replay)],
              orders=480000)
    expect(got.returncode == 0, f"flooded run exits 0, got {got.returncode}: {got.stderr[-400:]!r}")
    warnings = [l for l in got.stderr.splitlines() if l.startswith("[bot]")]
    want = ("[bot] seat 0: took 1064 of the 480000 orders of one answer and 0 of the 0 unit ids they list "
            "(at most 1064 of each: 1000 plus 8 per unit and building of the seat); dropped the rest")
    expect(len(warnings) >= 25 and set(warnings) == {want}, f"one warning per answer: {warnings[:2]!r} x{len(warnings)}")
    if got.returncode == 0:
        data = json.loads(replay.read_text())
        sizes = [len(f["commands"]) for f in data["frames"]]
        expect(len(sizes) >= 25 and set(sizes) == {1064}, f"every answer recorded at its cap: {sizes[:3]} x{len(sizes)}")
        expect(len(warnings) >= len(sizes), f"{len(warnings)} warnings for {len(sizes)} answers")
        verified = run(["--verify", str(replay)])
        expect(verified.returncode == 0 and verified.stdout.strip() == "verified 3 checksums",
               f"the replay verifies: {verified.returncode} {verified.stdout!r} {verified.stderr[-300:]!r}")

    # Two bots of a Stress Test (1,500 units each: 13,064 orders per answer), every order a move
    # with a long text: the recording passes 256 MiB before tick 300.
    too_big = tmp / "too_big.json"
    got = run(["--preset", "StressTest", "--ticks", "360", "--bot", f"0={FLOOD_BOT},1={FLOOD_BOT}",
               "--bot-wait", BOT_WAIT, "--replay-out", str(too_big)], orders=13064, kind="move")
    line = got.stderr.strip().splitlines()[-1] if got.stderr.strip() else ""
    expect(got.returncode == 2 and line.startswith(
        "quillrow-headless: cannot save replay: the replay would pass the 256 MiB a replay file may hold (at tick "),
           f"a replay past the limit is given up: exit {got.returncode}, {line!r}")
    checksums = [l for l in got.stdout.splitlines() if l.startswith("checksum ")]
    expect(len(checksums) == 15, f"the match went on to its end: {len(checksums)} checksums")
    expect(not too_big.exists(), "no replay file is written")

if failures:
    print("FAIL:\n  " + "\n  ".join(failures))
    sys.exit(1)
print("flooding bot: held to its cap")
