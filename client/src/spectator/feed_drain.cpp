// One display frame's take of the spectator feed.
#include "spectator/feed_drain.h"

namespace quill {

FeedTake take_feed(Receiver<std::vector<uint8_t>>& feed, const std::optional<uint64_t>& seed_in_effect,
                   const std::function<void(const SpectatorFrame&)>& on_new_seed,
                   const std::function<void(SpectatorFrame)>& on_frame) {
    return take_feed<SpectatorFrame>(feed, seed_in_effect, on_new_seed, on_frame, decode_spectator_frame);
}

}  // namespace quill
