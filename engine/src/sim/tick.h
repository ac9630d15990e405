// One step of game time: the tick's snapshot record and the bookkeeping steps it runs between phases.
#pragma once

#include <array>
#include <cstdint>

namespace quill {

struct GameState;

// A monotonic clock difference, as the profiler wants it: whole seconds plus nanoseconds below 10^9.
struct TickDuration {
    uint64_t secs = 0;
    uint32_t nanos = 0;

    bool operator==(const TickDuration&) const = default;
};

// What the tick measured: the 14 durations in profiler order, the new tick number and the
// flow fields computed. All zero for a tick that took the game-over short cut.
struct TickTimings {
    TickDuration total_time;
    TickDuration commands_time;
    TickDuration resource_control_time;
    TickDuration income_time;
    TickDuration spawning_time;
    TickDuration movement_time;
    TickDuration separation_time;
    TickDuration projectiles_time;
    TickDuration combat_time;
    TickDuration win_check_time;
    TickDuration target_tracking_time;
    TickDuration flow_fields_time;
    TickDuration hold_positions_time;
    TickDuration apply_movement_time;
    uint32_t tick = 0;                  // tick_count after the increment; 0 in the game-over short cut
    uint32_t flow_fields_computed = 0;  // 0..6

    bool operator==(const TickTimings&) const = default;
};

// One tick's profile, handed to the caller by value: what the tick measured, then counts
// that describe the state after the tick.
struct TickSnapshot : TickTimings {
    std::array<uint64_t, 8> units_per_player{};
    uint64_t total_units = 0;
    std::array<uint64_t, 8> buildings_per_player{};
    std::array<int32_t, 8> resources{};
    uint64_t num_players = 0;
    uint64_t projectile_count = 0;
    uint64_t star_count = 0;
    uint64_t item_count = 0;
    uint64_t flow_field_cache_size = 0;
    uint32_t game_tick = 0;  // tick_count when the snapshot was built

    bool operator==(const TickSnapshot&) const = default;
};

// Cadences of the tick, all tested against tick_count before its increment.
inline constexpr uint32_t CHECKSUM_INTERVAL_TICKS = 24;
inline constexpr uint32_t REGEN_INTERVAL_TICKS = 30;
inline constexpr uint32_t AURA_INTERVAL_TICKS = 24;
inline constexpr uint32_t NEW_STAR_INTERVAL_TICKS = 1200;
// Events live while tick_count - event.tick is at most this.
inline constexpr uint32_t EVENT_MAX_AGE_TICKS = 95;

// The steps of the tick that belong to no phase of their own. Each is a plain step on the
// state so tests can drive it alone; the tick calls them in its fixed order.

// Removes dead stars (hp <= 0) and drops one item for each, in star order, drawing loot
// from the match's generator.
void drop_loot_of_dead_stars(GameState& state);
// Hands dropped items to the first unit within reach and turns each pick-up into an event.
void pick_up_items(GameState& state);
// Removes events older than EVENT_MAX_AGE_TICKS.
void age_events(GameState& state);
// Pays each seat's pending bonus Hematite into its resources.
void pay_bonus_hematite(GameState& state);
// Regeneration item: every hurt unit gains health_regen hp, capped at its maximum.
void regenerate_units(GameState& state);
// HealingAura upgrade: +1 hp for hurt units within 120 of their seat's base centroid.
void apply_healing_aura(GameState& state);
// Up to 50 placement attempts for one new star; draws from the match's generator.
void spawn_new_star(GameState& state);
// Sets game_result / winner when at most one seat is still alive under the win condition.
void check_win(GameState& state);

}  // namespace quill
