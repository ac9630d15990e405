// How the tables that look up entities by the ids a server sends pick their slots.
//
// A server picks the ids, so a fixed hash lets it pick ids that all land in one run of slots and
// make every lookup walk the whole run (j x inverse(multiplier) does it for any multiplicative
// hash). The tables start on Fibonacci hashing, which spreads consecutive ids (what an honest
// server sends) perfectly at one probe each, and watch what probing costs; once it costs more than
// honest ids could, a table moves for good to IdHash: simple tabulation, the four bytes of the id
// indexing four tables of random words drawn once per process. Nobody outside the process knows
// those words, and linear probing under tabulation hashing keeps a constant expected probe count
// at half load for every set of keys, so no choice of ids costs much more than 1, 2, 3, ...
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace quill {

class IdHash {
public:
    // The process's tables, drawn on first use from the operating system's random source.
    static const IdHash& process();

    uint32_t operator()(uint32_t id) const {
        return tables_[0][id & 0xffu] ^ tables_[1][(id >> 8) & 0xffu] ^ tables_[2][(id >> 16) & 0xffu] ^
               tables_[3][id >> 24];
    }

private:
    IdHash() = default;
    std::array<std::array<uint32_t, 256>, 4> tables_{};  // 4 KB: stays in the first-level cache
};

// The longest probe run an insert may take under Fibonacci hashing before its table moves to the
// keyed hash.
inline constexpr size_t MAX_PLAIN_ID_PROBES = 32;

// The home slot of an id in a table of a power-of-two size, under the table's current hash.
class IdSlots {
public:
    void set_slot_count(size_t slots) { shift_ = 32 - std::countr_zero(slots); }
    size_t home(uint32_t id) const {
        const uint32_t h = keyed_ != nullptr ? (*keyed_)(id) : id * 0x9E3779B1u;
        return static_cast<size_t>(h >> shift_);
    }
    bool keyed() const { return keyed_ != nullptr; }
    void use_keyed_hash() { keyed_ = &IdHash::process(); }

    // Whether inserts of `inserted` new ids that took `total` probes, `longest` at most, cost more
    // than ids an honest server numbers could (about one probe each, a couple at worst).
    static bool too_costly(size_t total, size_t inserted, size_t longest) {
        return longest > MAX_PLAIN_ID_PROBES || total > 2 * inserted + 64;
    }

private:
    const IdHash* keyed_ = nullptr;  // none while Fibonacci hashing serves
    int shift_ = 28;
};

}  // namespace quill
