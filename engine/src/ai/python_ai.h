// A bot script running as a child process, spoken to in JSON lines over its standard streams.
//
// POSIX only (posix_spawn, pipes, poll); nothing in the simulation depends on it. The child is
// started from an argument vector, never through a shell. Its standard error is a pipe of its own,
// read whenever the proxy waits on the bot and passed on under the seat's name (BotStderr). A bot
// that dies never takes the game down: writes to a closed pipe fail with EPIPE instead of raising
// SIGPIPE. A bot whose output ends or that closes its input is stopped at once, with one line
// saying why; a malformed answer gives an empty batch, said once per bot and counted. The child is
// registered with the program's child processes (core/child_processes.h) from its start, so
// leaving the program ends it whoever holds the proxy; dropping a proxy kills the child with its
// process group and tree and reaps it, so no zombie is left even when the bot hangs. Every wait on
// the bot also watches the process itself (a pidfd on Linux, else a look at its state every
// BOT_EXIT_LOOK): a bot that ends is stopped at once even when a helper it left holds its pipes
// open, so that they never end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/bot_protocol.h"
#include "ai/bot_stderr.h"
#include "core/result.h"

namespace quill {

// How long a new bot may take to answer its init line before it counts as not starting.
inline constexpr std::chrono::milliseconds BOT_INIT_TIMEOUT{10000};
// A reply line longer than this is read to its end, dropped and treated as an invalid reply.
inline constexpr size_t BOT_MAX_LINE_BYTES = 16u << 20;
// Where the system cannot hand over a descriptor for a process's end, how often a wait on the bot
// looks whether it has ended.
inline constexpr std::chrono::milliseconds BOT_EXIT_LOOK{50};
// How long a bot may leave a tick line unread. One that takes longer has stopped reading: it is
// stopped, and its seat gets no more orders.
inline constexpr std::chrono::milliseconds BOT_WRITE_TIMEOUT{10000};
// What one wake-up of a wait on the bot takes of its standard error, so that a bot writing there
// without end still lets the wait see its answer and its deadline.
inline constexpr size_t BOT_STDERR_BYTES_PER_WAKE = 1u << 20;
// What stopping or dropping a bot still takes of its standard error (a descendant may hold it
// open and keep writing).
inline constexpr size_t BOT_STDERR_BYTES_AT_END = 16u << 20;

// Everything needed to start one bot process.
struct BotLaunch {
    std::string interpreter;            // a path, or a name looked up in PATH
    std::string script;                 // the only argument
    std::vector<std::string> env;       // "NAME=value" entries: the child's whole environment
    std::chrono::milliseconds init_timeout = BOT_INIT_TIMEOUT;
    std::chrono::milliseconds write_timeout = BOT_WRITE_TIMEOUT;
    int cancel_fd = -1;  // as set_cancel_fd, from the start: cuts the init exchange short too
    // Only the tests of these bounds want smaller ones: a pipe holds at most 1 MiB.
    size_t stderr_bytes_per_wake = BOT_STDERR_BYTES_PER_WAKE;
    size_t stderr_bytes_at_end = BOT_STDERR_BYTES_AT_END;
    // Off: the bot's end is looked for every BOT_EXIT_LOOK, as where the system has no pidfd.
    bool watch_exit_by_pidfd = true;
};

class PythonAiProxy {
public:
    // Starts the script for the seat as the environment says (QUILLROW_PYTHON or "python3",
    // the SDK folder put in front of PYTHONPATH) and exchanges the init line; cancel_fd as in
    // BotLaunch.
    static Result<PythonAiProxy> spawn(const std::string& script_path, PlayerId seat, int cancel_fd = -1);

    // Starts the process exactly as described. Errors: an unreadable script or a directory,
    // an interpreter that cannot be started, a failed init write, and a bot that ends, or stays
    // silent for launch.init_timeout, before its first line. The first line itself is ignored.
    static Result<PythonAiProxy> spawn_launch(const BotLaunch& launch, PlayerId seat);

    PythonAiProxy(PythonAiProxy&& other) noexcept;
    PythonAiProxy& operator=(PythonAiProxy&& other) noexcept;
    PythonAiProxy(const PythonAiProxy&) = delete;
    PythonAiProxy& operator=(const PythonAiProxy&) = delete;
    ~PythonAiProxy();

    // Reads one line and parses it as a message, its data held whole (parse_bot_message); none on
    // end of stream, a read error, a line that is not a valid message, or cancellation. Waits as
    // long as the bot takes. Answers are read by tick_raw, which holds only what it keeps.
    std::optional<BotMessage> recv_timeout();

