// The tick: nine timed phases in a fixed order, the bookkeeping between them, the win check.
#include "sim/tick.h"

#include <algorithm>
#include <chrono>

#include "sim/apply_command.h"
#include "sim/combat.h"
#include "sim/economy.h"
#include "sim/game.h"
#include "sim/loot.h"
#include "sim/movement.h"
#include "sim/projectile.h"
#include "sim/resource.h"
#include "sim/separation.h"
#include "sim/star.h"

namespace quill {

namespace {

// The profiler's clock: the only clock the engine reads, and nothing it measures flows
// back into the match.
using Clock = std::chrono::steady_clock;

// The result is whole seconds plus leftover nanoseconds, and a negative duration clamps to zero.
// For example, 1,500,000,000 ns becomes {1, 500000000}.
TickDuration to_tick_duration(Clock::duration d) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    const uint64_t total = ns < 0 ? 0 : static_cast<uint64_t>(ns);
    return TickDuration{total / 1'000'000'000u, static_cast<uint32_t>(total % 1'000'000'000u)};
}

// Runs the step once and returns its wall time. Calls can nest: movement_time includes the four
// inner timings taken inside it.
template <typename F>
TickDuration timed(F&& step) {
    const Clock::time_point start = Clock::now();
    step();
    return to_tick_duration(Clock::now() - start);
}

// The squares of 120 (healing aura reach) and 400 (how far a new star must be from every base).
// Squared values let the checks skip the square root.
constexpr float AURA_RADIUS_SQ = 14400.0f;
constexpr uint32_t NEW_STAR_ATTEMPTS = 50;
constexpr float NEW_STAR_EDGE_MARGIN = 100.0f;
constexpr float NEW_STAR_BASE_CLEARANCE_SQ = 160000.0f;

using UpgradeTable = std::array<UpgradeBonuses, MAX_PLAYERS>;

// Fills one entry per seat below min(num_players, MAX_PLAYERS) and leaves the rest default. The
// table is built once per tick after spawning and shared by movement and every combat call, so
// buildings lost mid-tick change bonuses only from the next tick.
UpgradeTable build_upgrade_table(const GameState& s) {
    UpgradeTable table{};
    const uint32_t seats = std::min<uint32_t>(s.num_players, MAX_PLAYERS);
    for (uint32_t seat = 0; seat < seats; ++seat)
        table[seat] = UpgradeBonuses::from_buildings(s.buildings, static_cast<PlayerId>(seat));
    return table;
}

// Buildings changed since the last rebuild: obstacles, cached flow fields and the building
// grid all describe the old layout.
void rebuild_building_structures(GameState& s) {
    if (!s.buildings_dirty) return;
    s.map.rebuild_building_obstacles(s.buildings);
    // Cached flow fields were routed around the old obstacles, so they are dropped and recomputed
    // against the new layout.
    s.flow_field_cache.clear();
    s.building_grid.rebuild_from(s.buildings);
    s.buildings_dirty = false;
}

}  // namespace

// Any star with hp at or below zero yields one item, drawn from s.rng and given the next entity
// id. The draw order follows the star list, which keeps the random sequence the same from run to
// run.
void drop_loot_of_dead_stars(GameState& s) {
    // Loot is drawn in star order as each dead star is met; nothing else draws in between,
    // so this single pass equals collecting first and drawing after.
    for (const Star& star : s.stars) {
        if (star.hp > 0) continue;
        const auto [kind, rarity] = generate_loot(s.rng, star.tier);
        s.dropped_items.push_back(DroppedItem{s.next_entity_id, star.pos, kind, rarity});
        s.next_entity_id += 1;
    }
    // Dead stars are removed only after the loop, so the loop above can run over the list without
    // it shrinking underneath.
    std::erase_if(s.stars, [](const Star& star) { return star.hp <= 0; });
}

