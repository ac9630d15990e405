// A write to a pipe whose reader may have gone, without the signal that would end the program.
#include "core/pipe_write.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace quill {

ssize_t write_without_sigpipe(int fd, const char* bytes, size_t n) {
    sigset_t pipe_set;
    sigset_t old_mask;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask);
    sigset_t pending;
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;

    const ssize_t r = write(fd, bytes, n);
    const int err = errno;
    if (r < 0 && err == EPIPE && !was_pending) {
#if defined(__APPLE__)
        int sig = 0;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) == 1) sigwait(&pipe_set, &sig);
#else
        const timespec zero{0, 0};
        while (sigtimedwait(&pipe_set, nullptr, &zero) == -1 && errno == EINTR) {
        }
#endif
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    errno = err;
    return r;
}

}  // namespace quill
