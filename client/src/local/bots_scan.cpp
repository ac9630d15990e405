// The bots folder found, filled and listed on a background thread.
#include "local/bots_scan.h"

#include <atomic>
#include <cstdio>
#include <system_error>
#include <utility>

#include "core/background_threads.h"
#include "core/diagnostics.h"

namespace quill {

// BotsScan and its thread share this state through a shared_ptr, so the thread can outlive the
// BotsScan.
struct BotsScan::Shared {
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};  // set once `found` is written
    BotsFound found;                // the thread's until `done`, then the window's
    // Only the window side reads or writes this, in take.
    bool taken = false;
    BotsScanProgress progress;
};

BotsScan::BotsScan() : shared_(std::make_shared<Shared>()) {
    // The lambdas hold their own reference, so the thread's state stays alive after BotsScan is
    // destroyed.
    std::shared_ptr<Shared> shared = shared_;
    try {
        start_background_thread(
            "bots-scan",
            [shared] {
                const std::filesystem::path dir = get_bots_dir();
                shared->found.dir = dir.string();
                // The folder is not seeded once a stop has been asked for.
                if (!shared->stop.load(std::memory_order_relaxed)) {
                    prepare_bots_folder(dir, bundled_bot_sources(), &shared->stop);
                }
                // This still runs after a stop. With stop set, list_bots breaks at its first
                // entry, so the list comes out empty.
                shared->found.list = list_bots(dir, MAX_LISTED_BOTS, &shared->stop, &shared->progress.entries);
                // The release store pairs with the acquire load in take, so found is fully written
                // before the window reads it.
                shared->done.store(true, std::memory_order_release);
                shared->progress.over.store(true, std::memory_order_release);
            },
            [shared] { shared->stop.store(true, std::memory_order_relaxed); }, AtExit::Stop);
    } catch (const std::system_error& e) {
        // If the thread cannot start, the scan is marked done with nothing found. take then gives
        // an empty result at once.
        diag_printf("[bot] Cannot list the bots folder: %s\n", e.what());
        shared_->done.store(true, std::memory_order_release);
        shared_->progress.over.store(true, std::memory_order_release);
    }
}

// The destructor only signals stop and does not join. The thread finishes on its own reference.
BotsScan::~BotsScan() { shared_->stop.store(true, std::memory_order_relaxed); }

std::optional<BotsFound> BotsScan::take() {
    // A scan gives its result once. Every later call returns nothing.
    if (shared_->taken || !shared_->done.load(std::memory_order_acquire)) return std::nullopt;
    shared_->taken = true;
    return std::move(shared_->found);
}

std::shared_ptr<const BotsScanProgress> BotsScan::progress() const {
    // The aliasing constructor points at progress while keeping the whole Shared alive.
    return std::shared_ptr<const BotsScanProgress>(shared_, &shared_->progress);
}

std::shared_ptr<BotsScan> start_bots_scan() { return std::make_shared<BotsScan>(); }

std::optional<std::string> take_bots(std::shared_ptr<BotsScan>& scan, std::vector<BotEntry>& bots) {
    if (!scan) return std::nullopt;
    std::optional<BotsFound> found = scan->take();
    if (!found) return std::nullopt;
    // Once the result is taken the scan is dropped. Later calls return nothing through the null
    // check.
    scan.reset();
    bots = std::move(found->list.bots);
    return std::move(found->dir);
}

}  // namespace quill
