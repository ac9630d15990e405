# Test bot that answers every tick with as much as it may send: $QUILLROW_TEST_FLOOD_ORDERS
# orders for units 1, 2, 3 and on ("halt", or "move" to a far-off point whose text is long when
# $QUILLROW_TEST_FLOOD_KIND is "move"), then, when $QUILLROW_TEST_FLOOD_IDS is above 0, one
# halt_group listing that many units from 1 on. The answer is built once and sent every time.
import os
import sys

orders = int(os.environ.get("QUILLROW_TEST_FLOOD_ORDERS", "0"))
ids = int(os.environ.get("QUILLROW_TEST_FLOOD_IDS", "0"))
kind = os.environ.get("QUILLROW_TEST_FLOOD_KIND", "halt")

if kind == "move":
    actions = ['{"type":"move","unit_id":%d,"x":-1.2345678e-30,"y":-2.3456789e-30}' % (4000000000 + i)
               for i in range(1, orders + 1)]
else:
    actions = ['{"type":"halt","unit_id":%d}' % i for i in range(1, orders + 1)]
if ids > 0:
    actions.append('{"type":"halt_group","unit_ids":[%s]}' % ",".join(str(i) for i in range(1, ids + 1)))
answer = ('{"type":"actions","data":{"actions":[' + ",".join(actions) + ']}}\n').encode()

out = sys.stdout.buffer
while True:
    line = sys.stdin.buffer.readline()
    if not line:
        break
    if line.startswith(b'{"data":') and b'"type":"init"' in line:
        out.write(b"ready\n")
    else:
        out.write(answer)
    out.flush()
