// What of a bot's answer becomes its seat's batch.
#include "ai/bot_batch_filter.h"

#include <algorithm>
#include <type_traits>

#include "sim/apply_command.h"
#include "sim/game.h"

namespace quill {

namespace {

// The seat's units and buildings by id, built once per batch: submissions come between ticks,
// when GameState::unit_index may be stale.
struct SeatEntities {
    std::vector<uint32_t> units;  // sorted
    std::vector<uint32_t> buildings;  // sorted

    bool unit(uint32_t id) const { return std::binary_search(units.begin(), units.end(), id); }
    bool building(uint32_t id) const { return std::binary_search(buildings.begin(), buildings.end(), id); }
};

SeatEntities seat_entities(const GameState& s, PlayerId seat) {
    SeatEntities e;
    for (const Unit& u : s.units)
        if (u.owner == seat) e.units.push_back(u.id);
    for (const Building& b : s.buildings)
        if (b.owner == seat) e.buildings.push_back(b.id);
    std::sort(e.units.begin(), e.units.end());
    std::sort(e.buildings.begin(), e.buildings.end());
    return e;
}

// What the Commands phase looks up first: with none of it the command changes nothing.
bool names_its_own(const SeatEntities& own, PlayerId seat, const Command& command) {
    return std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (requires { c.unit_ids; }) {
                // An empty list is the bot's own choice; it is passed on as sent.
                return c.unit_ids.empty() || std::any_of(c.unit_ids.begin(), c.unit_ids.end(), [&](uint32_t id) { return own.unit(id); });
            } else if constexpr (requires { c.unit_id; }) {
                return own.unit(c.unit_id);
            } else if constexpr (requires { c.building_id; }) {
                return own.building(c.building_id);
            } else if constexpr (std::is_same_v<T, cmd::EliminatePlayer>) {
                return c.player == seat;
            } else {
                static_assert(!sizeof(T), "every command variant says what it names");
            }
        },
        command.variant);
}

}  // namespace

std::vector<PlayerCommand> bot_batch_for_tick(const GameState& state, PlayerId seat, std::vector<PlayerCommand> batch) {
    if (seat >= MAX_PLAYERS) return batch;  // the tick drops all of it anyway
    uint32_t orders = 0;
    for (const PlayerCommand& c : state.pending_commands)
        if (c.player == seat && is_order_command(c.command)) orders += 1;
    const SeatEntities own = seat_entities(state, seat);
    std::erase_if(batch, [&](const PlayerCommand& c) {
        if (c.player != seat) return false;  // not the seat's to judge; kept
        if (is_order_command(c.command)) {
            // Counted before the check, as the Commands phase counts.
            if (orders >= ORDER_BUDGET_PER_TICK) return true;
            orders += 1;
        }
        return !names_its_own(own, seat, c.command);
    });
    return batch;
}

}  // namespace quill
