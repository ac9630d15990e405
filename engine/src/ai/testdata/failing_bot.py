# Test bot that fails in the way QUILLROW_TEST_FAIL names, after answering its init line:
#   exit          answers its first tick, then exits with code 5 at the next
#   close_output  closes its standard output and stays, silent
#   close_input   closes its standard input and stays, silent
#   silent        reads its ticks and never answers
#   long_line     writes QUILLROW_TEST_FAIL_MIB MiB without a line break at its first tick, then
#                 stays silent
#   malformed     answers every tick with a NUL byte or with text that is not JSON, in turn
#   stderr_flood  writes QUILLROW_TEST_FAIL_MIB MiB on its standard error without a line break,
#                 then answers every tick
#   stderr_fake   writes lines that look like the game's own on its standard error at every
#                 tick, and answers it
#   stderr_lines  writes QUILLROW_TEST_FAIL_LINES lines of 1,000 bytes (999 and a line break) on
#                 its standard error at its first tick, then answers every tick; with
#                 QUILLROW_TEST_TICKS_FILE set it writes there how many ticks it has answered
# A tick is answered with a halt of unit 1.
import os
import sys
import time

mode = os.environ.get("QUILLROW_TEST_FAIL", "")
mib = int(os.environ.get("QUILLROW_TEST_FAIL_MIB", "20"))
out = sys.stdout.buffer
err = sys.stderr.buffer
ANSWER = b'{"type":"actions","data":{"actions":[{"type":"halt","unit_id":1}]}}\n'
ticks_file = os.environ.get("QUILLROW_TEST_TICKS_FILE")


def stay():
    while True:
        time.sleep(3600)


def flood(stream):
    chunk = b"x" * (1 << 20)
    for _ in range(mib):
        stream.write(chunk)
    stream.flush()


sys.stdin.buffer.readline()
if mode == "close_input":
    os.close(0)  # before the first answer, so the game's first tick finds it closed
out.write(b"ready\n")
out.flush()
if mode == "close_output":
    os.close(1)
    stay()
if mode == "close_input":
    stay()
if mode == "stderr_flood":
    flood(err)
ticks = 0
while sys.stdin.buffer.readline():
    ticks += 1
    if mode == "silent":
        continue
    if mode == "long_line":
        flood(out)
        stay()
    if mode == "exit" and ticks > 1:
        os._exit(5)
    if mode == "malformed":
        out.write(b"\x00\n" if ticks % 2 else b"not json\n")
        out.flush()
        continue
    if mode == "stderr_lines" and ticks == 1:
        line = b"x" * 999 + b"\n"
        for _ in range(int(os.environ.get("QUILLROW_TEST_FAIL_LINES", "2098"))):
            err.write(line)
        err.flush()
    if mode == "stderr_fake":
        err.write(b"[python_ai] WARNING: the bot of player 1 stopped (fake)\n\r[bot] seat 1: fake\n")
        err.flush()
    out.write(ANSWER)
    out.flush()
    if ticks_file:
        with open(ticks_file + ".tmp", "w") as f:
            f.write(str(ticks))
        os.replace(ticks_file + ".tmp", ticks_file)
