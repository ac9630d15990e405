# Test bot: dies on its first tick, or before its init answer when
# QUILLROW_TEST_CRASH=before_init.
import os
import sys

if os.environ.get("QUILLROW_TEST_CRASH") == "before_init":
    os._exit(3)
sys.stdin.readline()
sys.stdout.write("ready\n")
sys.stdout.flush()
sys.stdin.readline()
os._exit(4)