// Each pickup becomes an event stamped with the current tick and the picking seat.
void pick_up_items(GameState& s) {
    for (ItemPickup& p : process_item_pickups(s.dropped_items, s.units, s.player_buffs))
        s.events.push_back(GameEvent{std::move(p.text), p.pos, s.tick_count, p.seat});
}

// An event stamped later than now counts as age 0, so the unsigned subtraction cannot wrap into a
// huge age and drop it too early.
void age_events(GameState& s) {
    const uint32_t now = s.tick_count;
    std::erase_if(s.events, [now](const GameEvent& e) {
        const uint32_t age = now >= e.tick ? now - e.tick : 0;
        return age > EVENT_MAX_AGE_TICKS;
    });
}

// Only positive pending amounts are credited and then zeroed. A zero or negative pending value is
// skipped and left in place.
void pay_bonus_hematite(GameState& s) {
    const uint32_t seats = std::min<uint32_t>(s.num_players, MAX_PLAYERS);
    for (uint32_t seat = 0; seat < seats; ++seat) {
        int32_t& pending = s.player_buffs[seat].pending_hematite;
        if (pending <= 0) continue;
        s.resources[seat] = add_resources(s.resources[seat], pending);
        pending = 0;
    }
}

// Units of seats at or above MAX_PLAYERS are skipped, and healing is capped at the unit's maximum.
// For example, hp 95 with regen 10 and max 100 ends at 100.
void regenerate_units(GameState& s) {
    for (Unit& u : s.units) {
        if (u.owner >= MAX_PLAYERS) continue;
        const int32_t regen = s.player_buffs[u.owner].health_regen;
        if (regen <= 0) continue;
        const int32_t max_hp = unit_max_hp(u, s.player_buffs);
        if (u.hp >= max_hp) continue;
        // 64-bit: a file-provided regeneration may be near the i32 limit.
        u.hp = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(u.hp) + regen, max_hp));
    }
}

// Each seat with a Hematite that has the HealingAura upgrade heals its own units within 120 of the
// seat's base centroid by 1 hp per call, never past max hp.
void apply_healing_aura(GameState& s) {
    // Every aura source of a seat is centred on the same point (the mean of the seat's
    // non-tower buildings), so "first matching source" reduces to one test per seat.
    std::array<bool, MAX_PLAYERS> has_aura{};
    for (const Building& b : s.buildings) {
        if (b.owner < MAX_PLAYERS && b.kind == BuildingKind::Hematite &&
            b.levels[static_cast<size_t>(UpgradeType::HealingAura)] != 0)
            has_aura[b.owner] = true;
    }
    std::array<Position, MAX_PLAYERS> centre{};
    for (size_t seat = 0; seat < MAX_PLAYERS; ++seat) {
        if (!has_aura[seat]) continue;
        // The Hematite itself counts, so the seat has at least one building here.
        centre[seat] = *s.base_centroid(static_cast<PlayerId>(seat));
    }
    for (Unit& u : s.units) {
        if (u.owner >= MAX_PLAYERS || !has_aura[u.owner]) continue;
        const float dx = u.pos.x - centre[u.owner].x;
        const float dy = u.pos.y - centre[u.owner].y;
        if (dx * dx + dy * dy > AURA_RADIUS_SQ) continue;
        if (u.hp < unit_max_hp(u, s.player_buffs)) u.hp += 1;
    }
}

