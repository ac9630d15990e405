#!/usr/bin/env python3
"""A Python bot that answers every step with all it may send, played through the headless runner:
each answer gives the seat at most its cap of orders, the first cut said and the number of cut
answers said at the end, so the run stays small; orders naming nothing the seat owns never reach the match, and the replay loads and
verifies."""
import json
import os
import re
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
    # 8 buildings and no units: 64 orders per answer, none of them for a unit of its own.
    replay = tmp / "flood.json"
    got = run(["--ticks", "90", "--bot", f"0={FLOOD_BOT}", "--bot-wait", BOT_WAIT, "--replay-out", str(replay)],
              orders=480000)
    expect(got.returncode == 0, f"flooded run exits 0, got {got.returncode}: {got.stderr[-400:]!r}")
    warnings = [l for l in got.stderr.splitlines() if l.startswith("[bot]")]
    want = ("[bot] seat 0: took 64 of the 480000 orders of one answer and 0 of the 0 unit ids they list "
            "(at most 64 orders, 24 of them move or attack orders, and 32 unit ids: 24 plus 1 per unit and "
            "building of the seat); dropped the rest")
    # Computer seats step before every third tick; the first step only sends an observation (the
    # last one's answer may come before the bot is let go).
    answers = 90 // 3 - 1
    count = re.fullmatch(r"\[bot\] seat 0: (\d+) answers cut to the cap in all", warnings[-1] if warnings else "")
    expect(len(warnings) == 2 and warnings[0] == want and count and int(count.group(1)) in (answers, answers + 1),
           f"one warning, then the count of the {answers} answers: {warnings[:3]!r} x{len(warnings)}")
    if got.returncode == 0:
        data = json.loads(replay.read_text())
        expect(data["frames"] == [], f"no order for units seat 0 lacks reaches the match: {str(data['frames'])[:200]}")
        verified = run(["--verify", str(replay)])
        expect(verified.returncode == 0 and verified.stdout.strip() == "verified 3 checksums",
               f"the replay verifies: {verified.returncode} {verified.stdout!r} {verified.stderr[-300:]!r}")

    # Two bots of a Stress Test (1,500 units each), every answer 13,064 moves with a long text for
    # units of no seat: none of them reaches the match or its replay.
    stress = tmp / "stress.json"
    got = run(["--preset", "StressTest", "--ticks", "360", "--bot", f"0={FLOOD_BOT},1={FLOOD_BOT}",
               "--bot-wait", BOT_WAIT, "--replay-out", str(stress)], orders=13064, kind="move")
    expect(got.returncode == 0, f"flooded Stress Test exits 0, got {got.returncode}: {got.stderr[-400:]!r}")
    checksums = [l for l in got.stdout.splitlines() if l.startswith("checksum ")]
    expect(len(checksums) == 15, f"the match went on to its end: {len(checksums)} checksums")
    if got.returncode == 0:
        expect(json.loads(stress.read_text())["frames"] == [], "nothing recorded of moves for units of no seat")

if failures:
    print("FAIL:\n  " + "\n  ".join(failures))
    sys.exit(1)
print("flooding bot: held to its cap")
