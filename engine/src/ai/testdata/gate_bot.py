# Test bot: a busy bot, not a hostile one. On its init line it writes its pid to
# $QUILLROW_TEST_GATE_DIR/bot_<player_id>.pid and says ready only once the file
# $QUILLROW_TEST_GATE_DIR/go exists (a slow start the test controls). It answers its first tick
# and then stops reading, for ever. With QUILLROW_TEST_HELPER=1 it first starts two helpers that
# leave its process group, each writing its pid beside its own: one with setsid as its child
# (helper_setsid_<id>.pid), one through a double fork whose middle process exits at once, so
# that the helper's parent is gone (helper_orphan_<id>.pid).
import json
import os
import subprocess
import sys
import time

gate = os.environ["QUILLROW_TEST_GATE_DIR"]
init = json.loads(sys.stdin.readline())
me = init["data"]["player_id"]


def note(name, pid):
    tmp = os.path.join(gate, name + ".tmp")
    with open(tmp, "w") as f:
        f.write(str(pid))
    os.rename(tmp, os.path.join(gate, name))


if os.environ.get("QUILLROW_TEST_HELPER") == "1":
    helper = subprocess.Popen(["sleep", "600"], start_new_session=True)
    note("helper_setsid_%d.pid" % me, helper.pid)
    if os.fork() == 0:
        os.setsid()
        if os.fork() == 0:
            note("helper_orphan_%d.pid" % me, os.getpid())
            os.execvp("sleep", ["sleep", "600"])
        os._exit(0)
    os.wait()
    # The helper may not have run yet: go on only once it is there to be found.
    orphan = os.path.join(gate, "helper_orphan_%d.pid" % me)
    while not os.path.exists(orphan):
        time.sleep(0.01)

note("bot_%d.pid" % me, os.getpid())
while not os.path.exists(os.path.join(gate, "go")):
    time.sleep(0.02)
sys.stdout.write("ready\n")
sys.stdout.flush()
sys.stdin.readline()
sys.stdout.write('{"type":"actions","data":{"actions":[]}}\n')
sys.stdout.flush()
note("answered_%d" % me, os.getpid())
while True:
    time.sleep(60)
