// Applies one tick's queued commands: unit orders, production switches, upgrades and self-elimination.
#include "sim/apply_command.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "core/f32.h"
#include "sim/economy.h"
#include "sim/game.h"
#include "world/pathfinding.h"

namespace quill {

namespace {

// Move targets inside a Mountain or off the map go to the nearest walkable point;
// building footprints do not count here.
Position snap_target(const GameMap& map, Position target) {
    // The grid bounds check must come before `tiles[cy][cx]`, since a target off the map gives a
    // cell outside the tile rows.
    const int32_t cx = cell_of(target.x, map.cell_size);
    const int32_t cy = cell_of(target.y, map.cell_size);
    if (cell_in_grid(cx, cy, map.cols, map.rows) && map.tiles[cy][cx] != Terrain::Mountain)
        return target;
    return find_nearest_walkable(map, target);
}

// The issuing seat's unit with that id, through the unit index.
Unit* own_unit(GameState& s, uint32_t id, PlayerId seat) {
    // The index is valid only because `apply_commands` rebuilds it before the loop and
    // `eliminate_seat` rebuilds it after erasing units.
    const std::optional<size_t> i = s.unit_index.find(id);
    if (!i) return nullptr;
    Unit& u = s.units[*i];
    // A unit of another seat gives nullptr, so no command can steer someone else's unit.
    return u.owner == seat ? &u : nullptr;
}

Building* own_building(GameState& s, uint32_t id, PlayerId seat) {
    // Buildings have no index, so this is a linear scan by id and owner.
    for (Building& b : s.buildings)
        if (b.id == id && b.owner == seat) return &b;
    return nullptr;
}

// Calls f on every own unit named in ids, in unit-list order, each unit once.
template <typename F>
void for_each_named_unit(GameState& s, const std::vector<uint32_t>& ids, PlayerId seat, F f) {
    if (ids.empty()) return;
    // A sorted copy lets `binary_search` test membership. Duplicates do no harm because the loop
    // walks units, not ids: ids {7, 3, 7} sort to {3, 7, 7} and unit 7 is still visited once.
    std::vector<uint32_t> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    for (Unit& u : s.units) {
        if (u.owner == seat && std::binary_search(sorted.begin(), sorted.end(), u.id)) f(u);
    }
}

// Clearing the attack target, engage origin and patrol point keeps an earlier attack or patrol
// from pulling the unit off the new move. `attack_ground` is left as it is; `order_halt` clears
// it.
void order_move(Unit& u, Position target, bool attack_moving) {
    u.move_target = target;
    u.attack_moving = attack_moving;
    u.attack_target.reset();
    u.engage_origin.reset();
    u.patrol_point.reset();
}

void order_halt(Unit& u) {
    u.move_target.reset();
    u.attack_target.reset();
    u.attack_ground.reset();
    u.engage_origin.reset();
    u.patrol_point.reset();
    u.attack_moving = false;
}

// Where an attack order's target stands: an enemy unit, then an enemy building, then a star.
std::optional<Position> attack_target_position(const GameState& s, uint32_t target_id, PlayerId seat) {
    // An id that names the seat's own unit does not stop the search here; it falls through to
    // buildings and stars. Stars have no owner check, so any seat may target any star.
    if (const std::optional<size_t> i = s.unit_index.find(target_id)) {
        if (s.units[*i].owner != seat) return s.units[*i].pos;
    }
    for (const Building& b : s.buildings)
        if (b.id == target_id && b.owner != seat) return b.pos;
    for (const Star& st : s.stars)
        if (st.id == target_id) return st.pos;
    return std::nullopt;
}

void toggle_spawn(GameState& s, PlayerId seat, uint32_t building_id, bool on) {
    Building* b = own_building(s, building_id, seat);
    if (b == nullptr || !is_production_building(b->kind)) return;
    b->spawn_active = on;
    if (!on && b->spawn_progress != 0) {
        // Refunds exactly what the unfinished unit has cost so far.
        const int64_t refund = static_cast<int64_t>(b->spawn_progress / 2) *
                               production_step_price(s.cost_mult[seat]);
        // Turning a building off refunds half its progress in whole steps: with `spawn_progress`
        // 7, integer division gives 3, and 3 × `production_step_price(cost_mult[seat])` goes back
        // before progress resets. Turning a building on keeps its progress.
        s.resources[seat] = add_resources(s.resources[seat], refund);
        b->spawn_progress = 0;
    }
}

void eliminate_seat(GameState& s, PlayerId seat) {
    // Erasing shifts unit positions, so the unit index must be rebuilt before any later lookup
    // this tick.
    std::erase_if(s.buildings, [&](const Building& b) { return b.owner == seat; });
    std::erase_if(s.units, [&](const Unit& u) { return u.owner == seat; });
    s.unit_index.rebuild(s.units);
    s.buildings_dirty = true;
}

// These five command kinds count against the per-tick order budget. Halts, patrols, stances,
// spacing, ground attacks and production commands do not.
template <typename T>
constexpr bool IS_ORDER = std::is_same_v<T, cmd::MoveUnit> || std::is_same_v<T, cmd::AttackMove> ||
                          std::is_same_v<T, cmd::AttackUnit> || std::is_same_v<T, cmd::AttackMoveGroup> ||
                          std::is_same_v<T, cmd::MoveGroup>;

}  // namespace

// Gives callers the same classification `apply_command` uses for the budget.
bool is_order_command(const Command& c) {
    return std::visit([](const auto& v) { return IS_ORDER<std::decay_t<decltype(v)>>; }, c.variant);
}

// The `if constexpr` chain picks one branch per command type at compile time. A type with no
// branch does nothing.
void apply_command(GameState& s, const PlayerCommand& command, OrderBudget& budget) {
    const PlayerId seat = command.player;
    std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (IS_ORDER<T>) {
                // Counted before validation: a failing order still uses up the budget.
                if (budget[seat] >= ORDER_BUDGET_PER_TICK) return;
                budget[seat] += 1;
            }
            if constexpr (std::is_same_v<T, cmd::MoveUnit> || std::is_same_v<T, cmd::AttackMove>) {
                const Position target = snap_target(s.map, c.target);
                if (Unit* u = own_unit(s, c.unit_id, seat))
                    order_move(*u, target, std::is_same_v<T, cmd::AttackMove>);
            } else if constexpr (std::is_same_v<T, cmd::AttackUnit>) {
                // Both the target's position and an owned unit are required. The unit then heads
                // for where the target stands now, with `attack_target` naming it.
                const std::optional<Position> at = attack_target_position(s, c.target_id, seat);
                Unit* u = own_unit(s, c.unit_id, seat);
                if (!at || u == nullptr) return;
                u->move_target = *at;
                u->attack_target = c.target_id;
                u->attack_moving = true;
            } else if constexpr (std::is_same_v<T, cmd::HaltUnit>) {
                if (Unit* u = own_unit(s, c.unit_id, seat)) order_halt(*u);
            } else if constexpr (std::is_same_v<T, cmd::ToggleSpawn>) {
                toggle_spawn(s, seat, c.building_id, c.on);
            } else if constexpr (std::is_same_v<T, cmd::Upgrade>) {
                buy_upgrade(s, seat, c.building_id, c.upgrade);
            } else if constexpr (std::is_same_v<T, cmd::Patrol>) {
                const Position target = snap_target(s.map, c.target);
                if (Unit* u = own_unit(s, c.unit_id, seat)) {
                    // The patrol runs between where the unit stands when ordered and the snapped
                    // target.
                    u->patrol_point = u->pos;
                    u->move_target = target;
                    u->attack_moving = true;
                    u->attack_target.reset();
                    u->engage_origin.reset();
                }
            } else if constexpr (std::is_same_v<T, cmd::AttackMoveGroup> || std::is_same_v<T, cmd::MoveGroup>) {
                // The target is snapped once and shared by every named unit.
                const Position target = snap_target(s.map, c.target);
                for_each_named_unit(s, c.unit_ids, seat, [&](Unit& u) {
                    order_move(u, target, std::is_same_v<T, cmd::AttackMoveGroup>);
                });
            } else if constexpr (std::is_same_v<T, cmd::HaltGroup>) {
                for_each_named_unit(s, c.unit_ids, seat, [](Unit& u) { order_halt(u); });
            } else if constexpr (std::is_same_v<T, cmd::SetStance>) {
                if (Unit* u = own_unit(s, c.unit_id, seat)) u->stance = c.stance;
            } else if constexpr (std::is_same_v<T, cmd::SetSpacing>) {
                if (Unit* u = own_unit(s, c.unit_id, seat)) u->spacing = c.spacing;
            } else if constexpr (std::is_same_v<T, cmd::EliminatePlayer>) {
                if (c.player == seat) eliminate_seat(s, seat);  // a seat can only leave itself
            } else if constexpr (std::is_same_v<T, cmd::AttackGround>) {
                for_each_named_unit(s, c.unit_ids, seat, [&](Unit& u) {
                    // Units that are not catapults ignore the order and keep their current orders.
                    if (u.unit_type != UnitType::Catapult) return;
                    u.attack_ground = c.target;  // ground targets are never snapped
                    u.attack_target.reset();
                    u.attack_moving = true;
                });
            } else if constexpr (std::is_same_v<T, cmd::SetSpawnType>) {
                Building* b = own_building(s, c.building_id, seat);
                // Only `Squarracks` can change spawn type. Changing it resets progress without the
                // refund that `toggle_spawn` gives.
                if (b == nullptr || b->kind != BuildingKind::Squarracks) return;
                b->spawn_type = c.unit_type;
                b->spawn_progress = 0;
            }
        },
        command.command.variant);
}

void apply_commands(GameState& state) {
    std::vector<PlayerCommand> queue;
    // The swap takes the whole queue at once and leaves `pending_commands` empty while commands
    // run.
    queue.swap(state.pending_commands);
    // Units may have changed since the last tick, so the index is rebuilt before any `own_unit`
    // lookup.
    state.unit_index.rebuild(state.units);
    // A fresh, zeroed budget on each call makes the order cap per tick.
    OrderBudget budget{};
    for (const PlayerCommand& command : queue) {
        // The seat check must come first, because `apply_command` indexes the budget and per-seat
        // arrays by seat.
        if (!has_valid_seat(command)) continue;  // outside the game: replays and bots may carry it
        apply_command(state, command, budget);
    }
    // Hand the storage back so the next tick's submissions reuse it.
    queue.clear();
    state.pending_commands.swap(queue);
}

}  // namespace quill
