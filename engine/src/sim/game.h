// The whole state of one match: map, entities, economy, random stream, command queue, recording, work buffers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/result.h"
#include "core/rng.h"
#include "sim/combat_scratch.h"
#include "sim/command.h"
#include "sim/entity.h"
#include "sim/scenario_config.h"
#include "sim/movement.h"
#include "sim/separation.h"
#include "sim/tick.h"
#include "world/fow.h"
#include "world/map.h"
#include "world/pathfinding.h"
#include "world/spatial_grid.h"
#include "world/terrain_config.h"

namespace quill {

inline constexpr int32_t STARTING_RESOURCES = 200;
// Radius queries on building_grid add this margin, so the cells they cover stay a superset of
// the circle despite f32 rounding at its radius.
inline constexpr float BUILDING_QUERY_MARGIN = 1.0f;

// (column, row) of a map cell; compares by column, then row, as signed integers.
using GoalCell = std::pair<int32_t, int32_t>;
struct GoalCellCount {
    int32_t col = 0;
    int32_t row = 0;
    uint32_t count = 0;

    bool operator==(const GoalCellCount&) const = default;
};

// Replay files larger than this are refused before they are read; a recording whose file would
// pass it is given up.
inline constexpr uint64_t MAX_REPLAY_BYTES = uint64_t{256} << 20;
// Every key a replay's readers know is far shorter: a longer one is unknown, and only its first
// MAX_REPLAY_KEY_BYTES + 1 bytes are held while its value is passed over. Metadata keys, which
// the game names itself, are as short.
inline constexpr size_t MAX_REPLAY_KEY_BYTES = 1024;
// Playback submits the batches of one tick together: a replay that gives one tick more commands
// is refused, and a recording that would is given up. Eight bots at their cap stay far below it.
inline constexpr size_t MAX_REPLAY_COMMANDS_PER_TICK = size_t{1} << 20;

// One submitted batch: the tick_count at submission (the tick that applies it) and its commands.
using RecordedBatch = std::pair<uint32_t, std::vector<PlayerCommand>>;

// What a recording counts so that the replay made of it loads again: a recording that would
// break one of the loader's limits is given up at once (its batches freed), and only the reason
// is kept.
struct RecordingTally {
    uint64_t frame_bytes = 0;  // the frames' JSON text so far, commas included
    uint32_t run_tick = 0;     // the tick of the last batch, and the commands recorded at it
    size_t run_commands = 0;
    std::string given_up;      // why the recording was given up; empty while it holds
};
// (tick_count after the tick, GameState::checksum) every 24 ticks.
using ChecksumEntry = std::pair<uint32_t, uint64_t>;
// (seat index, item, rarity) of an item a seat starts the match with.
using StartingBuff = std::tuple<size_t, ItemKind, ItemRarity>;

// Unit id -> position in GameState::units. Refilled, never reallocated, by the Commands
// phase. Units are appended with rising ids and removed in order, so the entries are
// normally already sorted; an unsorted list is sorted once (ids are unique, so the
// lookup result is the same either way).
struct UnitIndex {
    std::vector<std::pair<uint32_t, uint32_t>> entries;  // (id, index), ascending by id

    void rebuild(const std::vector<Unit>& units);
    // Position of the unit with this id, or nothing.
    std::optional<size_t> find(uint32_t id) const;
};

struct GameState {
    GameMap map;
    std::vector<Unit> units;
    std::vector<Building> buildings;
    std::vector<Projectile> projectiles;
    std::vector<Star> stars;
    std::vector<DroppedItem> dropped_items;
    std::array<PlayerBuffs, MAX_PLAYERS> player_buffs{};
    std::vector<GameEvent> events;
    std::vector<PlayerCommand> pending_commands;  // applied by the next tick, in order
    FlowFieldCache flow_field_cache;
    std::optional<WallDistanceGrid> wall_distance;
    CombatScratch combat_scratch;
    // Work buffers of Movement and Separation: cleared, never shrunk, between ticks.
    std::vector<float> separation_push_x;
    std::vector<float> separation_push_y;
    SeparationScratch separation_scratch;  // bucket map storage of the Separation phase
    MovementScratch movement_scratch;      // search helpers and goal tally of the Movement phase
    std::vector<uint8_t> in_range_flags;
    std::vector<GoalCell> goal_cells;
    std::vector<GoalCellCount> goal_cell_counts;
    std::vector<std::optional<Position>> unit_goals;
    std::vector<std::pair<size_t, uint32_t>> new_targets;  // (unit index, target id)
    FogBucketCache fog_bucket_cache;
    UnitIndex unit_index;
    std::array<std::vector<uint8_t>, MAX_PLAYERS> fog{};  // per seat, cols x rows, row-major
    std::array<int32_t, MAX_PLAYERS> fog_stamp{};         // tick of the last computation, -1 never
    std::optional<std::vector<RecordedBatch>> recording;
    std::optional<std::vector<ChecksumEntry>> checksums;
    SpatialGrid unit_grid;         // refilled after the Commands phase
    SpatialGrid combat_unit_grid;  // refilled at the start of the Projectiles phase
    SpatialGrid building_grid;     // refilled whenever buildings_dirty is set
    std::array<int32_t, MAX_PLAYERS> resources{};
    // Per seat: flat income per income tick, and the multiplier of spawn and upgrade prices.
    std::array<int32_t, MAX_PLAYERS> base_income{};
    std::array<float, MAX_PLAYERS> cost_mult{};
    ChaCha8Rng rng;
    uint32_t num_players = 2;
    uint32_t tick_count = 0;
    uint32_t next_entity_id = 0;
    uint32_t flow_fields_computed = 0;
    uint8_t game_result = 0;  // 0 running, 1 won (see winner), 2 draw
    PlayerId winner = 0;
    bool buildings_dirty = true;  // obstacles, flow-field cache and building_grid need a rebuild
    WinCondition win_condition = WinCondition::DestroyMilitaryBuildings;
    // Last, away from what the tick touches: only submit_commands reads it, while recording.
    RecordingTally recording_tally;

