#!/usr/bin/env python3
"""quillrow-headless --spectator-frame FILE decodes one feed message: an accepted frame prints
its JSON on one line (exit 0), a rejected one "rejected" (exit 1), an unreadable file exits 2.
The messages are written here byte by byte, apart from the game's own code."""
import json
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

exe = sys.argv[1]


def expect(cond, what):
    if not cond:
        print("FAIL:", what)
        sys.exit(1)


def fixstr(s):
    b = s.encode()
    return bytes([0xA0 | len(b)]) + b


def f32(v):
    return b"\xca" + struct.pack(">f", v)


def entity(kind):
    # map form, keys by name, fields in a shuffled order
    return (bytes([0x8B]) + fixstr("kind") + kind + fixstr("id") + b"\xce" + struct.pack(">I", 70000)
            + fixstr("owner") + b"\x01" + fixstr("x") + f32(1.5) + fixstr("y") + b"\xcb" + struct.pack(">d", -2.0)
            + fixstr("hp") + b"\xd0\xf6" + fixstr("max_hp") + b"\x14" + fixstr("facing") + b"\x00"
            + fixstr("spawn_active") + b"\xc3" + fixstr("upgrade_levels") + b"\xc4\x06\x01\x02\x03\x04\x05\x06"
            + fixstr("flags") + b"\x08")


def frame_array(entities=b"\x90"):
    # [tick, entities, resources, events, map_seed, num_players]
    return b"\x96\x07" + entities + b"\x91\x91\xcd\x01\x5e\x90\xcf" + struct.pack(">Q", 2**64 - 1) + b"\xcd\x00\x04"


def run(path):
    return subprocess.run([exe, "--spectator-frame", str(path)], capture_output=True, text=True, timeout=60)


with tempfile.TemporaryDirectory() as tmp:
    tmp = Path(tmp)

    plain = tmp / "plain.msgpack"
    plain.write_bytes(frame_array() + b"\xc1\xc1")  # trailing bytes are ignored
    r = run(plain)
    expect(r.returncode == 0, f"six-element frame accepted: {r.stdout!r} {r.stderr!r}")
    expect(r.stdout.count("\n") == 1, "one line")
    expect(r.stdout.strip() == '{"tick":7,"entities":[],"resources":[{"hematite":350}],"events":[],'
                               '"map_seed":18446744073709551615,"num_players":4,"stars":[],"player_buffs":[],'
                               '"resource_nodes":[],"dropped_items":[],"phase":0,"betting":null,"player_meta":[],'
                               '"player_bankrolls":[]}', f"compact JSON of the frame: {r.stdout!r}")

    kinds = tmp / "kinds.msgpack"
    kinds.write_bytes(frame_array(b"\x93" + entity(fixstr("Projectile")) + entity(b"\x09")
                                  + entity(b"\x81\xc4\x0aProjectile\xc0")))
    r = run(kinds)
    expect(r.returncode == 0, f"entities in map form accepted: {r.stdout!r}")
    frame = json.loads(r.stdout)
    expect([e["kind"] for e in frame["entities"]] == ["Projectile"] * 3, "kind by name, index and {name: nil}")
    e = frame["entities"][0]
    expect((e["id"], e["hp"], e["x"], e["y"], e["upgrade_levels"]) == (70000, -10, 1.5, -2.0, [1, 2, 3, 4, 5, 6]),
           f"fields converted: {e}")

    rejected = {
        # tick keyed by index 0 in the signed int 8 encoding
        "signed_key": (b"\x86\xd0\x00\x07" + fixstr("entities") + b"\x90" + fixstr("resources") + b"\x90"
                       + fixstr("events") + b"\x90" + fixstr("map_seed") + b"\x01" + fixstr("num_players") + b"\x02"),
        "five_elements": b"\x95\x07\x90\x90\x90\x00",
        "lower_case_kind": frame_array(b"\x91" + entity(fixstr("projectile"))),
        "truncated": frame_array()[:-1],
        "empty": b"",
    }
    for name, data in rejected.items():
        path = tmp / (name + ".msgpack")
        path.write_bytes(data)
        r = run(path)
        expect(r.returncode == 1, f"{name}: exit 1, got {r.returncode} {r.stdout!r}")
        expect(r.stdout.startswith("rejected"), f"{name}: prints rejected, got {r.stdout!r}")

    # The feed drops a message past 64 MiB: a file one byte longer is refused by its size, and one
    # of 64 MiB is still a frame (its trailing bytes ignored). Both sparse.
    limit = 64 << 20
    for size, want_code in ((limit, 0), (limit + 1, 1)):
        path = tmp / f"sized_{size}.msgpack"
        with open(path, "wb") as f:
            f.write(frame_array())
            f.truncate(size)
        r = run(path)
        expect(r.returncode == want_code, f"{size} bytes: exit {want_code}, got {r.returncode} {r.stdout[:200]!r}")
        if want_code == 0:
            expect(json.loads(r.stdout)["tick"] == 7, f"{size} bytes: the frame, got {r.stdout[:200]!r}")
        else:
            expect(r.stdout == "rejected: larger than the feed's 64 MiB message limit\n",
                   f"{size} bytes: refused by its size, got {r.stdout[:200]!r}")
        path.unlink()

    for path in (tmp / "missing.msgpack", tmp):
        r = run(path)
        expect(r.returncode == 2, f"unreadable {path}: exit 2, got {r.returncode}")
        expect(r.stdout == "", "nothing on standard output")

print("ok")
