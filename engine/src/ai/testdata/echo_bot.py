# Test bot: appends every line it receives, byte for byte, to $QUILLROW_TEST_ECHO_OUT and
# answers tick number n with a halt of unit n.
import os
import sys

out_path = os.environ["QUILLROW_TEST_ECHO_OUT"]
ticks = 0
while True:
    line = sys.stdin.buffer.readline()
    if not line:
        break
    with open(out_path, "ab") as f:
        f.write(line)
    if line.startswith(b'{"data":') and b'"type":"init"' in line:
        sys.stdout.write("ready\n")
    else:
        ticks += 1
        sys.stdout.write('{"type":"actions","data":{"actions":[{"type":"halt","unit_id":%d}]}}\n' % ticks)
    sys.stdout.flush()