// Tries up to 50 random points at least 100 inside the map edges. A point is rejected if it is off
// the grid, on a mountain or within 400 of any base. Each attempt draws two numbers and a success
// draws one more for the tier, so rejections shift later draws. If all 50 fail, no star is added.
void spawn_new_star(GameState& s) {
    const GameMap& map = s.map;
    for (uint32_t attempt = 0; attempt < NEW_STAR_ATTEMPTS; ++attempt) {
        const float x = s.rng.gen_range_f32(NEW_STAR_EDGE_MARGIN, map.width - NEW_STAR_EDGE_MARGIN);
        const float y = s.rng.gen_range_f32(NEW_STAR_EDGE_MARGIN, map.height - NEW_STAR_EDGE_MARGIN);
        const int32_t cx = cell_of(x, map.cell_size);
        const int32_t cy = cell_of(y, map.cell_size);
        if (!cell_in_grid(cx, cy, map.cols, map.rows) || map.tiles[cy][cx] == Terrain::Mountain)
            continue;
        const bool near_base = std::any_of(map.bases.begin(), map.bases.end(), [&](const Position& b) {
            const float dx = x - b.x;
            const float dy = y - b.y;
            return dx * dx + dy * dy < NEW_STAR_BASE_CLEARANCE_SQ;
        });
        if (near_base) continue;
        const uint32_t n = s.rng.gen_range_u32(0, 10);
        // n up to 5 gives Weak, 6 to 8 gives Medium, and anything higher gives Strong.
        const StarTier tier = n <= 5 ? StarTier::Weak : (n <= 8 ? StarTier::Medium : StarTier::Strong);
        s.stars.push_back(make_star(s.next_entity_id, Position{x, y}, tier));
        s.next_entity_id += 1;
        return;
    }
}

// A seat is alive through any unit or any production building, depending on the win condition. No
// living seat sets result 2. Exactly one sets result 1 and records the winner. Two or more leave
// the result unchanged.
void check_win(GameState& s) {
    if (s.win_condition == WinCondition::Never) return;
    const uint32_t seats = std::min<uint32_t>(s.num_players, MAX_PLAYERS);
    std::array<bool, MAX_PLAYERS> alive{};
    if (s.win_condition == WinCondition::EliminateAllUnits) {
        for (const Unit& u : s.units)
            if (u.owner < seats) alive[u.owner] = true;
    } else {
        for (const Building& b : s.buildings)
            if (b.owner < seats && is_production_building(b.kind)) alive[b.owner] = true;
    }
    uint32_t alive_count = 0;
    PlayerId last_alive = 0;
    for (uint32_t seat = 0; seat < seats; ++seat) {
        if (!alive[seat]) continue;
        alive_count += 1;
        last_alive = static_cast<PlayerId>(seat);
    }
    if (alive_count == 0) {
        s.game_result = 2;
    } else if (alive_count == 1) {
        s.game_result = 1;
        s.winner = last_alive;
    }
}

// Per-seat counts skip owners at or above MAX_PLAYERS, but total_units counts every unit.
TickSnapshot GameState::snapshot_with(const TickTimings& t) const {
    TickSnapshot snap{t};  // the counts below start at zero
    for (const Unit& u : units)
        if (u.owner < MAX_PLAYERS) snap.units_per_player[u.owner] += 1;
    snap.total_units = units.size();
    for (const Building& b : buildings)
        if (b.owner < MAX_PLAYERS) snap.buildings_per_player[b.owner] += 1;
    snap.resources = resources;
    snap.num_players = num_players;
    snap.projectile_count = projectiles.size();
    snap.star_count = stars.size();
    snap.item_count = dropped_items.size();
    snap.flow_field_cache_size = flow_field_cache.size();
    snap.game_tick = tick_count;
    return snap;
}

