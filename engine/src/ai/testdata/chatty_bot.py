# Test bot that writes more than it is asked for. Every answer is the same halt of unit 7, padded
# with a key the game ignores to $QUILLROW_TEST_CHATTY_BYTES bytes (default 8192). After each
# answer, or only after answer number $QUILLROW_TEST_CHATTY_AT when that is set, it writes
# $QUILLROW_TEST_CHATTY_LINES (default 1) copies of it more, in one go, so that it reads nothing
# until they are taken. With QUILLROW_TEST_CHATTY_DEAF=1 it never reads a tick line at all.
import os
import sys
import time

size = int(os.environ.get("QUILLROW_TEST_CHATTY_BYTES", "8192"))
extra = int(os.environ.get("QUILLROW_TEST_CHATTY_LINES", "1"))
at = int(os.environ.get("QUILLROW_TEST_CHATTY_AT", "0"))
head = b'{"type":"actions","data":{"actions":[{"type":"halt","unit_id":7}]},"pad":"'
answer = head + b"x" * max(0, size - len(head) - 3) + b'"}\n'

out = sys.stdout.buffer
sys.stdin.buffer.readline()
out.write(b"ready\n")
out.flush()
if os.environ.get("QUILLROW_TEST_CHATTY_DEAF") == "1":
    while True:
        time.sleep(3600)
answers = 0
while sys.stdin.buffer.readline():
    answers += 1
    out.write(answer * (1 + (extra if at in (0, answers) else 0)))
    out.flush()
