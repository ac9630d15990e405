// Diagnostic lines and reports: written at once when the stream takes them, else queued for a
// writer thread, dropped and counted past the queue's bound.
#include "core/diagnostics.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdarg>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "core/background_threads.h"
#include "core/pipe_write.h"
#include "core/strprintf.h"

namespace quill {
// Named, not anonymous: a unity batch puts other files' helpers beside these.
namespace diag_detail {

// How the stream is written without waiting.
enum class Mode : uint8_t {
    File,         // a regular file: a write never waits on a reader
    NonBlocking,  // a pipe, FIFO or terminal, opened a second time with O_NONBLOCK
    Chunked,      // anything else: at most PIPE_BUF bytes per write, and only when poll says so
};

constexpr size_t WRITE_PIECE_BYTES = 64u << 10;

// 1: takes a write now; 0: not now; -1: never again (no reader, a closed descriptor).
int writable_now(int fd) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 0) != 1) return 0;
    if ((p.revents & (POLLERR | POLLNVAL)) != 0 && (p.revents & POLLOUT) == 0) return -1;
    return (p.revents & POLLOUT) != 0 ? 1 : 0;
}

}  // namespace diag_detail

struct OutputStream::State {
    int fd;
    const char* what;
    const char* stream;
    size_t cap;

    std::mutex mutex;
    std::condition_variable changed;  // text queued or written, the writer ended
    std::string queue;
    size_t head = 0;       // queue[head..] is still to be written
    uint64_t gap = 0;      // bytes dropped since the queue last drained, said once it has
    uint64_t dropped = 0;  // every byte dropped
    bool broken = false;   // the reader has gone for good
    bool writer_started = false;
    bool writer_ended = false;
    bool stopping = false;
    bool ended = false;  // end() has run: no writer any more
    int wake[2] = {-1, -1};

    // What `fd` refers to and how it is written.
    bool known = false;
    dev_t dev = 0;
    ino_t ino = 0;
    diag_detail::Mode mode = diag_detail::Mode::Chunked;
    int own_fd = -1;  // the second, non-blocking description (Mode::NonBlocking)

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {  // the last owner, the stream or its writer, is done with them
        for (const int d : {wake[0], wake[1], own_fd}) {
            if (d >= 0) ::close(d);
        }
    }

    size_t pending() const { return queue.size() - head; }
    int target() const { return mode == diag_detail::Mode::NonBlocking ? own_fd : fd; }
};

