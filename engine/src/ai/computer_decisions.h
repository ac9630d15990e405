// Card and chip decisions of computer seats: the starting-item mulligan and the betting rounds.
//
// Pure functions of their inputs: no random numbers, no state kept between calls. Betting
// results use the action codes of BettingState::process_action.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "sim/betting.h"
#include "sim/entity.h"
#include "world/map.h"

namespace quill {

struct GameState;

// A starting item card as the item draw deals it.
using StartingItemCard = std::pair<ItemKind, ItemRarity>;

// An action for the seat to act: `action` is BET_FOLD, BET_CHECK_OR_CALL, BET_RAISE or
// BET_ALL_IN; `amount` matters only for a raise.
struct BetDecision {
    uint8_t action = BET_FOLD;
    int32_t amount = 0;
    friend bool operator==(const BetDecision&, const BetDecision&) = default;
};

// A seat's view of the battle for the mid-match betting rounds.
struct MidgameCtx {
    float army_ratio = 0.0f;        // own units / average enemy army; 2.0 when that is 0
    uint32_t own_barracks = 0;      // own Squarracks, Circhery and Triables
    int32_t economy_margin = 0;     // Hematite - 20 x average enemy army (truncated)
    float enemy_base_damage = 0.0f; // 1 - enemy production buildings / (3 x opponents)
    friend bool operator==(const MidgameCtx&, const MidgameCtx&) = default;
};

// How much a computer seat values an item: 1 to 3.
int32_t item_score(const ItemKind& item);

// Indices of the items to reroll: up to two, ascending, never one of the two best-scoring
// (ties keep the lower index).
std::vector<size_t> ai_mulligan_decision(std::span<const StartingItemCard> items);

// The pre-game hand strength, 1 to 5: the seat's own item, its other starting items and the
// resource nodes within 650 of its base.
float pregame_hand_strength(const BettingSeat& seat, std::span<const ResourceNode> nodes, Position base,
                            std::span<const StartingItemCard> items);

// The pre-game action of `seat`, the seat to act.
BetDecision ai_pregame_betting_decision(const BettingSeat& seat, int32_t current_bet, int32_t total_pot,
                                        std::span<const ResourceNode> nodes, Position base,
                                        std::span<const StartingItemCard> items);

// The seat's view of the battle in the local match.
MidgameCtx midgame_ctx(const GameState& state, PlayerId seat);

// The mid-match action of `seat`, the seat to act.
BetDecision ai_midgame_betting_decision(const BettingSeat& seat, int32_t current_bet, int32_t total_pot,
                                        const MidgameCtx& ctx);

}  // namespace quill
