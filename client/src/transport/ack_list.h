// The packet sequences received from the peer, as merged ranges for the ack packets.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "transport/framing_packet.h"

namespace quill {

class AckList {
public:
    // The peer only needs each sequence in one ack that arrives; with a packet acknowledged
    // every pass, ranges this far back have been sent many times and are dropped.
    static constexpr size_t MAX_RANGES = 512;

    void insert(uint64_t sequence);
    bool empty() const { return ranges_.empty(); }
    // Disjoint, non-adjacent ranges, oldest first.
    std::span<const AckRange> ranges() const { return ranges_; }

private:
    std::vector<AckRange> ranges_;
};

}  // namespace quill
