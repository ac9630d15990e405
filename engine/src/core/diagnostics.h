// The program's diagnostic lines (standard error) and reports (standard output), written so that
// no caller ever waits on the stream.
//
// Whoever reads those streams may stop reading: `quillrow-rts 2>&1 | less` left unscrolled, a
// wrapper that reads only standard output. A plain write then blocks once the pipe is full, and
// with it the window thread or the bot worker that wrote. Here a line is written at once when
// the stream takes it without waiting; otherwise it waits in a bounded queue that a writer
// thread of its own drains as the stream takes more. Text that does not fit is dropped whole
// (never half a line), and from then on every line is dropped until the queue has drained, so
// the gap is one: its size is said in one line where it is, once the stream takes writes again.
// Leaving the program writes what is queued within OUTPUT_FLUSH_BOUND and never waits longer.
//
// The writer is not one of the registry's threads (core/background_threads.h): it carries the
// last lines of those threads as they end, so it ends after them (end_threads_before_exit).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace quill {

// Text queued per stream while it is not being read: far above an honest run's (a bot's whole
// relayed standard error is 1 MiB, a profiler report a few kilobytes).
inline constexpr size_t OUTPUT_QUEUE_BYTES = 4u << 20;
// How long leaving the program waits for queued text to be written.
inline constexpr std::chrono::milliseconds OUTPUT_FLUSH_BOUND{500};

class OutputStream {
public:
    // Writes to `fd` (not owned). `what` names the text in the dropped line ("diagnostics"),
    // `stream` the stream ("standard error").
    OutputStream(int fd, const char* what, const char* stream, size_t queue_bytes = OUTPUT_QUEUE_BYTES);
    ~OutputStream();  // end(OUTPUT_FLUSH_BOUND)
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    // Writes `text` whole, queues it, or drops it; never waits on the stream.
    void put(std::string_view text);
    // Waits up to `bound` until everything put has been written; true when it has.
    bool flush(std::chrono::milliseconds bound);
    // flush(bound), then stops the writer. Text put later is written only as far as the stream
    // takes it at once.
    void end(std::chrono::milliseconds bound);
    uint64_t dropped_bytes() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The process's two streams, made on first use and never destroyed.
OutputStream& standard_error_stream();
OutputStream& standard_output_stream();

// Text for standard error as it is (the caller ends its lines); one call is never mixed with
// another's.
void diag_text(std::string_view text);
// One line for standard error; its line break is added.
void diag_line(std::string_view line);
void diag_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A report for standard output.
void report_out(std::string_view text);

// The last output of the process: both streams written within `bound` in all, their writers
// stopped. For every way out, and before abort().
void end_output_streams(std::chrono::milliseconds bound = OUTPUT_FLUSH_BOUND);

// For a fault the program cannot go on from: `text` for standard error as it is, both streams
// ended (end_output_streams), then abort().
[[noreturn]] void abort_with(std::string_view text);

}  // namespace quill
