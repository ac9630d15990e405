#!/usr/bin/env python3
"""The headless runner saves a replay that re-simulates exactly; a changed command is caught
at the next checksum; an unreadable file is refused with the loader's error."""
import json
import subprocess
import sys
import tempfile
from pathlib import Path

exe = sys.argv[1]


def run(*args):
    return subprocess.run([exe, *args], capture_output=True, text=True, timeout=300)


def expect(cond, what):
    if not cond:
        print("FAIL:", what)
        sys.exit(1)


with tempfile.TemporaryDirectory() as tmp:
    replay = Path(tmp) / "nested" / "run.json"
    played = run("--seed", "11", "--ticks", "720", "--ai", "0,1", "--replay-out", str(replay))
    expect(played.returncode == 0, f"recorded run exits 0: {played.stderr}")
    recorded = [l for l in played.stdout.splitlines() if l.startswith("checksum ")]
    expect(len(recorded) == 30, f"30 checksums printed, got {len(recorded)}")

    ok = run("--verify", str(replay))
    expect(ok.returncode == 0 and ok.stdout.strip() == "verified 30 checksums", f"unchanged replay verifies: {ok.stdout!r}")

    data = json.loads(replay.read_text())
    expect(data["checksums"][0][0] == 24, "first checksum at tick 24")
    # Undo the first spawn switch of the match: that building then produces nothing.
    changed_at = None
    for frame in data["frames"]:
        for pc in frame["commands"]:
            cmd = pc["command"]
            if "ToggleSpawn" in cmd and cmd["ToggleSpawn"]["on"]:
                cmd["ToggleSpawn"]["on"] = False
                changed_at = frame["tick"]
                break
        if changed_at is not None:
            break
    expect(changed_at is not None, "the AI switched a building's spawning on")
    bad = Path(tmp) / "changed.json"
    bad.write_text(json.dumps(data, separators=(",", ":")))
    diverged = run("--verify", str(bad))
    expect(diverged.returncode == 1, f"changed replay exits 1, got {diverged.returncode}: {diverged.stdout}")
    tick = int(diverged.stdout.split()[-1])
    expect(tick % 24 == 0 and changed_at < tick <= changed_at + 24 * 3,
           f"divergence found soon after tick {changed_at}: {diverged.stdout!r}")
    expect("[Replay] DIVERGED at tick" in diverged.stderr, "divergence line on stderr")

    broken = Path(tmp) / "broken.json"
    broken.write_text(replay.read_text()[:100])
    refused = run("--verify", str(broken))
    expect(refused.returncode == 2 and refused.stderr.strip(), f"truncated file exits 2 with an error: {refused.stderr!r}")
    missing = run("--verify", str(Path(tmp) / "none.json"))
    expect(missing.returncode == 2, "missing file exits 2")

print("replay round trip: ok")
