// Every thread the program starts besides the window's (web requests, the spectator feed, the
// version check, bot workers, the replay loader) goes through here, so that leaving the program
// can end them first: libcurl, OpenSSL and Asio must never be torn down under a thread that is
// still inside them, and no bot process may outlive the game. Child processes are registered
// beside them (core/child_processes.h); every way out of the program ends both. The writer of
// the standard streams (core/diagnostics.h) is not among them: it ends after them, with their
// last lines.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace quill {

// What leaving the program does with a thread still running.
enum class AtExit : uint8_t {
    Stop,         // asked to stop at once (a read nobody will look at)
    FinishFirst,  // given EXIT_GRACE to finish (a leave the service must get), then asked to stop
};

// Leaving the program waits this long for FinishFirst threads, then at most EXIT_STOP_BOUND for
// every thread to have stopped (a stopped request ends within a few tens of milliseconds).
inline constexpr std::chrono::milliseconds EXIT_GRACE{2000};
inline constexpr std::chrono::milliseconds EXIT_STOP_BOUND{2000};

// Names the calling thread (at most 15 characters), as the threads started here are named.
void name_this_thread(const char* name);

// Starts `body` on a thread named `name` (at most 15 characters). `stop` asks it to end soon;
// it is called from another thread, at most once, possibly after the body has ended, so it
// must own what it touches. `at_exit` has no default: a write left to one would be stopped at
// the program's exit without anyone having said so. A FinishFirst thread whose work takes longer than EXIT_GRACE (a
// file written whole) names its own bound in `finish_within`. Throws std::system_error when no
// thread can be started.
void start_background_thread(const char* name, std::function<void()> body, std::function<void()> stop,
                             AtExit at_exit,
                             std::chrono::milliseconds finish_within = std::chrono::milliseconds{0});

// Stops the Stop threads, waits up to `grace` (or the longest `finish_within` of a FinishFirst
// thread still running) for the rest, stops those too and waits up to `bound` more; joins every
// thread that has ended. True when none is left running.
bool end_background_threads(std::chrono::milliseconds grace = EXIT_GRACE,
                            std::chrono::milliseconds bound = EXIT_STOP_BOUND);

// The last step before the process ends with `code`: ends the background threads, then every
// child process that is left (end_child_processes), then writes what waits for the standard
// streams within OUTPUT_FLUSH_BOUND (end_output_streams), then returns `code` for a normal exit (static
// clean-up runs with no thread left inside a library); when a thread is stuck past the bound,
// flushes the standard streams and ends the process at once without static clean-up.
int end_threads_before_exit(int code);

// What every way out does first: ends the background threads, then every child process that
// is left (end_child_processes). The update's relaunch calls it before the new program starts,
// then leaves at once. True when no thread and no child is left.
bool end_threads_and_children();

}  // namespace quill
