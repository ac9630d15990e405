// One display frame's take of the spectator feed: the waiting messages in arrival order,
// decoded and handed on, with the map seeds they bring acted on at most once per take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "io/spectator_frame.h"
#include "spectator/channel.h"

namespace quill {

// At most this many feed messages, and messages of about this many bytes (one at least), are
// taken in one display frame; the rest wait for the next. A feed faster than the window thread
// can decode would otherwise keep one display frame draining for ever.
inline constexpr size_t MAX_MESSAGES_PER_FRAME = 1024;
inline constexpr size_t MAX_FEED_BYTES_PER_FRAME = size_t{16} << 20;

enum class FeedState : uint8_t { Open, Disconnected };

struct FeedTake {
    FeedState state = FeedState::Open;  // Disconnected: the take ended on the feed's end
    size_t messages = 0;                // taken from the channel, rejected ones included
};

// Takes the waiting messages in arrival order; rejected ones are dropped without a trace. A
// frame of the seed in effect goes to `on_frame` at once. A frame of another seed begins a run
// of that seed's frames, and a frame of yet another seed drops the run for a new one: after the
// take `on_new_seed` acts once on the last run's first frame, and its frames then go to
// `on_frame` in order. So a feed that changes the seed in every frame costs one new map per
// display frame. A run keeps only its first frame decoded and the rest as their messages, which
// are decoded again one at a time as they are handed on: whatever follows a seed change, a take
// holds at most two frames decoded (the run's first and the one at hand).
FeedTake take_feed(Receiver<std::vector<uint8_t>>& feed, const std::optional<uint64_t>& seed_in_effect,
                   const std::function<void(const SpectatorFrame&)>& on_new_seed,
                   const std::function<void(SpectatorFrame)>& on_frame);

// The same with frames of any record that has a `map_seed`, made by `decode`.
template <typename Frame>
FeedTake take_feed(Receiver<std::vector<uint8_t>>& feed, const std::optional<uint64_t>& seed_in_effect,
                   const std::function<void(const Frame&)>& on_new_seed, const std::function<void(Frame)>& on_frame,
                   const std::function<Decoded<Frame>(std::span<const uint8_t>)>& decode) {
    FeedTake take;
    std::optional<Frame> run_first;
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
        Decoded<Frame> d = decode(*r.value);
        auto* frame = std::get_if<Frame>(&d);
        if (frame == nullptr) continue;
        const bool new_seed = !seed_in_effect || *seed_in_effect != frame->map_seed;
        if (!run_first && !new_seed) {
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
        Decoded<Frame> d = decode(message);
        if (auto* frame = std::get_if<Frame>(&d)) on_frame(std::move(*frame));
        message = {};  // its bytes go as soon as it is applied
    }
    return take;
}

}  // namespace quill
