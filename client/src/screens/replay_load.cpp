// A chosen replay read and rebuilt into a playback on a thread of its own.
#include "screens/replay_load.h"

#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "core/background_threads.h"
#include "core/bytes.h"
#include "screens/replay_select.h"

namespace quill {

Result<ReplayState> load_replay_state(const std::string& path, const std::atomic<bool>& cancel) {
    if (!is_valid_utf8(path)) return Error{"the file name is not valid UTF-8"};
    // The list shows regular files only, but one may be swapped for a FIFO since: opening that
    // would wait for a writer, and leaving the list for the read to end.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return Error{"it is not a regular file"};
    try {
        Result<ReplayData> replay = ReplayData::load(path, &cancel);
        if (!replay) return std::move(replay).error();
        if (cancel.load(std::memory_order_relaxed)) return Error{REPLAY_LOAD_CANCELLED};
        return open_replay_state(std::move(*replay));
    } catch (const std::exception& e) {  // the thread must end with an outcome, whatever happens
        return Error{std::string("cannot rebuild the match: ") + e.what()};
    }
}

struct ReplayLoad::Shared {
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;                               // `outcome` is written
    std::optional<Result<ReplayState>> outcome;      // the thread's until `done`, then the window's
};

ReplayLoad::ReplayLoad(std::string path) : path_(std::move(path)), shared_(std::make_shared<Shared>()) {
    start_background_thread(
        "replay-load",
        [shared = shared_, path = path_] {
            Result<ReplayState> outcome = load_replay_state(path, shared->cancel);
            std::lock_guard lock(shared->mutex);
            shared->outcome = std::move(outcome);
            shared->done = true;
            shared->ended.notify_all();
        },
        [shared = shared_] { shared->cancel.store(true, std::memory_order_relaxed); }, AtExit::Stop);
}

ReplayLoad::~ReplayLoad() {
    shared_->cancel.store(true, std::memory_order_relaxed);
    std::unique_lock lock(shared_->mutex);
    shared_->ended.wait(lock, [&] { return shared_->done; });
}

std::optional<Result<ReplayState>> ReplayLoad::take() {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->done || !shared_->outcome) return std::nullopt;
    std::optional<Result<ReplayState>> out = std::move(shared_->outcome);
    shared_->outcome.reset();
    return out;
}

}  // namespace quill
