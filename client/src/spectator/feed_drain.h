// One display frame's take of the spectator feed: the waiting messages in arrival order,
// decoded and handed on, with the map seeds they bring acted on at most once per take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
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
    size_t most_frames_held = 0;        // the most decoded frames alive at once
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

}  // namespace quill
