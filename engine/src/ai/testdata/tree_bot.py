# Test bot: its helpers keep starting helpers. On its init line it starts a binary tree of
# processes that grows while the match runs: each node starts its two children
# $QUILLROW_TEST_TREE_STEP_S seconds apart (default 0.05), down to depth $QUILLROW_TEST_TREE_DEPTH
# (default 8); a node at an odd depth exits once it has started them (so its children are
# orphans), and every third level starts a session of its own (setsid). Each node appends its
# pid to $QUILLROW_TEST_GATE_DIR/tree_<player_id>.pids. The bot answers its first tick once the
# tree has $QUILLROW_TEST_TREE_NODES nodes (default 0), and every later tick at once, so that the
# match can end while the tree still grows. With QUILLROW_TEST_TREE_WAIT=1 the tree starts only
# once the file $QUILLROW_TEST_GATE_DIR/grow exists.
#
# With QUILLROW_TEST_ORPHAN_STEPS=N it starts no tree; at each of its first N ticks a helper of
# its own starts one short-lived process and leaves it at once (a double fork), so that the
# process ends as the game's adopted orphan; it goes on answering after.
#
# With QUILLROW_TEST_TREE_SEAT=S only the bot of player S grows a tree; the others answer every
# tick at once. QUILLROW_TEST_TREE_KEEP=1 keeps every node running (no node leaves orphans), and
# QUILLROW_TEST_TREE_SETSID_EVERY=K makes every K-th level a session of its own (default 3). With
# QUILLROW_TEST_TREE_EXIT=1 the tree's bot exits instead of answering its first tick, once the
# tree has its first nodes, writing $QUILLROW_TEST_GATE_DIR/exited_<player_id> just before. Every
# bot writes its pid to $QUILLROW_TEST_GATE_DIR/bot_<player_id>.pid.
import json
import os
import signal
import sys
import time

gate = os.environ["QUILLROW_TEST_GATE_DIR"]
init = json.loads(sys.stdin.readline())
me = init["data"]["player_id"]
depth = int(os.environ.get("QUILLROW_TEST_TREE_DEPTH", "8"))
step_s = float(os.environ.get("QUILLROW_TEST_TREE_STEP_S", "0.05"))
nodes_first = int(os.environ.get("QUILLROW_TEST_TREE_NODES", "0"))
orphan_steps = int(os.environ.get("QUILLROW_TEST_ORPHAN_STEPS", "0"))
pids_path = os.path.join(gate, "tree_%d.pids" % me)
tree_seat = os.environ.get("QUILLROW_TEST_TREE_SEAT")
grows = tree_seat is None or int(tree_seat) == me
keep = os.environ.get("QUILLROW_TEST_TREE_KEEP") == "1"
setsid_every = int(os.environ.get("QUILLROW_TEST_TREE_SETSID_EVERY", "3"))
exits = os.environ.get("QUILLROW_TEST_TREE_EXIT") == "1"
with open(os.path.join(gate, "bot_%d.pid" % me), "w") as f:
    f.write(str(os.getpid()))


def grow(level):
    if level > 0 and level % setsid_every == 0:
        os.setsid()
    fd = os.open(pids_path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
    os.write(fd, b"%d\n" % os.getpid())
    os.close(fd)
    if level < depth:
        for _ in range(2):
            time.sleep(step_s)
            if os.fork() == 0:
                grow(level + 1)
                os._exit(0)
    if level % 2 == 1 and not keep:
        os._exit(0)
    while True:
        time.sleep(60)


def nodes():
    try:
        with open(pids_path) as f:
            return f.read().count("\n")
    except FileNotFoundError:
        return 0


def short_lived_orphan():
    if os.fork() == 0:
        if os.fork() == 0:
            time.sleep(0.01)
            os._exit(0)
        os._exit(0)
    os.wait()


if grows and orphan_steps == 0 and os.fork() == 0:
    signal.signal(signal.SIGCHLD, signal.SIG_IGN)  # nodes never wait for the children that exit
    sys.stdin.close()
    while os.environ.get("QUILLROW_TEST_TREE_WAIT") == "1" and not os.path.exists(os.path.join(gate, "grow")):
        time.sleep(0.01)
    grow(0)
    os._exit(0)

sys.stdout.write("ready\n")
sys.stdout.flush()
steps = 0
for line in sys.stdin:
    if steps < orphan_steps:
        short_lived_orphan()
    while grows and steps == 0 and orphan_steps == 0 and nodes() < nodes_first:
        time.sleep(0.01)
    if grows and exits:
        with open(os.path.join(gate, "exited_%d" % me), "w") as f:
            f.write("exited")
        os._exit(1)
    steps += 1
    sys.stdout.write('{"type":"actions","data":{"actions":[]}}\n')
    sys.stdout.flush()
    with open(os.path.join(gate, "steps_%d.tmp" % me), "w") as f:
        f.write(str(steps))
    os.rename(os.path.join(gate, "steps_%d.tmp" % me), os.path.join(gate, "steps_%d" % me))
