# Test bot that writes more than it is asked for. Every answer is the same halt of unit 7 (with
# QUILLROW_TEST_CHATTY_OWN=1, a spawn switch of its seat's first building, an order the match
# keeps), padded with a key the game ignores to $QUILLROW_TEST_CHATTY_BYTES bytes (default 8192).
# After each
# answer, or only after answer number $QUILLROW_TEST_CHATTY_AT when that is set, it writes
# $QUILLROW_TEST_CHATTY_LINES (default 1) copies of it more, in one go, so that it reads nothing
# until they are taken; with QUILLROW_TEST_CHATTY_MARKED=1 those lines halt unit 8 instead, so one
# taken as an answer shows. With QUILLROW_TEST_CHATTY_DEAF=1 it never reads a tick line at all.
import json
import os
import sys
import time

size = int(os.environ.get("QUILLROW_TEST_CHATTY_BYTES", "8192"))
extra = int(os.environ.get("QUILLROW_TEST_CHATTY_LINES", "1"))
at = int(os.environ.get("QUILLROW_TEST_CHATTY_AT", "0"))
own = os.environ.get("QUILLROW_TEST_CHATTY_OWN") == "1"
marked = os.environ.get("QUILLROW_TEST_CHATTY_MARKED") == "1"


def answer_to(line):
    action = {"type": "halt", "unit_id": 7}
    buildings = json.loads(line)["data"]["my_buildings"] if own else []
    if buildings:
        action = {"type": "toggle_spawn", "building_id": buildings[0]["id"], "on": True}
    return padded(action)


def padded(action):
    head = b'{"type":"actions","data":{"actions":[' + json.dumps(action).encode() + b']},"pad":"'
    return head + b"x" * max(0, size - len(head) - 3) + b'"}\n'


out = sys.stdout.buffer
sys.stdin.buffer.readline()
out.write(b"ready\n")
out.flush()
if os.environ.get("QUILLROW_TEST_CHATTY_DEAF") == "1":
    while True:
        time.sleep(3600)
answers = 0
while line := sys.stdin.buffer.readline():
    answers += 1
    answer = answer_to(line)
    more = padded({"type": "halt", "unit_id": 8}) if marked else answer
    out.write(answer + more * (extra if at in (0, answers) else 0))
    out.flush()
