// Entity id -> list index lookup for applying snapshots: open addressing in one flat array.
//
// A remote view rebuilds its lookups for every snapshot of up to some 12,000 entities; node-based
// hash tables spent most of that time in malloc and free. Here clearing is O(1) (a generation
// stamp) and the array is kept between snapshots, so a steady stream of snapshots allocates
// nothing. Used for lookup only, never iterated, so its order cannot leak anywhere.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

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
        shift_ = 64 - std::countr_zero(slots_.size());
    }

    // Adds id -> index unless the id is there already (the first index stays). Growing past the
    // room asked for in reset() keeps every entry.
    bool insert(uint32_t id, uint32_t index) {
        if ((size_ + 1) * 2 > slots_.size()) grow();
        for (size_t i = home(id);; i = (i + 1) & (slots_.size() - 1)) {
            Slot& s = slots_[i];
            if (s.generation != generation_) {
                s = Slot{id, index, generation_};
                size_ += 1;
                return true;
            }
            if (s.id == id) return false;
        }
    }

    std::optional<uint32_t> find(uint32_t id) const {
        if (slots_.empty()) return std::nullopt;
        for (size_t i = home(id);; i = (i + 1) & (slots_.size() - 1)) {
            const Slot& s = slots_[i];
            if (s.generation != generation_) return std::nullopt;
            if (s.id == id) return s.index;
        }
    }

    bool contains(uint32_t id) const { return find(id).has_value(); }
    size_t size() const { return size_; }

private:
    struct Slot {
        uint32_t id = 0;
        uint32_t index = 0;
        uint32_t generation = 0;  // current only when equal to the index's generation
    };

    // Fibonacci hashing: consecutive ids, the common case, spread over the whole table.
    size_t home(uint32_t id) const { return static_cast<size_t>((uint64_t{id} * 0x9E3779B97F4A7C15ull) >> shift_); }

    void grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        const uint32_t old_generation = generation_;
        slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
        generation_ = 1;
        size_ = 0;
        shift_ = 64 - std::countr_zero(slots_.size());
        for (const Slot& s : old)
            if (s.generation == old_generation) insert(s.id, s.index);
    }

    std::vector<Slot> slots_;
    uint32_t generation_ = 0;
    size_t size_ = 0;
    int shift_ = 60;
};

}  // namespace quill
