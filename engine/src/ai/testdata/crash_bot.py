# Test bot: dies on its first tick, or before its init answer when
# QUILLROW_TEST_CRASH=before_init (QUILLROW_TEST_CRASH_AFTER_S seconds after its start).
import os
import sys
import time

if os.environ.get("QUILLROW_TEST_CRASH") == "before_init":
    time.sleep(float(os.environ.get("QUILLROW_TEST_CRASH_AFTER_S", "0")))
    os._exit(3)
sys.stdin.readline()
sys.stdout.write("ready\n")
sys.stdout.flush()
sys.stdin.readline()
os._exit(4)
