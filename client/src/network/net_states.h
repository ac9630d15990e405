// The records the server's control messages build: starting items, the mulligan, a betting round.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "io/net.h"
#include "sim/entity.h"

namespace quill {

inline constexpr size_t MULLIGAN_CARDS = 5;
inline constexpr size_t MULLIGAN_MAX_REROLLS = 2;
inline constexpr int32_t MULLIGAN_REROLL_COST = 100;
inline constexpr size_t RAISE_TEXT_MAX_DIGITS = 6;
// What the raise box holds: what was typed, a few characters past a raise's digits.
inline constexpr size_t RAISE_TEXT_MAX_CHARS = RAISE_TEXT_MAX_DIGITS + 4;
inline constexpr uint32_t DEFAULT_RAISE = 100;
// The panel shows the last six lines; a server that never stops betting cannot grow it for good.
inline constexpr size_t BETTING_LOG_MAX_LINES = 256;

struct StartingItem {
    ItemKind kind;
    ItemRarity rarity = ItemRarity::Common;
    friend bool operator==(const StartingItem&, const StartingItem&) = default;
};

// kind_id above 14 reads as ExtraProjectile; unit types other than 1 and 2 as Square; rarities
// above 3 as Common; the value comes from value_f or value_i by kind, or none.
StartingItem starting_item_from_wire(const StartingItemWire& w);
std::vector<StartingItem> starting_items_from_wire(const std::vector<StartingItemWire>& items);

// From MulliganPhase until the pre-game betting round opens.
struct NetMulliganState {
    std::vector<StartingItem> items;
    int32_t bankroll = 0;
    std::array<bool, MULLIGAN_CARDS> selected{};
    bool submitted = false;  // this client has confirmed its starting items
};

struct NetBetPlayer {
    uint32_t committed = 0;  // chips put into this round
    uint32_t bankroll = 0;   // chips still in front of the seat
    uint8_t status = 0;      // 0 waiting, 1 called, 2 raised, 3 folded, 4 all-in
    friend bool operator==(const NetBetPlayer&, const NetBetPlayer&) = default;
};

// One betting round, pre-game or mid-match; replaced by each BettingRoundStart.
struct NetBettingState {
    std::vector<NetBetPlayer> players;  // the server's order
    std::vector<std::string> log;       // oldest first
    std::string raise_text;             // digits only, at most 6
    uint32_t pot = 0;
    uint32_t current_bet = 0;
    bool round_over = false;
    bool raise_focused = false;
    uint8_t round = 0;
    uint8_t current_actor = 0;
    uint8_t local_player = 0;  // the local seat when the round opened
};

// Appends a line, dropping the oldest beyond BETTING_LOG_MAX_LINES.
void append_bet_log(NetBettingState& round, std::string line);

// "P{}" with the seat shown 1-based, counted in int so seat 255 reads "P256".
std::string seat_label(uint8_t seat);

}  // namespace quill
