// The replay folders searched on a background thread, so a folder of any size never holds a frame.
#include "local/replay_scan.h"

#include <cstdio>
#include <system_error>
#include <utility>

#include "core/background_threads.h"
#include "core/diagnostics.h"

namespace quill {

// What the thread and the window share; the thread keeps it alive after the scan is dropped.
struct ReplayScan::Shared {
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> files_seen{0};
    std::atomic<bool> done{false};  // set once `list` is written
    ReplayList list;                // the thread's until `done`, then the window's
    bool taken = false;
};

ReplayScan::ReplayScan(std::vector<std::filesystem::path> folders, size_t keep)
    : shared_(std::make_shared<Shared>()) {
    std::shared_ptr<Shared> shared = shared_;
    try {
        start_background_thread(
            "replay-scan",
            [shared, folders = std::move(folders), keep] {
                shared->list = find_replays(folders, keep, ReplaySearchControl{&shared->stop, &shared->files_seen});
                shared->done.store(true, std::memory_order_release);
            },
            [shared] { shared->stop.store(true, std::memory_order_relaxed); }, AtExit::Stop);
    } catch (const std::system_error& e) {
        diag_printf("[Replay] Cannot search the replay folders: %s\n", e.what());
        shared_->done.store(true, std::memory_order_release);
    }
}

ReplayScan::~ReplayScan() { shared_->stop.store(true, std::memory_order_relaxed); }

uint64_t ReplayScan::files_seen() const { return shared_->files_seen.load(std::memory_order_relaxed); }

std::optional<ReplayList> ReplayScan::take() {
    if (shared_->taken || !shared_->done.load(std::memory_order_acquire)) return std::nullopt;
    shared_->taken = true;
    return std::move(shared_->list);
}

std::unique_ptr<ReplayScan> start_replay_scan() {
    std::vector<std::filesystem::path> folders;
    for (const char* f : REPLAY_FOLDERS) folders.emplace_back(f);
    return std::make_unique<ReplayScan>(std::move(folders));
}

}  // namespace quill
