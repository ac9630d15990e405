// A write to a pipe whose reader may have gone.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace quill {

// write(2) that reports a closed pipe as EPIPE without raising SIGPIPE in this process: the
// signal is blocked on this thread for the call and a SIGPIPE it raised is taken back. EINTR is
// the caller's to retry.
ssize_t write_without_sigpipe(int fd, const char* bytes, size_t n);

}  // namespace quill