// Once a result is set, the tick changes nothing and returns a snapshot with zero timings.
// tick_count also stops advancing.
TickSnapshot GameState::tick_profiled() {
    if (game_result != 0) return snapshot_with(TickTimings{});

    TickTimings t;
    const Clock::time_point tick_start = Clock::now();

    t.commands_time = timed([&] { apply_commands(*this); });
    // The grid is rebuilt after commands so that resource control sees this tick's unit list.
    unit_grid.rebuild(units);
    t.resource_control_time = timed([&] { update_resource_control(map.resource_nodes, units, unit_grid); });
    t.income_time = timed([&] {
        // Income is paid only on even ticks.
        if (tick_count % 2 == 0) pay_income(*this);
    });
    t.spawning_time = timed([&] { run_spawning(*this); });
    // After Spawning, so this tick's new units were placed against the old obstacles.
    rebuild_building_structures(*this);
    const UpgradeTable bonuses = build_upgrade_table(*this);

    t.movement_time = timed([&] {
        movement_preamble(*this);
        t.target_tracking_time = timed([&] { track_targets(*this); });
        t.flow_fields_time = timed([&] { update_flow_fields(*this); });
        t.hold_positions_time = timed([&] { compute_hold_positions(*this, true); });
        t.apply_movement_time = timed([&] { apply_movement(*this, bonuses); });
    });
    t.separation_time = timed([&] { run_separation_phase(*this); });

    // A second grid is rebuilt after movement and separation, so the star, firing and flight code
    // sees final positions for this tick.
    combat_unit_grid.rebuild(units);
    // The value is reset just before flight. Comparing the count after combat marks the layout
    // dirty when flight or combat changes the number of buildings.
    size_t buildings_before_flight = buildings.size();
    t.projectiles_time = timed([&] {
        // Stars act first, in the order the star header requires, before any unit or tower fires.
        update_star_aggro(stars, units, combat_unit_grid);
        move_stars(stars, units, map, combat_unit_grid);
        star_melee_combat(stars, units, tick_count, map, combat_unit_grid);
        star_fire_projectiles(stars, units, projectiles, map, combat_unit_grid);
        star_charge_aoe(stars, units, tick_count, combat_unit_grid);

        collect_firing_units(units, combat_scratch);
        fire_circle_projectiles(units, buildings, stars, player_buffs, bonuses, projectiles,
                                combat_unit_grid, building_grid, map, rng, combat_scratch);
        fire_catapult_projectiles(units, buildings, stars, player_buffs, bonuses, projectiles,
                                  combat_unit_grid, building_grid, map, combat_scratch);
        fire_arrow_tower_projectiles(buildings, units, projectiles, map, player_buffs, combat_unit_grid,
                                     combat_scratch);

        buildings_before_flight = buildings.size();
        update_projectiles(projectiles, units, buildings, stars, player_buffs, bonuses, tick_count,
                           combat_unit_grid, building_grid, combat_scratch, map);
    });
    t.combat_time = timed([&] {
        resolve_combat(units, buildings, stars, player_buffs, bonuses, tick_count, combat_unit_grid,
                       combat_scratch, map);
        if (buildings.size() != buildings_before_flight) buildings_dirty = true;
        // This runs after resolve_combat, so stars killed this tick drop loot, and their items can
        // be picked up in the same tick.
        drop_loot_of_dead_stars(*this);
        pick_up_items(*this);
        age_events(*this);
        pay_bonus_hematite(*this);
        if (tick_count % REGEN_INTERVAL_TICKS == 0) regenerate_units(*this);
        if (tick_count % AURA_INTERVAL_TICKS == 0) apply_healing_aura(*this);
        // No new star spawns at tick 0, even though 0 is a multiple of the interval.
        if (tick_count != 0 && tick_count % NEW_STAR_INTERVAL_TICKS == 0) spawn_new_star(*this);
    });
    t.win_check_time = timed([&] { check_win(*this); });

    // The total is taken before the tick counter moves and before any checksum, so checksum time
    // is never counted.
    t.total_time = to_tick_duration(Clock::now() - tick_start);
    tick_count += 1;
    // tick_count has already been incremented, so a checksum is stored under the count of ticks
    // completed. With interval N, the first one is taken after N ticks.
    if (checksums && tick_count % CHECKSUM_INTERVAL_TICKS == 0)
        checksums->emplace_back(tick_count, checksum());
    t.tick = tick_count;
    t.flow_fields_computed = flow_fields_computed;
    return snapshot_with(t);
}

// Runs the same tick and throws away the snapshot and timings.
void GameState::tick() { (void)tick_profiled(); }

}  // namespace quill
