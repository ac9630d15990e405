# Test bot: after its init answer, reports its arguments and PYTHONPATH in one message.
import json
import os
import sys

sys.stdin.readline()
sys.stdout.write("ready\n")
report = {"argv": sys.argv, "pythonpath": os.environ.get("PYTHONPATH")}
sys.stdout.write(json.dumps({"type": "env", "data": report}) + "\n")
sys.stdout.flush()
sys.stdin.readline()
