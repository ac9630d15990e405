// A chosen replay read and rebuilt into a playback on a thread of its own.
#include "screens/replay_load.h"

#include <exception>
#include <filesystem>
#include <system_error>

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

ReplayLoad::ReplayLoad(std::string path) : path_(std::move(path)) {
    thread_ = std::thread([this] {
        outcome_ = load_replay_state(path_, cancel_);
        done_.store(true, std::memory_order_release);
    });
}

ReplayLoad::~ReplayLoad() {
    cancel_.store(true, std::memory_order_relaxed);
    thread_.join();
}

std::optional<Result<ReplayState>> ReplayLoad::take() {
    if (!done_.load(std::memory_order_acquire) || !outcome_) return std::nullopt;
    std::optional<Result<ReplayState>> out = std::move(outcome_);
    outcome_.reset();
    return out;
}

}  // namespace quill
