// The spectator feed's frame: one MessagePack snapshot of a live match, and its decoder.
//
// A frame carries a match-protocol snapshot's worth of records plus what only spectators see:
// the phase, the players' betting round, display names and chip bankrolls. Records arrive as
// arrays (fields in wire order) or as maps (keys by field name as str or bin, or by field
// index in an unsigned encoding); see decode_spectator_frame for the exact rules.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "io/net.h"

namespace quill {

// Stage of the watched match; values without a variant show as "Unknown".
enum class SpectatorPhase : uint8_t { WaitingForPlayers = 0, Mulligan = 1, Running = 2, Betting = 3, Ended = 4 };

// "Waiting for Players", "Mulligan", "Running", "Betting", "Ended", "Unknown" for other values.
std::string_view spectator_phase_label(uint8_t phase);

struct SpectatorFrame {
    uint64_t tick = 0;
    std::vector<EntityState> entities;
    std::vector<PlayerResources> resources;  // seat order
    std::vector<EventMsg> events;
    uint64_t map_seed = 0;
    uint8_t num_players = 0;
    // From here on every field may be left out and takes the value written here.
    std::vector<StarState> stars;
    std::vector<PlayerBuffsState> player_buffs;          // seat order
    std::vector<ResourceNodeState> resource_nodes;       // the map's node order
    std::vector<DroppedItemState> dropped_items;
    uint8_t phase = 0;                                   // a SpectatorPhase value, or any other byte
    std::optional<SpectatorBettingState> betting;
    std::vector<std::optional<PlayerMeta>> player_meta;  // seat order; none: no metadata for the seat
    std::vector<int32_t> player_bankrolls;               // seat order
    bool operator==(const SpectatorFrame&) const = default;
};

// The most entries a list indexed by seat may hold (resources, player_buffs, player_meta,
// player_bankrolls, the betting round's players): seat numbers are one byte.
inline constexpr uint32_t SPECTATOR_MAX_SEAT_ENTRIES = 256;
// What one message may decode to: a fixed allowance and so many bytes per byte of the message.
// An honest frame decodes to about its own size (a unit takes 36 bytes decoded and at least 18
// on the wire, 30 to 40 as servers write it); one nil byte could otherwise become a 56-byte
// metadata entry and one empty string a 32-byte text.
inline constexpr size_t SPECTATOR_DECODE_BASE_BYTES = size_t{16} << 20;
inline constexpr size_t SPECTATOR_DECODE_BYTES_PER_MESSAGE_BYTE = 4;
inline constexpr size_t spectator_decode_budget(size_t message_bytes) {
    return SPECTATOR_DECODE_BASE_BYTES + SPECTATOR_DECODE_BYTES_PER_MESSAGE_BYTE * message_bytes;
}

// Decodes one feed message. Accepts exactly what the feed's rules allow, at every level:
// - the message holds one frame; bytes after it are ignored; a message ending inside it fails;
// - a record is an array of its fields in order (at least the required ones, at most all), or
//   a map keyed by field name (str or bin, byte for byte) or field index (unsigned encodings
//   only); unknown names and indexes are skipped with their values, any other key kind, a
//   repeated field and a missing required field fail;
// - integers in any encoding whose value fits; f32 from float 32/64 or any integer; booleans
//   only as true/false; text as str or bin holding valid UTF-8; lists as arrays, or as bin read
//   as a list of unsigned bytes; fixed-size arrays of exactly their length; nil as none;
// - EntityKind and PlayerType by variant name (str or bin), by unsigned-encoded index, or as a
//   one-entry map {name or index in any integer encoding: nil};
// - at most 1,023 arrays and maps open at once, in skipped values too;
// - at most SPECTATOR_MAX_SEAT_ENTRIES entries in a list indexed by seat;
// - at most spectator_decode_budget(bytes.size()) bytes allocated for the frame: every list's
//   reservation and every text counts as it is taken, so an oversized message is refused before
//   the allocation that would pass the budget, at the cost of what it decoded so far.
// Never reserves more elements than the bytes left could hold. The error names the byte offset
// and the rule broken; callers that only drop the message may ignore it.
Decoded<SpectatorFrame> decode_spectator_frame(std::span<const uint8_t> bytes);

}  // namespace quill
