// A chosen replay read and rebuilt into a playback on a thread of its own, for the replay list.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <memory>

#include "core/result.h"
#include "local/replay_state.h"

namespace quill {

// One replay file being read, checked and rebuilt into a playback off the window thread, so
// that a file of hundreds of megabytes never holds the window. The window thread asks each frame
// whether it is done. Dropping the load sets its cancel flag, which the reader looks at before
// each piece of the file, and waits for the thread's end: leaving waits for one piece at most,
// or for the map of a replay already read. The thread is one of the program's background
// threads, so leaving the program cancels it too.
class ReplayLoad {
public:
    explicit ReplayLoad(std::string path);
    ~ReplayLoad();
    ReplayLoad(const ReplayLoad&) = delete;
    ReplayLoad& operator=(const ReplayLoad&) = delete;

    const std::string& path() const { return path_; }
    // The playback, or why the file cannot be played, once the thread is done; nothing while it
    // still reads, and nothing again after the outcome was taken.
    std::optional<Result<ReplayState>> take();

    struct Shared;  // what the thread and the list share

private:
    std::string path_;
    std::shared_ptr<Shared> shared_;
};

// The playback of the replay file at `path`, or why it cannot be played: a name that is not
// UTF-8, anything but a regular file, the loader's error, or REPLAY_LOAD_CANCELLED once `cancel`
// is set. Never throws.
Result<ReplayState> load_replay_state(const std::string& path, const std::atomic<bool>& cancel);

}  // namespace quill
