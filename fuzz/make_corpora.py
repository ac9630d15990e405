#!/usr/bin/env python3
"""Seeds the fuzz corpora from what the tests already hold: the headless runner's fixture
matches (recorded as replays and their commands files), the JSON texts written into the
readers' unit tests, and the tokens, datagrams, framing packets and match messages of the Python
test servers in tests/netserver (made with the transport targets' keys, repeatably). Run from the
repository root with a built runner, then commit the files:

    python3 fuzz/make_corpora.py build/tools/quillrow-headless

The spectator frame seeds are not made here: they are the decoder's fixture table (hostile
lists at the fuzzers' size limit included), written by its test with QUILLROW_WRITE_FUZZ_SEEDS=1
(engine_tests --gtest_filter=DecodeSpectatorFrame.FuzzSeedsAreTheFixtures).
"""
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"
FIXTURES = ROOT / "tools" / "headless" / "fixtures"
RAW_STRING = re.compile(r'R"\((.*?)\)"', re.S)
MAX_BYTES = 65536  # what scripts/checks/fuzz.sh lets libFuzzer read
# The test servers need python3-nacl, which Debian's interpreter carries.
SERVER_PYTHON = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable


def raw_strings(*sources):
    """The raw string literals of test sources (adjacent literals stay separate)."""
    for src in sources:
        yield from RAW_STRING.findall((ROOT / src).read_text())


def put(target, data, name=None):
    if isinstance(data, str):
        data = data.encode()
    if not data or len(data) > MAX_BYTES:
        return
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    name = name or "t_" + hashlib.sha1(data).hexdigest()[:12]
    (folder / name).write_bytes(data)


def main(runner):
    with tempfile.TemporaryDirectory() as tmp:
        for args_file in sorted(FIXTURES.glob("*.args")):
            name = args_file.stem
            args = shlex.split(args_file.read_text())
            commands = FIXTURES / f"{name}.jsonl"
            if commands.exists():
                args += ["--commands", str(commands)]
                put("commands_file_fuzz", commands.read_bytes(), f"fixture_{name}.jsonl")
                for line in commands.read_text().splitlines()[:40]:
                    batch = json.loads(line)
                    put("json_fuzz", json.dumps(batch["commands"], separators=(",", ":")))
            # Short runs keep the replays under the fuzzers' input limit.
            if "--ticks" in args:
                args[args.index("--ticks") + 1] = "240"
            replay = Path(tmp) / f"{name}.json"
            subprocess.run([runner, *args, "--replay-out", str(replay)], check=True, capture_output=True)
            text = replay.read_text()
            put("replay_load_fuzz", text, f"fixture_{name}.json")
            data = json.loads(text)
            put("terrain_config_fuzz", json.dumps(data["terrain_cfg"], separators=(",", ":")), f"fixture_{name}.json")
            for frame in data["frames"][:20]:
                put("commands_file_fuzz", json.dumps(frame, separators=(",", ":")))

    for text in raw_strings("engine/src/ai/bot_protocol_test.cpp", "engine/src/ai/python_ai_test.cpp",
                            "engine/src/ai/bot_worker_test.cpp"):
        if '"type"' in text:
            put("bot_reply_fuzz", text)
    for text in raw_strings("engine/src/sim/match_script_test.cpp", "engine/src/sim/command_test.cpp"):
        put("commands_file_fuzz", text)
        put("json_fuzz", text)
    for text in raw_strings("engine/src/world/terrain_config_test.cpp"):
        put("terrain_config_fuzz", text)
    for text in raw_strings("engine/src/io/replay_test.cpp", "engine/src/sim/scenario_config_test.cpp"):
        put("json_fuzz", text)
    for text in raw_strings("client/src/ui/key_bindings_test.cpp", "client/src/screens/settings_test.cpp"):
        put("bindings_fuzz", text)
    for server in ("match_server.py", "netserver.py"):
        subprocess.run([SERVER_PYTHON, str(ROOT / "tests" / "netserver" / server), "--fuzz-seeds", str(CORPUS)],
                       check=True)


if __name__ == "__main__":
    main(sys.argv[1])