    // Sends one line (a line break is added) and returns the commands of the reply, at most
    // `cap` orders and unit ids (bot_reply_commands); empty when the write or read fails or the
    // reply gives nothing. Blocks until the bot answers. Whatever the bot wrote beyond its last
    // answer is dropped first (one warning per bot), and its output keeps being drained while the
    // line goes out, so a bot that writes ahead never blocks on a full pipe and stops reading. A
    // bot that leaves the line unread for launch.write_timeout is stopped (one warning): this
    // call and every later one give an empty batch at once. So is a bot whose output ends, that
    // closes its input or whose pipes fail, with one warning naming the seat and why (its exit
    // code when it exited). A malformed answer (a NUL byte, not UTF-8, not a JSON message, longer
    // than BOT_MAX_LINE_BYTES, more than BOT_ANSWER_MAX_HELD_VALUES values outside its lists)
    // gives an empty batch: the first one of a bot is said, the number
    // of them when the bot is dropped.
    std::vector<PlayerCommand> tick_raw(std::string_view line, size_t cap);

    // The bot has been stopped by a failure; it gets no more lines.
    bool stopped() const { return stopped_; }
    // Why, as "it exited with code 3"; empty while it runs.
    const std::string& stop_reason() const { return stop_reason_; }
    uint64_t malformed_answers() const { return malformed_; }

    // From now on, a blocked read or write gives up as soon as fd becomes readable or hung up
    // (the owner closes the other end of a pipe to cancel). The proxy does not own fd.
    void set_cancel_fd(int fd) { cancel_fd_ = fd; }

    PlayerId seat() const { return seat_; }
    pid_t pid() const { return pid_; }

private:
    PythonAiProxy(pid_t pid, int to_child, int from_child, int from_err, PlayerId seat);
    using Deadline = std::optional<std::chrono::steady_clock::time_point>;
    // Unasked: the bot's output became readable while waiting to write. Exited: the bot process
    // has ended (its pipes may live on in a helper).
    enum class Io : uint8_t { Ok, Closed, Failed, TimedOut, Cancelled, TooLong, Unasked, Exited };
    // With drop_output, what the bot writes meanwhile is read and dropped.
    Io write_all(std::string_view bytes, Deadline deadline, bool drop_output);
    Io read_line(std::string& line, Deadline deadline);
    // Waits until fd is ready for events; with also_readable >= 0, or until that is readable; or
    // until the bot has ended (fd's readiness first, so an answer written before the end counts).
    Io wait_ready(int fd, short events, Deadline deadline, int also_readable = -1);
    // The bot process has ended (or is no longer ours to look at), never reaping it; with `how`,
    // how it ended when its status is there ("it exited with code 3").
    bool has_exited(std::string* how = nullptr) const;
    bool cancelled() const;
    // Reads and drops what the bot has written and nobody asked for, at most a bounded amount
    // per call; false once its output has ended.
    bool drop_unasked();
    void drop_bytes(std::string_view bytes);
    // Passes on what the bot has written on its standard error, at most max_bytes, never waiting.
    void drain_stderr(size_t max_bytes);
    // How the bot ended when it has exited (waiting a moment for it), else `otherwise`.
    std::string ended_how(std::string_view otherwise);
    // Says why the bot is stopped, once, and kills it.
    void stop(std::string_view why_if_running);
    // Stops a bot whose output has ended, whether found before a tick line goes out or after.
    std::vector<PlayerCommand> output_ended();
    void note_malformed(const char* what);
    void release();

    pid_t pid_ = -1;
    int exit_fd_ = -1;     // readable once the bot has ended (a pidfd); -1 where there is none
    int to_child_ = -1;    // the bot's standard input
    int from_child_ = -1;  // the bot's standard output
    int from_err_ = -1;    // the bot's standard error
    int cancel_fd_ = -1;
    PlayerId seat_ = 0;
    std::chrono::milliseconds write_timeout_ = BOT_WRITE_TIMEOUT;
    size_t stderr_per_wake_ = BOT_STDERR_BYTES_PER_WAKE;
    size_t stderr_at_end_ = BOT_STDERR_BYTES_AT_END;
    std::string buffer_;       // bytes read past the last line returned
    bool skip_line_ = false;   // the bytes up to the next line break end a dropped line
    bool warned_unasked_ = false;
    BotStderr err_relay_{0};
    uint64_t malformed_ = 0;
    BotReplyCuts reply_cuts_;
    bool stopped_ = false;
    std::string stop_reason_;
};

// The SDK folder: sdk_env when it names a directory, else the first directory among
// "../Resources/sdk", "sdk" and "../../bot-sdk" beside exe_dir; none otherwise.
std::optional<std::filesystem::path> find_sdk_folder(const char* sdk_env,
                                                     const std::optional<std::filesystem::path>& exe_dir);

// The child's PYTHONPATH: the SDK folder as text, then ":" and the current value when that is
// set and non-empty.
std::string child_pythonpath(const std::filesystem::path& sdk, const char* current);

// A pipe whose two ends close on exec, so no bot inherits another's pipe. False on failure.
bool make_cloexec_pipe(int fds[2]);

// This process's environment with PYTHONPATH replaced when pythonpath is given.
std::vector<std::string> bot_environment(const std::optional<std::string>& pythonpath);

}  // namespace quill
