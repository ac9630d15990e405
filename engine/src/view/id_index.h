// Entity id -> list index lookup for applying snapshots: open addressing in one flat array.
//
// A remote view rebuilds its lookups for every snapshot of up to some 12,000 entities; node-based
// hash tables spent most of that time in malloc and free. Here clearing is O(1) (a generation
// stamp) and the array is kept between snapshots, so a steady stream of snapshots allocates
// nothing. Used for lookup only, never iterated, so its order cannot leak anywhere. The server
// picks the ids: slots come from IdSlots, which leaves Fibonacci hashing for the process's secret
// hash as soon as probing costs more than honest ids could.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "view/id_hash.h"

namespace quill {

class IdIndex {
public:
    // Empties the index and makes room for `count` entries without growing.
    void reset(size_t count) {
        size_t want = 16;
        while (want < count * 2) want *= 2;  // load at most one half
        if (want > slots_.size()) {
            slots_.assign(want, Slot{});
            generation_ = 0;
        }
        generation_ += 1;
        if (generation_ == 0) {  // wrapped: stale stamps could read as current
            for (Slot& s : slots_) s.generation = 0;
            generation_ = 1;
        }
        size_ = 0;
        total_probes_ = 0;
        longest_ = 0;
        hash_.set_slot_count(slots_.size());
    }

    // Adds id -> index unless the id is there already (the first index stays). Growing past the
    // room asked for in reset() keeps every entry.
    bool insert(uint32_t id, uint32_t index) {
        if ((size_ + 1) * 2 > slots_.size()) rebuild(slots_.empty() ? 16 : slots_.size() * 2);
        size_t n = 1;
        for (size_t i = hash_.home(id);; i = (i + 1) & (slots_.size() - 1), ++n) {
            Slot& s = slots_[i];
            if (s.generation != generation_) {
                s = Slot{id, index, generation_};
                size_ += 1;
                total_probes_ += n;
                longest_ = std::max(longest_, n);
                if (!hash_.keyed() && IdSlots::too_costly(total_probes_, size_, longest_)) {
                    hash_.use_keyed_hash();
                    rebuild(slots_.size());
                }
                return true;
            }
            if (s.id == id) return false;
        }
    }

    // Every entry lies within `longest_` slots of its home, so no lookup reads more.
    std::optional<uint32_t> find(uint32_t id) const {
        size_t i = hash_.home(id);
        for (size_t n = 0; n < longest_; ++n, i = (i + 1) & (slots_.size() - 1)) {
            const Slot& s = slots_[i];
            if (s.generation != generation_) return std::nullopt;
            if (s.id == id) return s.index;
        }
        return std::nullopt;
    }

    bool contains(uint32_t id) const { return find(id).has_value(); }
    size_t size() const { return size_; }

    // Slots find() reads for this id (for tests of the probe bound).
    size_t probes(uint32_t id) const {
        size_t i = hash_.home(id);
        for (size_t n = 0; n < longest_; ++n, i = (i + 1) & (slots_.size() - 1)) {
            const Slot& s = slots_[i];
            if (s.generation != generation_ || s.id == id) return n + 1;
        }
        return longest_;
    }

private:
    struct Slot {
        uint32_t id = 0;
        uint32_t index = 0;
        uint32_t generation = 0;  // current only when equal to the index's generation
    };

    // Moves the current entries into a fresh array of `slot_count` slots under the current hash.
    void rebuild(size_t slot_count) {
        std::vector<Slot> old;
        old.swap(slots_);
        const uint32_t old_generation = generation_;
        slots_.assign(slot_count, Slot{});
        generation_ = 1;
        size_ = 0;
        total_probes_ = 0;
        longest_ = 0;
        hash_.set_slot_count(slots_.size());
        for (const Slot& s : old)
            if (s.generation == old_generation) insert(s.id, s.index);
    }

    IdSlots hash_;
    std::vector<Slot> slots_;
    uint32_t generation_ = 0;
    size_t size_ = 0;
    size_t total_probes_ = 0;  // over the inserts since the last reset or rebuild
    size_t longest_ = 0;       // probes of the longest of those inserts
};

}  // namespace quill
