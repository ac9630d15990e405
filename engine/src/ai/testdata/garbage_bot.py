# Test bot: answers each tick with the next broken reply, then with one valid reply.
import sys

REPLIES = [
    b"not json\n",
    b'{"type":"actions","data":{"actions":[]}}\xff\n',
    b"\n",
    b'{"type":"actions","data":{"actions":[]}}\x00\n',
    b'{"type":"actions"}\n',
    b'{"type":"actions","data":{"actions":[{"type":"halt","unit_id":1},{"unit_id":2}]}}\n',
    b'{"type":"actions","data":{"actions":["' + b"x" * (17 << 20) + b'"]}}\n',
    b'{"type":"actions","data":[[{"type":"halt","unit_id":9}]]}\n',
]

sys.stdin.buffer.readline()
sys.stdout.buffer.write(b"\x00\x01 not even text\n")
sys.stdout.flush()
for reply in REPLIES:
    if not sys.stdin.buffer.readline():
        break
    sys.stdout.buffer.write(reply)
    sys.stdout.flush()
