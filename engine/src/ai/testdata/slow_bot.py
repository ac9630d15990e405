# Test bot: answers a tick only when it receives SIGUSR1 (one signal per answer), and hangs
# forever when it has none. With QUILLROW_TEST_SILENT=1 it never answers its init line; with
# QUILLROW_TEST_INIT_AFTER_S=S it answers it S seconds after reading it. Its answer halts the unit
# numbered as the answer, or with QUILLROW_TEST_ANSWER_TICK=1 as the tick of the observation it
# answers.
import json
import os
import signal
import sys
import time

signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGUSR1})
sys.stdin.readline()
if os.environ.get("QUILLROW_TEST_SILENT") == "1":
    while True:
        signal.pause()
time.sleep(float(os.environ.get("QUILLROW_TEST_INIT_AFTER_S", "0")))
sys.stdout.write("ready\n")
sys.stdout.flush()
answers = 0
while line := sys.stdin.readline():
    signal.sigwait({signal.SIGUSR1})
    answers += 1
    unit = json.loads(line)["data"]["tick"] if os.environ.get("QUILLROW_TEST_ANSWER_TICK") == "1" else answers
    sys.stdout.write('{"type":"actions","data":{"actions":[{"type":"halt","unit_id":%d}]}}\n' % unit)
    sys.stdout.flush()