    // --- Construction ---

    // The starting state on a generated map: eight buildings per seat around its base,
    // one star per star spawn, 200 Hematite each. The seat count is the map's, clamped to 2..8.
    static GameState new_from_map(GameMap map, uint64_t seed);
    // Generates the map, builds the state on it, then applies the scenario. Starting units
    // need a world of at least 100 x 100.
    static GameState new_with_scenario(uint64_t seed, uint32_t num_players,
                                       const TerrainGenConfig& terrain,
                                       const ScenarioConfig& scenario, float width, float height);
    // new_with_scenario with the default scenario.
    static GameState new_with_terrain_config(uint64_t seed, uint32_t num_players,
                                             const TerrainGenConfig& terrain, float width,
                                             float height);

    // --- Commands and recording ---

    // Queues the batch for the next tick; records a copy first when recording and non-empty.
    // A batch that would make the replay unloadable (larger than MAX_REPLAY_BYTES, an id list
    // past MAX_ORDER_UNIT_IDS, a tick past MAX_REPLAY_COMMANDS_PER_TICK) gives the recording up;
    // the match goes on.
    void submit_commands(std::vector<PlayerCommand> batch);
    // Starts recording batches and collecting checksums, both from empty.
    void start_recording();
    // Ends recording and checksum collection; returns the recorded batches (empty if none), or
    // why the recording was given up.
    Result<std::vector<RecordedBatch>> take_recording();
    // Returns the collected checksums and leaves collection on with an empty list.
    std::vector<ChecksumEntry> take_checksums();
    // True between start_recording and take_recording.
    bool is_recording() const { return recording.has_value(); }
    // FNV-1a 64 over tick, resources and the entities in id order (never raw bytes).
    uint64_t checksum() const;

    // --- Queries (seats 0..7) ---

    std::vector<const Unit*> units_for_player(PlayerId seat) const;
    std::vector<const Building*> buildings_for_player(PlayerId seat) const;
    // Mean position of the seat's non-tower buildings, or nothing when it has none.
    std::optional<Position> base_centroid(PlayerId seat) const;

    // --- Items and fog (seats 0..7) ---

    // Applies each item to its seat's buffs; entries for seats above 7 are skipped.
    void apply_starting_buffs(const std::vector<StartingBuff>& items);
    // Recomputes the seat's visibility grid from its own units and buildings.
    void recompute_fow(PlayerId seat);
    // Makes every cell visible to the seat.
    void fow_full_visibility(PlayerId seat);

    // --- The tick (tick.cpp) ---

    // Runs one tick of nine timed phases and returns its profile. After game over it changes
    // nothing and returns a zero-timed snapshot of the state.
    TickSnapshot tick_profiled();
    // tick_profiled without the snapshot (replay playback).
    void tick();
    // The snapshot of the current state with the given timing part.
    TickSnapshot snapshot_with(const TickTimings& timings) const;
};

// The scenario part of new_with_scenario, on a freshly built state: win condition, starting
// resources and starting Squares in rows of four at each base.
void apply_scenario(GameState& state, const ScenarioConfig& scenario);

// Maximum hp of a unit: its owner's hp_mult times its type's base hp, truncated.
int32_t unit_max_hp(const Unit& unit, const std::array<PlayerBuffs, MAX_PLAYERS>& buffs);

// A new star at its home with full hp, its tier's charge cooldown and no aggro.
Star make_star(uint32_t id, Position pos, StarTier tier);
// Weak 300, Medium 750, Strong 1,500.
int32_t star_max_hp(StarTier tier);
// Weak 0, Medium 300, Strong 240.
uint32_t star_initial_charge_cooldown(StarTier tier);

}  // namespace quill
