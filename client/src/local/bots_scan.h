// The bots folder found, filled and listed on a background thread, so a slow or crowded folder
// never holds a frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "local/bots_folder.h"

namespace quill {

// How far a scan's thread got, readable by whoever kept it after the scan was dropped.
struct BotsScanProgress {
    std::atomic<uint64_t> entries{0};  // entries of the folder the listing looked at
    std::atomic<bool> over{false};     // the thread has nothing more to do
};

// What a finished scan found: the folder and its first MAX_LISTED_BOTS scripts.
struct BotsFound {
    std::string dir;
    BotList list;
};

// get_bots_dir, prepare_bots_folder with the bundled starter bots, then list_bots, on a thread
// of the background registry. Dropping the scan asks the thread to stop at its next entry
// (of the copy or of the listing) without waiting for it; leaving the program stops it too.
class BotsScan {
public:
    BotsScan();
    ~BotsScan();
    BotsScan(const BotsScan&) = delete;
    BotsScan& operator=(const BotsScan&) = delete;

    // The folder and its scripts once the scan is over; nothing while it runs, and nothing again
    // after it was taken. A scan whose thread could not start gives an empty list at once.
    std::optional<BotsFound> take();

    // The thread's progress, kept alive by the returned pointer.
    std::shared_ptr<const BotsScanProgress> progress() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

// A scan as the screens hold it (their states are copied as a whole).
std::shared_ptr<BotsScan> start_bots_scan();

// Once `scan` is over: its scripts into `bots`, the scan dropped, and the folder returned.
std::optional<std::string> take_bots(std::shared_ptr<BotsScan>& scan, std::vector<BotEntry>& bots);

}  // namespace quill
