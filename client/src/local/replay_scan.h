// The replay folders searched on a background thread, so a folder of any size never holds a frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "local/replay_files.h"

namespace quill {

// One search of the replay folders (find_replays, keeping MAX_LISTED_REPLAYS) on a thread of
// the background registry. The window thread asks each frame how far it got and whether it is
// done. Dropping the scan asks the thread to stop; it ends at its next entry without being
// waited for, and leaving the program stops it too.
class ReplayScan {
public:
    explicit ReplayScan(std::vector<std::filesystem::path> folders, size_t keep = MAX_LISTED_REPLAYS);
    ~ReplayScan();
    ReplayScan(const ReplayScan&) = delete;
    ReplayScan& operator=(const ReplayScan&) = delete;

    // Files found so far.
    uint64_t files_seen() const;
    // The list once the search is over; nothing while it runs, and nothing again after it was
    // taken. A scan whose thread could not start gives an empty list at once.
    std::optional<ReplayList> take();

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

// A scan of the two replay folders, relative to the working folder.
std::unique_ptr<ReplayScan> start_replay_scan();

}  // namespace quill
