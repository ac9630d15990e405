// One display frame's take of the spectator feed.
#include "spectator/feed_drain.h"

#include <algorithm>
#include <utility>
#include <variant>

namespace quill {

namespace {

bool seed_changes(const std::optional<uint64_t>& seed, const SpectatorFrame& f) { return !seed || *seed != f.map_seed; }

}  // namespace

FeedTake take_feed(Receiver<std::vector<uint8_t>>& feed, const std::optional<uint64_t>& seed_in_effect,
                   const std::function<void(const SpectatorFrame&)>& on_new_seed,
                   const std::function<void(SpectatorFrame)>& on_frame) {
    FeedTake take;
    std::optional<SpectatorFrame> run_first;
    std::vector<std::vector<uint8_t>> run_rest;  // messages of the run's seed after its first
    size_t bytes = 0;
    while (take.messages < MAX_MESSAGES_PER_FRAME && bytes < MAX_FEED_BYTES_PER_FRAME) {
        Received<std::vector<uint8_t>> r = feed.try_receive();
        if (r.status == ReceiveStatus::Empty) break;
        if (r.status == ReceiveStatus::Disconnected) {
            take.state = FeedState::Disconnected;
            break;
        }
        take.messages += 1;
        bytes += r.value->size();
        Decoded<SpectatorFrame> d = decode_spectator_frame(*r.value);
        auto* frame = std::get_if<SpectatorFrame>(&d);
        if (frame == nullptr) continue;
        take.most_frames_held = std::max(take.most_frames_held, run_first ? size_t{2} : size_t{1});
        if (!run_first && !seed_changes(seed_in_effect, *frame)) {
            on_frame(std::move(*frame));
        } else if (run_first && run_first->map_seed == frame->map_seed) {
            run_rest.push_back(std::move(*r.value));
        } else {
            run_first = std::move(*frame);
            run_rest.clear();
        }
    }
    if (!run_first) return take;
    on_new_seed(*run_first);
    on_frame(std::move(*run_first));
    for (std::vector<uint8_t>& message : run_rest) {
        Decoded<SpectatorFrame> d = decode_spectator_frame(message);
        if (auto* frame = std::get_if<SpectatorFrame>(&d)) on_frame(std::move(*frame));
        message = {};  // its bytes go as soon as it is applied
    }
    return take;
}

}  // namespace quill
