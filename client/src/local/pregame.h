// Before a Standard or Symmetric match: dealing the starting items, the computer seats' and the
// human's mulligan, and the pre-game betting round's computer turns.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ai/computer_decisions.h"
#include "core/rng.h"
#include "local/player_slot.h"
#include "local/session_bankrolls.h"
#include "sim/betting.h"
#include "sim/scenario_preset.h"
#include "world/map.h"

namespace quill {

// Offsets of the two item streams from the match seed (wrapping u64 additions).
inline constexpr uint64_t STARTING_ITEMS_SEED_OFFSET = 0xBE701234;
inline constexpr uint64_t REROLL_SEED_OFFSET = 0xCAFEBABE;
inline constexpr size_t STARTING_ITEMS_PER_SEAT = 5;
inline constexpr size_t MAX_REROLLS = 2;
inline constexpr int32_t REROLL_COST = 100;
inline constexpr float WORLD_SIZE = 2500.0f;
// A computer seat acts this long after the previous computer action.
inline constexpr float COMPUTER_THINK_SECONDS = 0.5f;
// The first computer action of the pre-game round comes later, so the table can be read.
inline constexpr float PREGAME_FIRST_THINK_SECONDS = 1.0f;
// A finished round goes on by itself once the timer has run this far below zero.
inline constexpr float ROUND_CLOSE_TIMER = -1.5f;

// The state of the mulligan and pre-game betting screens. Seat i of every list is active
// seat i of the lobby (its bankroll seat).
struct BettingLobbyState {
    GameMap map;  // generated for every active seat
    ChaCha8Rng rng;  // the reroll stream, after the computer seats' rerolls
    BettingState betting;
    std::vector<PlayerSlotType> slots;
    std::vector<std::vector<StartingItemCard>> items;
    std::string raise_text;  // at most 6 digits
    std::vector<std::string> log;
    uint64_t seed = 0;
    int32_t mulligan_pot = 0;
    float think_timer = PREGAME_FIRST_THINK_SECONDS;
    bool mulligan_pending = false;  // the human still has to choose
    std::array<bool, STARTING_ITEMS_PER_SEAT> selected{};
    bool raise_focused = false;
    ScenarioPreset preset = ScenarioPreset::Standard;
    // Chips each seat paid for rerolls: they left its stack for the mulligan pot and leave
    // its bankroll when the match starts.
    std::vector<int32_t> reroll_paid;
};

// The seed field's text as an unsigned 64-bit decimal with an optional leading '+'; 42 for
// anything else (a lone sign, another character, overflow, an empty text).
uint64_t parse_seed_text(std::string_view text);

// The non-empty seats in lobby order; the match's seat i is entry i.
std::vector<PlayerSlotType> active_slots(std::span<const PlayerSlotType> lobby_slots);

// The first seat of kind Human.
std::optional<size_t> first_human_seat(std::span<const PlayerSlotType> slots);

// The start of a betting match up to the pre-game round (the bankrolls already prepared for
// the seats): the map, five items per seat, the computer seats' rerolls paid from their
// stacks, and the round with its blinds, the seed as dealer.
BettingLobbyState deal_pregame(std::vector<PlayerSlotType> slots, ScenarioPreset preset, uint64_t seed,
                               const SessionBankrolls& bankrolls);

// The seat whose cards and position the screens present as the player's: the human's seat,
// or seat 0 when no human plays.
size_t presented_seat(const BettingLobbyState& s);

// Marks or unmarks a card; a third mark is refused.
void toggle_reroll_mark(BettingLobbyState& s, size_t card);

// Ends the human's mulligan: the marked cards are replaced from the reroll stream, in card
// order; the cost, 100 per card as far as the human's stack reaches, goes to the mulligan pot.
void finish_mulligan(BettingLobbyState& s);

// The round is running and waits for the human seat.
bool human_to_act(const BettingState& round);

// A betting seat's status as the tables show it: "...", "Called", "Raised", "Folded", "All-In".
std::string_view seat_status_text(SeatStatus status);

// A computer decision as the round's log shows it: "P{k} folded.", "P{k} called {}.",
// "P{k} checked.", "P{k} raised by {}.", "P{k} went all-in." (k = seat_number).
std::string computer_action_line(size_t seat_number, const BetDecision& d, int32_t to_call);

// One frame of the computer seats: while one is to act the timer runs down, and at zero the
// seat to act decides and acts (one seat per frame at most).
void step_pregame_computers(BettingLobbyState& s, float dt);

// The item a betting seat shows: the best-scoring one, the later one on a tie.
std::optional<ItemKind> best_item(std::span<const StartingItemCard> items);

}  // namespace quill
