#!/usr/bin/env python3
"""A Python bot answering every step past its cap with orders the tick acts on, through the
headless runner: its seat builds an army and each answer gives it all it may, yet only what one
tick can use reaches the match, and the replay saves and verifies. An order whose ids were all
cut is neither applied nor recorded."""
import os
import re
import sys
import tempfile
from pathlib import Path

from limited_run import run_limited

exe = sys.argv[1]
CAPPED_BOT = Path(__file__).resolve().parents[2] / "engine" / "src" / "ai" / "testdata" / "capped_bot.py"
ORDER_BUDGET = 24

failures = []


def expect(cond, what):
    if not cond:
        failures.append(what)


def run(args):
    return run_limited(exe, args, 1200, dict(os.environ, QUILLROW_PYTHON=sys.executable))


def frames_of(text):
    """(tick, commands text) of every frame, read without holding the whole replay as objects."""
    frames = text[text.index('"frames":[') + len('"frames":['):text.index('],"checksums":')]
    heads = list(re.finditer(r'\{"tick":(\d+),"commands":', frames))
    ends = [m.start() for m in heads[1:]] + [len(frames)]
    return [(int(m.group(1)), frames[m.start():end]) for m, end in zip(heads, ends)]


def check_replay(replay, ticks, name):
    text = replay.read_text()
    expect('"unit_ids":[]' not in text, f"{name}: an order whose ids were all cut is recorded")
    moves = {}
    for tick, commands in frames_of(text):
        for seat in re.findall(r'\{"player":(\d+),"command":\{"MoveUnit"', commands):
            moves[(tick, seat)] = moves.get((tick, seat), 0) + 1
    expect(moves and max(moves.values()) == ORDER_BUDGET,
           f"{name}: at most {ORDER_BUDGET} moves of a seat recorded per tick, got {max(moves.values(), default=0)}")
    verified = run(["--verify", str(replay)])
    want = f"verified {ticks // 24} checksums"
    expect(verified.returncode == 0 and verified.stdout.strip() == want,
           f"{name}: the replay verifies: {verified.returncode} {verified.stdout!r} {verified.stderr[-300:]!r}")
    return len(text)


with tempfile.TemporaryDirectory() as tmp:
    tmp = Path(tmp)
    # Two seats of 1,500 units and more, each answer about twice its cap in orders and three
    # times in ids, for 2,400 ticks.
    replay = tmp / "stress.json"
    got = run(["--preset", "StressTest", "--ticks", "2400", "--bot", f"0={CAPPED_BOT},1={CAPPED_BOT}",
               "--replay-out", str(replay)])
    expect(got.returncode == 0, f"Stress Test at the cap exits 0, got {got.returncode}: {got.stderr[-400:]!r}")
    warnings = [l for l in got.stderr.splitlines() if l.startswith("[bot] seat 0: took ")]
    expect(len(warnings) == 1, f"seat 0's first cut answer said once: {len(warnings)} lines")
    cut = re.search(r"^\[bot\] seat 0: (\d+) answers cut to the cap in all$", got.stderr, re.M)
    expect(cut and int(cut.group(1)) >= 700, f"seat 0 answered at its cap every step: {cut and cut.group(0)!r}")
    if got.returncode == 0:
        size = check_replay(replay, 2400, "Stress Test")
        print(f"Stress Test, 2,400 ticks at the cap: {size:,} bytes of replay")

if failures:
    print("FAIL:\n  " + "\n  ".join(failures))
    sys.exit(1)
print("capped bot: the answers are cut to what a tick uses")