namespace diag_detail {

using State = OutputStream::State;

// Follows `fd` to whatever it refers to now (a test may point it elsewhere for a while). Only
// while nothing is queued, so the writer never writes to a description closed under it.
void refresh_target(State& s) {
    struct stat st {};
    if (::fstat(s.fd, &st) != 0) {
        s.known = false;
        s.broken = true;
        return;
    }
    if (s.known && st.st_dev == s.dev && st.st_ino == s.ino) return;
    if (s.own_fd >= 0) ::close(s.own_fd);
    s.own_fd = -1;
    s.known = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.broken = false;
    if (S_ISREG(st.st_mode)) {
        s.mode = Mode::File;
        return;
    }
    // O_NONBLOCK on `fd` itself would change it for every process sharing it (the shell's
    // terminal); a second description of the same pipe or terminal carries it alone.
    const std::string path = "/proc/self/fd/" + std::to_string(s.fd);
    const int own = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat own_st {};
    if (own >= 0 && ::fstat(own, &own_st) == 0 && own_st.st_dev == st.st_dev && own_st.st_ino == st.st_ino) {
        s.own_fd = own;
        s.mode = Mode::NonBlocking;
        return;
    }
    if (own >= 0) ::close(own);
    s.mode = Mode::Chunked;
}

// Writes what the stream takes without waiting: the bytes written, or -1 when the stream fails
// for good (its reader gone).
ssize_t write_what_fits(Mode mode, int fd, const char* data, size_t n) {
    size_t done = 0;
    while (done < n) {
        size_t piece = std::min(n - done, WRITE_PIECE_BYTES);
        if (mode == Mode::Chunked) {
            const int ready = writable_now(fd);
            if (ready < 0) return -1;
            if (ready == 0) break;
            piece = std::min<size_t>(piece, PIPE_BUF);  // fits whole once poll has said so
        }
        ssize_t r;
        do {
            r = write_without_sigpipe(fd, data + done, piece);
        } while (r < 0 && errno == EINTR);
        if (r < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            if (errno == EPIPE || errno == EBADF) return -1;
            done = n;  // a file that is full: this text is lost, the next may fit
            break;
        }
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(done);
}

void drop(State& s, size_t n) {
    s.dropped += n;
    s.gap += n;
}

std::string gap_line(const State& s) {
    return std::to_string(s.gap) + " bytes of " + s.what + " dropped: " + s.stream + " was not being read\n";
}

void compact(State& s) {
    if (s.head == s.queue.size()) {
        s.queue.clear();
        if (s.queue.capacity() > WRITE_PIECE_BYTES) s.queue.shrink_to_fit();  // a drained flood holds nothing
        s.head = 0;
    } else if (s.head >= WRITE_PIECE_BYTES && s.head * 2 >= s.queue.size()) {
        s.queue.erase(0, s.head);
        s.head = 0;
    }
}

// Waits until the stream takes writes or the writer is told to stop.
void wait_writable(State& s, int fd) {
    pollfd p[2] = {{fd, POLLOUT, 0}, {s.wake[0], POLLIN, 0}};
    const int n = s.wake[0] >= 0 ? 2 : 1;
    // Without a wake-up pipe, look again now and then for the stop.
    (void)::poll(p, static_cast<nfds_t>(n), n == 2 ? -1 : 20);
}

void run_writer(const std::shared_ptr<State>& sp) {
    State& s = *sp;
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.changed.wait(lock, [&] { return s.stopping || s.pending() > 0 || s.gap > 0; });
        if (s.stopping) break;
        if (s.pending() == 0) {  // drained after a gap: where the gap is, its size
            if (s.broken) s.gap = 0;
            else {
                s.queue += gap_line(s);
                s.gap = 0;
            }
            continue;
        }
        if (s.broken) {
            s.dropped += s.pending();
            s.queue.clear();
            s.head = 0;
            s.changed.notify_all();
            continue;
        }
        const Mode mode = s.mode;
        const int fd = s.target();
        const std::string piece = s.queue.substr(s.head, WRITE_PIECE_BYTES);
        lock.unlock();
        const ssize_t n = write_what_fits(mode, fd, piece.data(), piece.size());
        if (n == 0) wait_writable(s, fd);
        lock.lock();
        if (n < 0) {
            s.broken = true;
        } else {
            // end() may have dropped the queue while this piece was being written.
            s.head = std::min(s.head + static_cast<size_t>(n), s.queue.size());
            compact(s);
        }
        s.changed.notify_all();
    }
    s.writer_ended = true;
    s.changed.notify_all();
}

void start_writer(const std::shared_ptr<State>& sp) {
    State& s = *sp;
    if (s.writer_started || s.ended) return;
    s.writer_started = true;
    if (::pipe(s.wake) == 0) {
        for (const int fd : s.wake) {
            (void)::fcntl(fd, F_SETFL, O_NONBLOCK);
            (void)::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    } else {
        s.wake[0] = s.wake[1] = -1;
    }
    try {
        std::thread([sp] {
            name_this_thread("output-writer");
            run_writer(sp);
        }).detach();  // end() waits for it within its bound; past that it is left to the exit
    } catch (...) {
        s.writer_ended = true;  // no writer: what does not fit at once is dropped
    }
}

bool settled(const State& s) { return (s.pending() == 0 && s.gap == 0) || s.writer_ended; }

}  // namespace diag_detail

OutputStream::OutputStream(int fd, const char* what, const char* stream, size_t queue_bytes)
    : state_(std::make_shared<State>()) {
    state_->fd = fd;
    state_->what = what;
    state_->stream = stream;
    state_->cap = queue_bytes;
}

OutputStream::~OutputStream() { end(OUTPUT_FLUSH_BOUND); }

void OutputStream::put(std::string_view text) {
    if (text.empty()) return;
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    if (s.pending() == 0) diag_detail::refresh_target(s);
    if (s.broken) {
        s.dropped += text.size();
        return;
    }
    if (s.gap > 0) {  // a gap lasts until the queue has drained
        diag_detail::drop(s, text.size());
        return;
    }
    if (s.pending() == 0) {
        const ssize_t n = diag_detail::write_what_fits(s.mode, s.target(), text.data(), text.size());
        if (n < 0) {
            s.broken = true;
            s.dropped += text.size();
            return;
        }
        text.remove_prefix(static_cast<size_t>(n));
        if (text.empty()) return;
    }
    if (s.ended || s.writer_ended || s.pending() + text.size() > s.cap) {
        diag_detail::drop(s, text.size());
        if (s.ended || s.writer_ended) s.gap = 0;  // nobody left to say it
    } else {
        s.queue.append(text);
    }
    diag_detail::start_writer(state_);
    s.changed.notify_all();
}

bool OutputStream::flush(std::chrono::milliseconds bound) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    return s.changed.wait_for(lock, bound, [&] { return diag_detail::settled(s); }) && s.pending() == 0 && s.gap == 0;
}

void OutputStream::end(std::chrono::milliseconds bound) {
    (void)flush(bound);
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    if (s.ended) return;
    s.ended = true;
    s.stopping = true;
    s.changed.notify_all();
    if (s.wake[1] >= 0) (void)!::write(s.wake[1], "x", 1);
    // The writer is at its wait or its poll, both woken; a moment covers the lock it takes.
    if (s.writer_started) s.changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return s.writer_ended; });
    s.dropped += s.pending();
    s.queue.clear();
    s.head = 0;
    s.gap = 0;
}

uint64_t OutputStream::dropped_bytes() const {
    std::lock_guard lock(state_->mutex);
    return state_->dropped;
}

OutputStream& standard_error_stream() {
    static OutputStream* stream = new OutputStream(STDERR_FILENO, "diagnostics", "standard error");
    return *stream;
}

OutputStream& standard_output_stream() {
    static OutputStream* stream = new OutputStream(STDOUT_FILENO, "reports", "standard output");
    return *stream;
}

void diag_text(std::string_view text) { standard_error_stream().put(text); }

void diag_line(std::string_view line) {
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line);
    text.push_back('\n');
    standard_error_stream().put(text);
}

void diag_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = vstrprintf(format, args);
    va_end(args);
    standard_error_stream().put(text);
}

void report_out(std::string_view text) { standard_output_stream().put(text); }

void end_output_streams(std::chrono::milliseconds bound) {
    // Both writers run meanwhile: the bound is for the two together.
    const auto until = std::chrono::steady_clock::now() + bound;
    const auto left = [&] {
        return std::max(std::chrono::milliseconds{0}, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          until - std::chrono::steady_clock::now()));
    };
    standard_output_stream().end(left());
    standard_error_stream().end(left());
}

void abort_with(std::string_view text) {
    diag_text(text);
    end_output_streams();
    std::abort();
}

}  // namespace quill
