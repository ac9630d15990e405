#!/usr/bin/env python3
"""The headless runner refuses hostile --commands and --verify files with exit code 2 and one
error line naming the problem, never a crash, a hang or unbounded memory."""
import json
import subprocess
import sys
import tempfile
from pathlib import Path

from limited_run import run_limited

exe = sys.argv[1]


# Within a memory limit far below what an unbounded read of /dev/zero or a four-billion-unit
# match would take.
def run(*args):
    return run_limited(exe, args, 120)


failures = []


def expect_refused(name, args, want):
    try:
        got = run(*args)
    except subprocess.TimeoutExpired:
        failures.append(f"{name}: still running after two minutes")
        return
    line = got.stderr.strip()
    # One line, quoting at most a short excerpt of the file, however long the token it fails on.
    if got.returncode != 2 or want not in line or "\n" in line or len(line) > 300:
        failures.append(f"{name}: exit {got.returncode}, stderr {got.stderr[:300]!r}, wanted {want!r}")


MOVE = '{"tick":1,"commands":[{"player":0,"command":{"MoveUnit":{"unit_id":1,"target":%s}}}]}\n'

with tempfile.TemporaryDirectory() as tmp:
    tmp = Path(tmp)

    def commands_file(name, content):
        path = tmp / name
        path.write_bytes(content if isinstance(content, bytes) else content.encode())
        return str(path)

    commands_cases = [
        ("missing file", str(tmp / "none.jsonl"), "No such file or directory"),
        ("a folder", str(tmp), "Is a directory"),
        ("endless device", "/dev/zero", "/dev/zero is larger than 256 MiB"),
        ("not JSON", commands_file("garbage.jsonl", "hello\n"), "line 1: "),
        ("NUL after a line", commands_file("nul.jsonl", MOVE % '{"x":1,"y":2}' + '{"tick":2,"commands":[]}\0x\n'),
         "line 2: trailing characters"),
        ("target beyond f32", commands_file("inf.jsonl", MOVE % '{"x":1e39,"y":2}'), "within the f32 range"),
        ("ticks going back", commands_file("back.jsonl", (MOVE % '{"x":1,"y":2}').replace('"tick":1', '"tick":5')
                                           + MOVE % '{"x":1,"y":2}'),
         "tick 1 comes after tick 5"),
        ("truncated line", commands_file("cut.jsonl", (MOVE % '{"x":1,"y":2}')[:30]), "line 1: "),
        ("a long run of blanks, then a stray byte", commands_file("blanks.jsonl", " " * (8 << 20) + "x\n"),
         "line 1: expected a value, found 'x'"),
        ("a long number", commands_file("number.jsonl", '{"tick":' + "7" * (8 << 20) + ',"commands":[]}\n'),
         "line 1: number overflow parsing '7777"),
    ]
    for name, path, want in commands_cases:
        expect_refused(f"--commands {name}", ["--ticks", "2", "--commands", path], want)

    # Replays: recorded once, then edited.
    replay = tmp / "run.json"
    played = run("--seed", "3", "--ticks", "48", "--replay-out", str(replay))
    if played.returncode != 0:
        failures.append(f"recording a replay failed: {played.stderr!r}")
    else:
        data = json.loads(replay.read_text())

        def edited(name, change):
            d = json.loads(json.dumps(data))
            change(d)
            path = tmp / name
            path.write_text(json.dumps(d, separators=(",", ":")))
            return str(path)

        def units(n):
            return lambda d: d["scenario_cfg"].update(starting_units_per_player=n)

        def set_key(key, value):
            return lambda d: d.update({key: value})

        halt = {"player": 0, "command": {"HaltUnit": {"unit_id": 1}}}
        verify_cases = [
            # Re-simulating up to these ticks would take a day.
            ("a lone checksum at tick 2^31", edited("late_checksum.json", set_key("checksums", [[2**31, 0]])),
             "replay checksum 1 is at tick 2147483648; the game writes one every 24 ticks, so it would be at tick 24"),
            ("a frame far past the checksums",
             edited("late_frame.json", set_key("frames", [{"tick": 4000000000, "commands": [halt]}])),
             "replay frame 1 is at tick 4000000000, but its checksums end at tick 48"),
            ("four billion starting units", edited("units.json", units(4294967295)), "above the limit of 1500"),
            ("a hundred thousand starting units", edited("units2.json", units(100000)), "above the limit of 1500"),
            ("endless device", "/dev/zero", "/dev/zero is larger than 256 MiB"),
            ("NUL and a second value", commands_file("nul.json", replay.read_bytes() + b"\0{}"), "trailing characters"),
            ("a long integer seed", commands_file("seed.json", b'{"seed":' + b"9" * (8 << 20)
                                                  + replay.read_bytes()[replay.read_bytes().index(b","):]),
             "number overflow parsing '9999"),
            ("a long string under an unknown key, badly ended",
             commands_file("notes.json", b'{"notes":"' + b"a" * (8 << 20) + b'\xff",' + replay.read_bytes()[1:]),
             "ill-formed UTF-8 byte"),
        ]
        for name, path, want in verify_cases:
            expect_refused(f"--verify {name}", ["--verify", path], want)

if failures:
    print("FAIL:\n  " + "\n  ".join(failures))
    sys.exit(1)
print("bad inputs: refused")
