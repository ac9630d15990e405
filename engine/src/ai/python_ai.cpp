// A bot script as a child process: start-up, the init exchange, tick lines, its failures and the
// kill on drop.
#include "ai/python_ai.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <system_error>
#include <thread>

#include "core/bytes.h"
#include "core/child_processes.h"
#include "core/diagnostics.h"
#include "core/pipe_write.h"
#include "io/executable_dir.h"

// The calling process's environment; bot_environment copies it entry by entry into each bot's
// environment list.
extern char** environ;

namespace quill {
namespace {

using Clock = std::chrono::steady_clock;

// Size of each read from the bot's pipes. drain_stderr keeps one such chunk on the stack, and
// read_line grows buffer_ by this much before every read.
constexpr size_t READ_CHUNK = 64 * 1024;
// Unasked output dropped per call before a tick line goes out: enough for any backlog a pipe can
// hold many times over, and a bound on the time a bot that never stops writing can take.
constexpr size_t UNASKED_BYTES_PER_DROP = BOT_MAX_LINE_BYTES;
// How long a bot whose output ended may take to exit, so the warning can give its exit code.
constexpr std::chrono::milliseconds EXIT_STATUS_WAIT{1000};

// Turns an errno value into the system's message text for the Error strings below.
std::string os_error_text(int err) { return std::system_category().message(err); }

// Closes only an open descriptor and then always stores -1, so a second call does nothing and
// later `fd >= 0` checks tell open from closed. release() and close_all depend on this.
void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// A descriptor that becomes readable once the process has ended, never reaping it (a pidfd); -1
// where the system has none. The pid is an unreaped child of ours, so it names the bot.
int open_exit_watch(pid_t pid) {
#if defined(__linux__) && defined(SYS_pidfd_open)
    // Only a positive pid gets a watch. On other systems, or when the call fails, -1 makes
    // wait_ready fall back to calling has_exited at least every BOT_EXIT_LOOK.
    if (pid > 0) {
        const long fd = syscall(SYS_pidfd_open, pid, 0);  // close-on-exec by itself
        if (fd >= 0) return static_cast<int>(fd);
    }
#else
    (void)pid;
#endif
    return -1;
}

// Adds O_NONBLOCK and keeps the other status flags. It returns false if either fcntl fails, with
// errno left by that call. read_line, write_all and drain_stderr treat EAGAIN as "wait in poll" or
// "nothing more", so they need this.
bool set_nonblocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// The script must be a readable file; python would otherwise start, complain and exit. Opened
// without waiting: a FIFO in its place would hold the open until a writer came.
Status check_script(const std::string& script) {
    const int fd = open(script.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Error{"cannot read script '" + script + "': " + os_error_text(errno)};
    struct stat st {};
    // fstat runs on the descriptor just opened, so the check is on the same file that open
    // accepted. A directory gets the EISDIR text. A FIFO, a device, or a failed fstat gets "not a
    // regular file".
    const bool known = fstat(fd, &st) == 0;
    close(fd);
    if (known && S_ISDIR(st.st_mode)) return Error{"cannot read script '" + script + "': " + os_error_text(EISDIR)};
    if (!known || !S_ISREG(st.st_mode)) return Error{"cannot read script '" + script + "': not a regular file"};
    return {};
}

// posix_spawn objects, destroyed on every path out.
struct SpawnSetup {
    // Each ready flag is set only after its init succeeds, so the destructor destroys exactly what
    // was initialised, whichever return start_child takes.
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attr{};
    bool actions_ready = false;
    bool attr_ready = false;
    ~SpawnSetup() {
        if (actions_ready) posix_spawn_file_actions_destroy(&actions);
        if (attr_ready) posix_spawnattr_destroy(&attr);
    }
};

// Starts interpreter + script with the pipes as standard input, output and error, in a process
// group of its own. Returns 0 or an errno value.
int start_child(const BotLaunch& launch, int child_in, int child_out, int child_err, pid_t& pid) {
    SpawnSetup s;
    if (int rc = posix_spawn_file_actions_init(&s.actions); rc != 0) return rc;
    s.actions_ready = true;
    if (int rc = posix_spawnattr_init(&s.attr); rc != 0) return rc;
    s.attr_ready = true;

    // The pipe ends become descriptors 0, 1 and 2 in the child. The originals are close-on-exec
    // (make_cloexec_pipe) and vanish at exec, while the duplicated copies stay open.
    if (int rc = posix_spawn_file_actions_adddup2(&s.actions, child_in, STDIN_FILENO); rc != 0) return rc;
    if (int rc = posix_spawn_file_actions_adddup2(&s.actions, child_out, STDOUT_FILENO); rc != 0) return rc;
    if (int rc = posix_spawn_file_actions_adddup2(&s.actions, child_err, STDERR_FILENO); rc != 0) return rc;
    // The child starts with no blocked signals and with SIGPIPE at its default action, even if
    // this process blocks or ignores it. SETPGROUP with group 0 puts the child in a new group
    // whose id is its own pid.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP;
#if defined(__APPLE__)
    flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;  // keeps other bots' pipe ends out of this child
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Closes every descriptor above standard error in the child, so it inherits no other open
    // files. Elsewhere, only the close-on-exec flags keep them out.
    if (int rc = posix_spawn_file_actions_addclosefrom_np(&s.actions, STDERR_FILENO + 1); rc != 0) return rc;
#endif
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&s.attr, &none);
    posix_spawnattr_setsigdefault(&s.attr, &defaults);
    posix_spawnattr_setpgroup(&s.attr, 0);
    if (int rc = posix_spawnattr_setflags(&s.attr, flags); rc != 0) return rc;

    // argv is the interpreter followed by the script path. The strings belong to launch, which
    // outlives the spawn call; the const_cast only fits posix_spawn's signature.
    std::vector<char*> argv{const_cast<char*>(launch.interpreter.c_str()), const_cast<char*>(launch.script.c_str()),
                            nullptr};
    // The child's environment is exactly launch.env, not this process's environ.
    std::vector<char*> envp;
    envp.reserve(launch.env.size() + 1);
    for (const std::string& e : launch.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // posix_spawnp searches PATH when the name has no slash, as for "python3". It returns 0 and
    // sets pid, or returns an error number.
    return posix_spawnp(&pid, launch.interpreter.c_str(), &s.actions, &s.attr, argv.data(), envp.data());
}

}  // namespace

// Builds a BotLaunch from the environment. QUILLROW_PYTHON picks the interpreter only when it is
// valid UTF-8; otherwise "python3" is used. When an SDK folder is found, it is put first on the
// bot's PYTHONPATH. Every other BotLaunch field keeps its default.
Result<PythonAiProxy> PythonAiProxy::spawn(const std::string& script_path, PlayerId seat, int cancel_fd) {
    BotLaunch launch;
    launch.cancel_fd = cancel_fd;
    const char* python = std::getenv("QUILLROW_PYTHON");
    launch.interpreter = python != nullptr && is_valid_utf8(python) ? python : "python3";
    launch.script = script_path;

    std::optional<std::string> pythonpath;
    if (const auto sdk = find_sdk_folder(std::getenv("QUILLROW_SDK_PATH"), executable_dir())) {
        pythonpath = child_pythonpath(*sdk, std::getenv("PYTHONPATH"));
        diag_printf("[python_ai] SDK path: %s\n", printable_text(sdk->native()).c_str());
    }
    launch.env = bot_environment(pythonpath);
    return spawn_launch(launch, seat);
}

// Order of steps: check the script, make three pipes, spawn, close the child's ends, set
// non-blocking, write the init line, and wait for any first line. Only then is the proxy handed
// out.
Result<PythonAiProxy> PythonAiProxy::spawn_launch(const BotLaunch& launch, PlayerId seat) {
    if (Status s = check_script(launch.script); !s) return std::move(s).error();

    int to_child[2] = {-1, -1};
    int from_child[2] = {-1, -1};
    int from_err[2] = {-1, -1};
    // Closes all six ends. This is harmless for ends already -1, so it serves both the pipe
    // failure and the spawn failure.
    const auto close_all = [&] {
        for (int* fds : {to_child, from_child, from_err}) {
            close_fd(fds[0]);
            close_fd(fds[1]);
        }
    };
    if (!make_cloexec_pipe(to_child) || !make_cloexec_pipe(from_child) || !make_cloexec_pipe(from_err)) {
        // errno is taken before close_all, whose close calls may overwrite it.
        const int err = errno;
        close_all();
        return Error{"cannot create a pipe: " + os_error_text(err)};
    }
    pid_t pid = -1;
    // A non-zero rc from the spawn is reported as an errno value.
    const int rc =
        start_child_group(pid, [&](pid_t& p) { return start_child(launch, to_child[0], from_child[1], from_err[1], p); });
    // The parent must drop the child's ends. While it holds the write end of from_child, reads
    // would never see end of file after the bot exits. While it holds to_child[0], writes would
    // never get EPIPE.
    close_fd(to_child[0]);
    close_fd(from_child[1]);
    close_fd(from_err[1]);
    if (rc != 0) {
        close_all();
        return Error{"cannot start '" + launch.interpreter + "': " + os_error_text(rc)};
    }
    // From here the proxy owns the child: every early return kills and reaps it.
    PythonAiProxy proxy(pid, to_child[1], from_child[0], from_err[0], seat);
    proxy.write_timeout_ = launch.write_timeout;
    proxy.stderr_per_wake_ = launch.stderr_bytes_per_wake;
    proxy.stderr_at_end_ = launch.stderr_bytes_at_end;
    proxy.cancel_fd_ = launch.cancel_fd;
    // Without the pidfd, wait_ready polls has_exited instead of waking on exit_fd_.
    if (!launch.watch_exit_by_pidfd) close_fd(proxy.exit_fd_);
    // An early return here destroys proxy, whose release() ends the child's group and closes every
    // pipe.
    if (!set_nonblocking(proxy.to_child_) || !set_nonblocking(proxy.from_child_) || !set_nonblocking(proxy.from_err_))
        return Error{"cannot set up the bot's pipes: " + os_error_text(errno)};

    // One deadline covers both writing the init line and reading the answer, so init_timeout
    // bounds the whole exchange.
    const Clock::time_point deadline = Clock::now() + launch.init_timeout;
    // drop_output is false: before the init answer, any bot output is the answer itself and must
    // not be thrown away.
    switch (proxy.write_all(bot_init_line(seat) + "\n", deadline, false)) {
        case Io::Ok: break;
        case Io::TimedOut: return Error{"the bot did not read its init line in time"};
        case Io::Exited:
            return Error{"the bot ended before reading its init line (" + proxy.ended_how("it ended") + ")"};
        default: return Error{"cannot send the init line: the bot closed its input"};
    }
    std::string first_line;
    switch (proxy.read_line(first_line, deadline)) {
        case Io::Ok:
        // The first line is not parsed. A too-long line still proves the bot runs and reads its
        // input.
        case Io::TooLong: return proxy;  // whatever it says, it is alive
        case Io::TimedOut:
            return Error{"the bot did not answer its init line within " +
                         std::to_string(launch.init_timeout.count() / 1000) + " s"};
        case Io::Closed:
            return Error{"the bot ended before answering its init line (" +
                         proxy.ended_how("it closed its output") + ")"};
        case Io::Exited:
            return Error{"the bot ended before answering its init line (" + proxy.ended_how("it ended") + ")"};
        default: return Error{"cannot read the bot's output"};
    }
}

// exit_fd_ is opened from the pid here. err_relay_ is tied to the seat so relayed stderr can be
// attributed.
PythonAiProxy::PythonAiProxy(pid_t pid, int to_child, int from_child, int from_err, PlayerId seat)
    : pid_(pid), exit_fd_(open_exit_watch(pid)), to_child_(to_child), from_child_(from_child), from_err_(from_err),
      seat_(seat), err_relay_(seat) {}

// Takes every field and leaves the source with pid and descriptors at -1 and its counts zeroed.
// The source's destructor then finds nothing owned and neither kills, drains nor reports.
PythonAiProxy::PythonAiProxy(PythonAiProxy&& o) noexcept
    : pid_(o.pid_), exit_fd_(o.exit_fd_), to_child_(o.to_child_), from_child_(o.from_child_), from_err_(o.from_err_),
      cancel_fd_(o.cancel_fd_), seat_(o.seat_), write_timeout_(o.write_timeout_), stderr_per_wake_(o.stderr_per_wake_),
      stderr_at_end_(o.stderr_at_end_), buffer_(std::move(o.buffer_)),
      skip_line_(o.skip_line_), warned_unasked_(o.warned_unasked_), err_relay_(std::move(o.err_relay_)),
      malformed_(o.malformed_), reply_cuts_(o.reply_cuts_), stopped_(o.stopped_),
      stop_reason_(std::move(o.stop_reason_)) {
    o.pid_ = -1;
    o.exit_fd_ = -1;
    o.to_child_ = -1;
    o.from_child_ = -1;
    o.from_err_ = -1;
    o.cancel_fd_ = -1;
    o.malformed_ = 0;
    o.reply_cuts_ = {};
}

// release() first ends this proxy's own bot and prints its reports, and only then takes over o's.
PythonAiProxy& PythonAiProxy::operator=(PythonAiProxy&& o) noexcept {
    if (this != &o) {
        release();
        pid_ = o.pid_;
        exit_fd_ = o.exit_fd_;
        to_child_ = o.to_child_;
        from_child_ = o.from_child_;
        from_err_ = o.from_err_;
        cancel_fd_ = o.cancel_fd_;
        seat_ = o.seat_;
        write_timeout_ = o.write_timeout_;
        stderr_per_wake_ = o.stderr_per_wake_;
        stderr_at_end_ = o.stderr_at_end_;
        buffer_ = std::move(o.buffer_);
        skip_line_ = o.skip_line_;
        warned_unasked_ = o.warned_unasked_;
        err_relay_ = std::move(o.err_relay_);
        malformed_ = o.malformed_;
        reply_cuts_ = o.reply_cuts_;
        stopped_ = o.stopped_;
        stop_reason_ = std::move(o.stop_reason_);
        o.pid_ = -1;
        o.exit_fd_ = -1;
        o.to_child_ = -1;
        o.from_child_ = -1;
        o.from_err_ = -1;
        o.cancel_fd_ = -1;
        o.malformed_ = 0;
        o.reply_cuts_ = {};
    }
    return *this;
}

PythonAiProxy::~PythonAiProxy() { release(); }

void PythonAiProxy::release() {
    // Decided before anything is closed. A moved-from proxy owns neither, so it stops after the
    // harmless closes below.
    const bool owned = pid_ > 0 || from_err_ >= 0;
    // Closing the input first gives the bot end of file on stdin.
    close_fd(to_child_);
    close_fd(from_child_);
    // SIGKILL cannot be caught, so the wait for it ends even for a hung bot.
    if (pid_ > 0) end_child_group(pid_);
    pid_ = -1;
    close_fd(exit_fd_);
    if (!owned) return;
    // Its last words (a traceback) are still in the pipe; the pipe never waits for a writer.
    drain_stderr(stderr_at_end_);
    close_fd(from_err_);
    err_relay_.finish();
    // The summary prints once; zeroing the count keeps a second release from repeating it.
    if (malformed_ > 0) {
        diag_printf("[python_ai] the bot of player %u gave %llu malformed answer%s\n",
                    static_cast<unsigned>(seat_), static_cast<unsigned long long>(malformed_),
                    malformed_ == 1 ? "" : "s");
        malformed_ = 0;
    }
    report_reply_cuts(reply_cuts_, seat_);
    reply_cuts_ = {};
}

// Reads whole chunks until at least max_bytes are taken, so it can go past the bound by up to
// READ_CHUNK - 1. For example, max_bytes 1 may still take 64 KiB. EAGAIN means nothing more for
// now; end of file or an error closes the descriptor.
void PythonAiProxy::drain_stderr(size_t max_bytes) {
    char chunk[READ_CHUNK];
    for (size_t taken = 0; from_err_ >= 0 && taken < max_bytes;) {
        const ssize_t r = read(from_err_, chunk, sizeof chunk);
        if (r > 0) {
            err_relay_.feed(std::string_view(chunk, static_cast<size_t>(r)));
            taken += static_cast<size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        close_fd(from_err_);  // ended (or broken): poll must not wake for it again
    }
}

// Checks every 10 ms for up to EXIT_STATUS_WAIT (1 s) whether the bot has exited. It returns how
// it ended, or `otherwise` if it is still running or left no status.
std::string PythonAiProxy::ended_how(std::string_view otherwise) {
    const Clock::time_point until = Clock::now() + EXIT_STATUS_WAIT;
    std::string how;
    while (!has_exited(&how) && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return how.empty() ? std::string(otherwise) : how;
}

// Runs at most once, guarded by stopped_. stderr is drained both before and after the wait for
// exit, so a traceback written while the bot dies is relayed before the warning.
void PythonAiProxy::stop(std::string_view why_if_running) {
    if (stopped_) return;
    drain_stderr(stderr_at_end_);
    stop_reason_ = ended_how(why_if_running);
    stopped_ = true;
    drain_stderr(stderr_at_end_);
    diag_printf("[python_ai] WARNING: the bot of player %u stopped (%s); its seat gets no more orders\n",
                static_cast<unsigned>(seat_), stop_reason_.c_str());
    release();
}

// Used when the bot's stdout hits end of file; the seat gets an empty batch.
std::vector<PlayerCommand> PythonAiProxy::output_ended() {
    stop("it closed its output");
    return {};
}

// Only the first malformed answer is printed; every one is counted, and release() reports the
// total.
void PythonAiProxy::note_malformed(const char* what) {
    if (malformed_++ == 0) {
        diag_printf("[python_ai] WARNING: an answer of the bot of player %u %s; it gives no orders (such answers "
                    "are counted, and the count said when the bot ends)\n",
                    static_cast<unsigned>(seat_), what);
    }
}

// A proxy with no pid counts as exited. WNOHANG keeps the check from blocking.
bool PythonAiProxy::has_exited(std::string* how) const {
    if (pid_ <= 0) return true;
    siginfo_t info{};
    for (;;) {
        // WNOWAIT: whoever reaps the bot (release(), through the registry) takes its status.
        const int r = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
        if (r == 0) {
            // When no child has changed state, waitid returns 0 with WNOHANG and leaves si_pid as
            // zeroed, so a mismatch means the bot still runs.
            if (info.si_pid != pid_) return false;
            if (how != nullptr) {
                *how = info.si_code == CLD_EXITED ? "it exited with code " + std::to_string(info.si_status)
                                                  : "it was killed by signal " + std::to_string(info.si_status);
            }
            // For CLD_EXITED, si_status is the exit code; for a kill or dump it is the signal
            // number.
            return true;
        }
        // Not ours to wait for any more (reaped on the way out of the program): gone, no status.
        if (errno != EINTR) return true;
    }
}

// Polls the target, the cancel descriptor, optional unasked output, stderr and the exit watch
// together. Results in priority order: cancel, poll failure on the target, target ready, unasked
// output, exit. A drained stderr never ends the wait by itself.
PythonAiProxy::Io PythonAiProxy::wait_ready(int fd, short events, Deadline deadline, int also_readable) {
    for (;;) {
        // Without a descriptor for its end, the bot's state is looked at on every wake and at
        // least every BOT_EXIT_LOOK.
        const bool look = exit_fd_ < 0 && pid_ > 0;
        // With a pidfd, or with no pid, there is no periodic look; with no deadline either, poll
        // waits without limit.
        int timeout_ms = look ? static_cast<int>(BOT_EXIT_LOOK.count()) : -1;
        if (deadline.has_value()) {
            // Rounding up keeps a wait of, say, 0.4 ms from becoming 0 and timing out before the
            // deadline really passes.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0) return Io::TimedOut;
            // Capped at 2^30 ms so the value fits in an int.
            const int until_deadline = static_cast<int>(std::min<int64_t>(left.count(), 1 << 30));
            timeout_ms = look ? std::min(timeout_ms, until_deadline) : until_deadline;
        }
        // A negative descriptor is skipped by poll.
        pollfd fds[5] = {{fd, events, 0},
                         {cancel_fd_, POLLIN, 0},
                         {also_readable, POLLIN, 0},
                         {from_err_, POLLIN, 0},
                         {exit_fd_, POLLIN, 0}};
        const int r = poll(fds, 5, timeout_ms);
        if (r < 0) {
            if (errno == EINTR) continue;
            return Io::Failed;
        }
        if (fds[1].revents != 0) return Io::Cancelled;
        // Draining on every wake keeps a bot that writes much to stderr from blocking on it while
        // we wait.
        if (fds[3].revents != 0) drain_stderr(stderr_per_wake_);
        if (fds[0].revents & POLLNVAL) return Io::Failed;
        // The target is checked before the exit watch, so bytes a dead bot left in the pipe are
        // still read first.
        if (fds[0].revents != 0) return Io::Ok;  // ready, or hung up: the next call tells which
        if (fds[2].revents != 0) return Io::Unasked;
        if (fds[4].revents != 0 || (look && has_exited())) return Io::Exited;
        // Otherwise the deadline check above decides.
    }
}

// A zero-timeout poll: true only when the cancel descriptor is already readable.
bool PythonAiProxy::cancelled() const {
    if (cancel_fd_ < 0) return false;
    pollfd p{cancel_fd_, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && p.revents != 0;
}

// skip_line_ records whether the dropped bytes stopped mid-line. For example, dropping "abc\nde"
// sets it, so read_line later discards "f\n" before looking for the answer.
void PythonAiProxy::drop_bytes(std::string_view bytes) {
    if (bytes.empty()) return;
    skip_line_ = bytes.back() != '\n';
    if (!warned_unasked_) {
        warned_unasked_ = true;
        diag_printf("[python_ai] WARNING: the bot of player %u writes lines it was not asked for; "
                    "they are dropped\n",
                    static_cast<unsigned>(seat_));
    }
}

// Throws away buffer_ and up to UNASKED_BYTES_PER_DROP fresh bytes. It returns true while the
// output stays open (EAGAIN or cap reached), and false on end of file, a read error, or an already
// closed pipe.
bool PythonAiProxy::drop_unasked() {
    if (from_child_ < 0) return false;
    drop_bytes(buffer_);
    buffer_.clear();
    std::string chunk(READ_CHUNK, '\0');
    for (size_t dropped = 0; dropped < UNASKED_BYTES_PER_DROP;) {
        const ssize_t r = read(from_child_, chunk.data(), chunk.size());
        if (r > 0) {
            drop_bytes(std::string_view(chunk.data(), static_cast<size_t>(r)));
            dropped += static_cast<size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        return r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

// Writes every byte through the non-blocking pipe, waiting in poll on EAGAIN until the deadline.
// With drop_output, unasked bot output is thrown away during the wait.
PythonAiProxy::Io PythonAiProxy::write_all(std::string_view bytes, Deadline deadline, bool drop_output) {
    if (to_child_ < 0) return Io::Closed;
    // Once drop_unasked reports the output ended, -1 stops poll from waking for it again.
    bool output_open = drop_output && from_child_ >= 0;
    while (!bytes.empty()) {
        const ssize_t r = write_without_sigpipe(to_child_, bytes.data(), bytes.size());
        if (r > 0) {
            bytes.remove_prefix(static_cast<size_t>(r));
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A bot blocked on its own full output reads nothing: take that output meanwhile.
            const Io w = wait_ready(to_child_, POLLOUT, deadline, output_open ? from_child_ : -1);
            if (w == Io::Unasked) {
                output_open = drop_unasked();
            } else if (w != Io::Ok) {
                return w;
            }
            continue;
        }
        // EPIPE means the bot closed its input. A zero-byte write or any other error counts as
        // Failed.
        return r < 0 && errno == EPIPE ? Io::Closed : Io::Failed;
    }
    return Io::Ok;
}

// buffer_ persists across calls: bytes after the returned line stay for the next answer.
PythonAiProxy::Io PythonAiProxy::read_line(std::string& line, Deadline deadline) {
    if (from_child_ < 0) return Io::Closed;
    size_t scanned = 0;
    bool too_long = false;
    for (;;) {
        // Discards through the next line break. Without one, everything goes and skipping
        // continues on the next read.
        if (skip_line_) {
            const size_t end = buffer_.find('\n');
            buffer_.erase(0, end == std::string::npos ? buffer_.size() : end + 1);
            skip_line_ = end == std::string::npos;
        }
        // The search resumes where the last one stopped. A 10-byte buffer with no break, grown to
        // 15, is searched from byte 10.
        const size_t nl = skip_line_ ? std::string::npos : buffer_.find('\n', scanned);
        if (nl != std::string::npos) {
            if (too_long) {
                buffer_.erase(0, nl + 1);
                return Io::TooLong;
            }
            line.assign(buffer_, 0, nl);
            buffer_.erase(0, nl + 1);
            return Io::Ok;
        }
        // Once the buffer passes BOT_MAX_LINE_BYTES with no break, it is emptied and reading
        // continues until the line ends. That line then yields TooLong instead of text.
        if (buffer_.size() > BOT_MAX_LINE_BYTES) {
            too_long = true;  // drop what we have and skip to the end of the line
            buffer_.clear();
        }
        scanned = buffer_.size();
        // A bot that never stops writing never lets the read wait: look for cancellation here too.
        if (cancelled()) return Io::Cancelled;

        const size_t old_size = buffer_.size();
        // Reads straight into the buffer's tail and shrinks it back to the bytes received. errno
        // is saved before the resize, which may touch it.
        buffer_.resize(old_size + READ_CHUNK);
        const ssize_t r = read(from_child_, buffer_.data() + old_size, READ_CHUNK);
        const int err = errno;
        buffer_.resize(old_size + (r > 0 ? static_cast<size_t>(r) : 0));
        if (r > 0) continue;
        if (r == 0) {
            // A last line without a line break still counts as a line (the end of a dropped one
            // does not).
            if (buffer_.empty() || skip_line_) return Io::Closed;
            if (too_long) {
                buffer_.clear();
                return Io::TooLong;
            }
            line = std::move(buffer_);
            buffer_.clear();
            return Io::Ok;
        }
        if (err == EINTR) continue;
        if (err == EAGAIN || err == EWOULDBLOCK) {
            if (Io w = wait_ready(from_child_, POLLIN, deadline); w != Io::Ok) return w;
            continue;
        }
        errno = err;
        return Io::Failed;
    }
}

// No deadline: it waits until a line, the bot's exit, or cancellation. Any failure, or a line
// parse_bot_message rejects, gives nullopt.
std::optional<BotMessage> PythonAiProxy::recv_timeout() {
    std::string line;
    if (read_line(line, std::nullopt) != Io::Ok) return std::nullopt;
    Result<BotMessage> msg = parse_bot_message(line);
    if (!msg) return std::nullopt;
    return std::move(*msg);
}

// Sends one tick line and returns the commands of the next answer line. Any failure returns an
// empty batch; the serious ones stop the bot for good through stopped_.
std::vector<PlayerCommand> PythonAiProxy::tick_raw(std::string_view line, size_t cap) {
    if (stopped_) return {};
    std::string out;
    out.reserve(line.size() + 1);
    out += line;
    out += '\n';
    // An honest bot has written nothing since its last answer: anything there is unasked.
    if (!drop_unasked() && from_child_ >= 0) return output_ended();
    switch (write_all(out, Clock::now() + write_timeout_, true)) {
        case Io::Ok: break;
        // This path skips stop(), so there is no one-second wait for an exit status; release()
        // then ends the bot directly.
        case Io::TimedOut: {
            const double secs = std::chrono::duration<double>(write_timeout_).count();
            char why[96];
            std::snprintf(why, sizeof why, "it left its input unread for %.1f s", secs);
            stopped_ = true;
            stop_reason_ = why;
            diag_printf("[python_ai] WARNING: the bot of player %u left its input unread for %.1f s; it is "
                        "stopped and its seat gets no more orders\n",
                        static_cast<unsigned>(seat_), secs);
            release();
            return {};
        }
        case Io::Closed: stop("it closed its input"); return {};
        case Io::Exited: stop("it ended"); return {};
        case Io::Failed: stop("writing to it failed: " + os_error_text(errno)); return {};
        // On cancellation the bot is left running and not stopped.
        default: return {};  // cancelled: the owner lets go of it
    }
    std::string answer;
    // No deadline on the answer. read_err is saved because drain_stderr may overwrite errno.
    const Io read = read_line(answer, std::nullopt);
    const int read_err = errno;
    drain_stderr(stderr_per_wake_);  // what it said while thinking comes out now, not later
    switch (read) {
        case Io::Ok: break;
        case Io::TooLong: note_malformed("is longer than the longest line a bot may send"); return {};
        case Io::Closed: return output_ended();
        case Io::Exited: stop("it ended"); return {};
        case Io::Failed: stop("reading its output failed: " + os_error_text(read_err)); return {};
        default: return {};
    }
    // Checked in order before parsing: a NUL byte, then UTF-8, then the message itself. The first
    // failure counts as one malformed answer.
    if (answer.find('\0') != std::string::npos) {
        note_malformed("holds a NUL byte");
        return {};
    }
    if (!is_valid_utf8(answer)) {
        note_malformed("is not valid UTF-8");
        return {};
    }
    // reply_cuts_ accumulates across answers and is reported once by release().
    Result<std::vector<PlayerCommand>> batch = bot_reply_commands(answer, seat_, cap, &reply_cuts_);
    if (!batch) {
        note_malformed("is not a JSON message with a \"type\"");
        return {};
    }
    return std::move(*batch);
}

// QUILLROW_SDK_PATH wins when it names a directory. Otherwise the three paths under the
// executable's folder are tried in order. Filesystem errors count as "not a directory" through ec.
std::optional<std::filesystem::path> find_sdk_folder(const char* sdk_env,
                                                     const std::optional<std::filesystem::path>& exe_dir) {
    std::error_code ec;
    if (sdk_env != nullptr) {
        std::filesystem::path p(sdk_env);
        if (std::filesystem::is_directory(p, ec)) return p;
    }
    if (!exe_dir.has_value()) return std::nullopt;
    for (const char* rel : {"../Resources/sdk", "sdk", "../../bot-sdk"}) {
        std::filesystem::path p = *exe_dir / rel;
        if (std::filesystem::is_directory(p, ec)) return p;
    }
    return std::nullopt;
}

// With sdk "sdk" and current "lib" the result is "sdk:lib". With current unset, empty or not
// UTF-8, it is just "sdk".
std::string child_pythonpath(const std::filesystem::path& sdk, const char* current) {
    std::string out = utf8_lossy(sdk.native());
    // Set but not text counts as unset, as an empty value does: no dangling ":".
    if (current != nullptr && *current != '\0' && is_valid_utf8(current)) {
        out += ':';
        out += current;
    }
    return out;
}

// Off Apple, pipe2 sets close-on-exec as the pipe is made. On Apple, the flag is set by fcntl
// right after pipe.
bool make_cloexec_pipe(int fds[2]) {
#if defined(__APPLE__)
    if (pipe(fds) != 0) return false;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    return true;
#else
    return pipe2(fds, O_CLOEXEC) == 0;
#endif
}

// Copies the environment unchanged when pythonpath is empty. Otherwise it drops every existing
// PYTHONPATH entry and appends exactly one.
std::vector<std::string> bot_environment(const std::optional<std::string>& pythonpath) {
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string_view entry(*e);
        if (pythonpath.has_value() && entry.starts_with("PYTHONPATH=")) continue;
        env.emplace_back(entry);
    }
    if (pythonpath.has_value()) env.push_back("PYTHONPATH=" + *pythonpath);
    return env;
}

}  // namespace quill
