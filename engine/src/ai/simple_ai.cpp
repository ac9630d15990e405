// The built-in AI's entry point: cadence, the order of the steps of one call, and the fog lookup.
#include "ai/simple_ai.h"

#include <algorithm>

#include "ai/simple_ai_army.h"
#include "ai/simple_ai_call.h"
#include "ai/simple_ai_production.h"
#include "ai/simple_ai_scouting.h"
#include "sim/game.h"
#include "world/map.h"

namespace quill {

namespace {

// On ticks 0, 4, 8 and so on a seat acts, and tick 0 counts because 0 % 4 == 0. Changing this
// value changes how often every seat re-plans.
constexpr uint32_t AI_CADENCE_TICKS = 4;

}  // namespace

std::vector<PlayerCommand> generate_commands(GameState& state, PlayerId seat, AiState& ai) {
    // The seat is bounded here, before state.fog[seat] is indexed two lines below.
    if (state.tick_count % AI_CADENCE_TICKS != 0 || seat >= MAX_PLAYERS) return {};
    // The fog is recomputed first so that the AiCall built next reads this tick's grid for the
    // seat.
    state.recompute_fow(seat);                                  // 1
    AiCall c = make_ai_call(state, seat, state.fog[seat], ai);  // 2
    settle_production(c, ai);                                   // 3
    check_healing_aura(c);                                      // 4
    if (!c.behind) buy_upgrades(c);                             // 5
    // Every own unit starts the call free (0). Each later step claims units by setting 1, so a
    // unit claimed by an earlier step is never reordered by a later one. The order of these calls
    // is the priority among the AI's tasks.
    ai.taken.assign(c.own_units.size(), 0);                     // 6
    retreat_wounded(c, ai);                                     // 7
    upkeep_squads(c, ai);                                       // 8
    choose_attack_target(c);                                    // 9
    order_squads(c, ai);                                        // 10
    defend_home(c, ai);                                         // 11
    patrol_scout(c, ai);                                        // 12
    fetch_items(c, ai);                                         // 13
    hold_nodes(c, ai);                                          // 14
    // The ranking is computed once and shared by staff_miners and capture_nodes, so both see the
    // same node order.
    std::vector<RankedNode> ranking = rank_nodes(c);
    staff_miners(c, ai, ranking);                               // 15
    capture_nodes(c, ai, ranking);                              // 16
    hunt_stars(c, ai);                                          // 17
    form_attack_squad(c, ai);                                   // 18
    form_raid(c, ai);                                           // 19
    rally_idle(c, ai);                                          // 20
    return std::move(c.out);
}

uint8_t fow_pos(std::span<const uint8_t> grid, const GameState& state, float x, float y) {
    const GameMap& map = state.map;
    // With zero columns or rows the clamp bounds below would become 0 and -1, so an empty map
    // answers 0 before clamping.
    if (map.cols == 0 || map.rows == 0) return 0;
    const int64_t col = std::clamp<int64_t>(cell_of(x, map.cell_size), 0, static_cast<int64_t>(map.cols) - 1);
    const int64_t row = std::clamp<int64_t>(cell_of(y, map.cell_size), 0, static_cast<int64_t>(map.rows) - 1);
    // The grid is row-major, and the product is taken in 64 bits. For example, with 10 columns,
    // row 2 and column 3 give index 23.
    const uint64_t i = static_cast<uint64_t>(row) * map.cols + static_cast<uint64_t>(col);
    return i < grid.size() ? grid[i] : 0;
}

}  // namespace quill
