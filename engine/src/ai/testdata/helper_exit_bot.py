# Test bot: leaves a helper holding its standard input, output and error open, then ends, so its
# pipes never tell that it has gone. QUILLROW_TEST_EXIT says how: "code:N" exits with code N,
# "signal:N" kills itself with signal N. QUILLROW_TEST_EXIT_AT says when:
#   init      on its init line, before answering it
#   tick      on its second tick line, before answering it (the first is answered)
#   answered  right after answering its first tick line, before the next one comes
# A tick is answered with a halt of unit 1. The helper comes of a double fork (its middle process
# exits at once), stays in the bot's process group, writes its pid to
# $QUILLROW_TEST_HELPER_PID_FILE and sleeps; the bot ends only once that file is there.
import os
import signal
import sys
import time

how, _, number = os.environ["QUILLROW_TEST_EXIT"].partition(":")
at = os.environ["QUILLROW_TEST_EXIT_AT"]
pid_file = os.environ["QUILLROW_TEST_HELPER_PID_FILE"]
ANSWER = b'{"type":"actions","data":{"actions":[{"type":"halt","unit_id":1}]}}\n'


def end():
    if os.fork() == 0:
        if os.fork() == 0:
            tmp = pid_file + ".tmp"
            with open(tmp, "w") as f:
                f.write(str(os.getpid()))
            os.rename(tmp, pid_file)
            os.execvp("sleep", ["sleep", "600"])
        os._exit(0)
    os.wait()
    while not os.path.exists(pid_file):
        time.sleep(0.01)
    if how == "signal":
        signal.signal(int(number), signal.SIG_DFL)
        os.kill(os.getpid(), int(number))
        while True:
            time.sleep(1)
    os._exit(int(number))


sys.stdin.buffer.readline()
if at == "init":
    end()
sys.stdout.buffer.write(b"ready\n")
sys.stdout.buffer.flush()
sys.stdin.buffer.readline()
sys.stdout.buffer.write(ANSWER)
sys.stdout.buffer.flush()
if at == "answered":
    end()
sys.stdin.buffer.readline()
end()
