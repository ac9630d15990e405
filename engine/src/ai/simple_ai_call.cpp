// What one acting AI call perceives: own and enemy lists, what the fog shows, base and economy.
#include "ai/simple_ai_call.h"

#include <algorithm>

#include "sim/game.h"
#include "world/map.h"

namespace quill {

// Fills the call from one pass over units and one over buildings, keeping GameState order; a unit
// or building the seat does not own is visible when the fog value at its position is nonzero. It
// then refreshes ai.own_ids and both bucket sets, so own_index_of and bucket lookups match this
// call's lists only after it runs.
AiCall make_ai_call(const GameState& state, PlayerId seat, std::span<const uint8_t> fog, AiState& ai) {
    AiCall c;
    c.state = &state;
    c.seat = seat;
    c.tick = state.tick_count;
    c.cell_size = state.map.cell_size;
    for (const Unit& u : state.units) {
        if (u.owner == seat) {
            c.own_units.push_back(&u);
        } else {
            c.enemy_units.push_back(&u);
            if (fow_pos(fog, state, u.pos.x, u.pos.y) != 0) c.visible_enemy_units.push_back(&u);
        }
    }
    for (const Building& b : state.buildings) {
        if (b.owner == seat) {
            c.own_buildings.push_back(&b);
        } else {
            c.enemy_buildings.push_back(&b);
            if (fow_pos(fog, state, b.pos.x, b.pos.y) != 0) c.visible_enemy_buildings.push_back(&b);
        }
    }
    const std::vector<Position>& bases = state.map.bases;
    // A seat past the end of the bases list falls back to the first base; with no bases c.base
    // keeps its default.
    if (!bases.empty()) c.base = seat < bases.size() ? bases[seat] : bases[0];
    c.centre = Position{state.map.width / 2.0f, state.map.height / 2.0f};
    c.resources = seat < MAX_PLAYERS ? state.resources[seat] : 0;
    // For example, 2,500 resources give a cap of 400 and 2,499 give 300.
    c.unit_cap = c.resources >= 2500 ? 400 : 300;
    // At least one opponent, so the division never divides by zero. For example, 3 players and 30
    // enemy units give 2 opponents and an average of 15, so the seat is behind with 11 or fewer
    // own units (below 11.25).
    c.opponents = static_cast<float>(std::max<int64_t>(static_cast<int64_t>(state.num_players) - 1, 1));
    c.average_enemy_army = static_cast<float>(c.enemy_units.size()) / c.opponents;
    c.behind = c.average_enemy_army > 0.0f &&
               static_cast<float>(c.own_units.size()) < 0.75f * c.average_enemy_army;

    ai.own_ids.clear();
    for (size_t i = 0; i < c.own_units.size(); ++i)
        ai.own_ids.emplace_back(c.own_units[i]->id, static_cast<uint32_t>(i));
    // Sorted by id so own_index_of can binary-search it; the second member is the unit's index in
    // own_units.
    std::sort(ai.own_ids.begin(), ai.own_ids.end());
    ai.enemy_buckets.rebuild(c.enemy_units, state.map.width, state.map.height);
    // Indices these buckets return are positions in the list passed, which are the same lists held
    // in c.
    ai.visible_enemy_buckets.rebuild(c.visible_enemy_units, state.map.width, state.map.height);
    return c;
}

bool same_cell(Position a, Position b, float cell_size) {
    return cell_of(a.x, cell_size) == cell_of(b.x, cell_size) &&
           cell_of(a.y, cell_size) == cell_of(b.y, cell_size);
}

std::optional<uint32_t> own_index_of(const AiState& ai, uint32_t id) {
    // Searching for (id, 0) lands on the first pair with that id, since no index is below 0.
    const auto it = std::lower_bound(ai.own_ids.begin(), ai.own_ids.end(), std::make_pair(id, 0u));
    if (it == ai.own_ids.end() || it->first != id) return std::nullopt;
    return it->second;
}

uint32_t count_free(const AiState& ai) {
    return static_cast<uint32_t>(std::count(ai.taken.begin(), ai.taken.end(), uint8_t{0}));
}

uint32_t count_free_within(const AiCall& c, const AiState& ai, Position p, float range_sq) {
    uint32_t n = 0;
    for (size_t i = 0; i < c.own_units.size(); ++i)
        if (ai.taken[i] == 0 && dist_sq(c.own_units[i]->pos, p) <= range_sq) n += 1;
    return n;
}

uint32_t count_visible_enemies_within(const AiCall& c, Position p, float range_sq) {
    uint32_t n = 0;
    for (const Unit* e : c.visible_enemy_units)
        if (dist_sq(e->pos, p) <= range_sq) n += 1;
    return n;
}

}  // namespace quill
