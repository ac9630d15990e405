# Test bot that leaves a known backlog on its standard error while the game reads nothing, so a
# test sees exactly how much of it one read of the game takes. Once its init answer has been read,
# it makes its standard error pipe QUILLROW_TEST_PIPE_BYTES large (or as large as it may) and
# writes there, without waiting:
#   QUILLROW_TEST_HEAD_BYTES bytes: "x" up to a line "IN" that ends on the last of them,
#   then the line "OUT".
# When the pipe cannot hold the head it writes nothing and reads its input. QUILLROW_TEST_THEN
# says what then:
#   exit  leaves a helper holding its pipes (its output never ends), which writes "OUT" (on a
#         pipe that the head fills, it waits there until the game reads), and exits
#   stay  writes "OUT" itself and reads its input, never answering
# Before exiting or staying it writes the size its pipe got to $QUILLROW_TEST_STATUS_FILE. The
# helper stays in the bot's process group, writes its pid to $QUILLROW_TEST_HELPER_PID_FILE and
# becomes a "sleep".
import fcntl
import os
import sys
import termios
import time

pipe_bytes = int(os.environ["QUILLROW_TEST_PIPE_BYTES"])
head_bytes = int(os.environ["QUILLROW_TEST_HEAD_BYTES"])
then = os.environ["QUILLROW_TEST_THEN"]
status_file = os.environ["QUILLROW_TEST_STATUS_FILE"]
pid_file = os.environ.get("QUILLROW_TEST_HELPER_PID_FILE", "")
IN = b"\nIN\n"
OUT = b"OUT\n"


def queued(fd):
    buf = bytearray(4)
    fcntl.ioctl(fd, termios.FIONREAD, buf)
    return int.from_bytes(buf, sys.byteorder)


def write_all(fd, data):
    view = memoryview(data)
    while view:
        view = view[os.write(fd, view):]


def publish(path, text):
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.rename(path + ".tmp", path)


sys.stdin.buffer.readline()
sys.stdout.buffer.write(b"ready\n")
sys.stdout.buffer.flush()
while queued(1) > 0:  # the game is done reading for now: from here it takes nothing unasked
    time.sleep(0.001)



def grow(size):
    try:
        return fcntl.fcntl(2, fcntl.F_SETPIPE_SZ, size)
    except OSError:  # larger than pipe-max-size without CAP_SYS_RESOURCE
        return 0


got = grow(pipe_bytes) or grow(head_bytes) or fcntl.fcntl(2, fcntl.F_GETPIPE_SZ)
if got < head_bytes:  # the head would wait for the game: nothing written, the test is told
    publish(status_file, str(got))
    while sys.stdin.buffer.readline():
        pass
    sys.exit(0)
write_all(2, b"x" * (head_bytes - len(IN)) + IN)

if then == "exit":
    if os.fork() == 0:
        if os.fork() == 0:
            publish(pid_file, str(os.getpid()))
            write_all(2, OUT)
            os.execvp("sleep", ["sleep", "600"])
        os._exit(0)
    os.wait()
    while not os.path.exists(pid_file):
        time.sleep(0.001)
    while queued(2) < min(head_bytes + len(OUT), got):  # "OUT" in, or the helper waiting to write it
        time.sleep(0.001)
    publish(status_file, str(got))
    os._exit(0)

write_all(2, OUT)
publish(status_file, str(got))
while sys.stdin.buffer.readline():
    pass
