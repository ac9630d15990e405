// Files written at a match's end (the replay, the profiler's chart) on background threads, so a
// replay of hundreds of megabytes never holds a frame, and leaving the program lets them finish.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "core/result.h"
#include "io/profiler.h"
#include "io/replay.h"

namespace quill {

// How long leaving the program waits for a replay still being written before it gives the file
// up (removing its temporary file, so no half replay is left): a file of MAX_REPLAY_BYTES
// written at 20 MB/s.
inline constexpr std::chrono::milliseconds REPLAY_SAVE_EXIT_BOUND{20'000};

// One replay being written to its file on a thread of the background registry (AtExit::
// FinishFirst within REPLAY_SAVE_EXIT_BOUND). The thread prints "[Replay] Saved to {}" or
// "[Replay] Save failed: {}" (with the system's reason) when it is done. Dropping the record
// does not stop the save. Leaving the program past the bound removes the temporary file even
// while the writer is stuck inside opening it.
class ReplaySave {
public:
    // Starts writing `replay` to `path`; a replay that could not be taken (`replay` holds the
    // error) is reported as failed at once, without a thread.
    ReplaySave(Result<ReplayData> replay, std::string path,
               std::chrono::milliseconds exit_bound = REPLAY_SAVE_EXIT_BOUND);
    ReplaySave(const ReplaySave&) = delete;
    ReplaySave& operator=(const ReplaySave&) = delete;

    enum class Phase { Saving, Saved, Failed };
    Phase phase() const;
    // What the match screen shows: "Saving replay...", "Replay saved: {path}" or
    // "[Replay] Save failed: {reason}".
    std::string status_text() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

// unused_path that also passes over the names other writers hold but have not written yet, and
// holds the name it gives until its writer is done (ReplaySave and the chart release it).
std::string reserve_unused_path(const std::string& path);

// Writes the chart of `perf` under a fresh stamp on a background thread (AtExit::FinishFirst,
// removing its temporary file when the program leaves past EXIT_GRACE); a failure is said on
// the standard error stream with its reason.
void export_chart_in_background(PerfReport perf);

}  // namespace quill
