// The packet sequences received from the peer, as merged ranges for the ack packets.
#include "transport/ack_list.h"

#include <algorithm>

namespace quill {

void AckList::insert(uint64_t seq) {
    // Most packets are the newest yet: extend or append at the back.
    if (ranges_.empty() || seq > ranges_.back().end) {
        ranges_.push_back({seq, seq + 1});
    } else if (seq == ranges_.back().end) {
        ranges_.back().end += 1;
    } else {
        const auto it = std::upper_bound(ranges_.begin(), ranges_.end(), seq,
                                         [](uint64_t s, const AckRange& r) { return s < r.end; });
        if (it->start <= seq) return;  // already held
        const bool joins_next = it->start == seq + 1;
        const bool joins_prev = it != ranges_.begin() && std::prev(it)->end == seq;
        if (joins_prev && joins_next) {
            std::prev(it)->end = it->end;
            ranges_.erase(it);
        } else if (joins_prev) {
            std::prev(it)->end += 1;
        } else if (joins_next) {
            it->start -= 1;
        } else {
            ranges_.insert(it, AckRange{seq, seq + 1});
        }
    }
    if (ranges_.size() > MAX_RANGES) ranges_.erase(ranges_.begin());
}

}  // namespace quill
