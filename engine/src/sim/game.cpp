// Match construction, the command queue and its recording, the state checksum, queries and fog entry points.
#include "sim/game.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <variant>

#include "core/f32.h"
#include "core/json.h"

namespace quill {

namespace {

// Builds the starting state of a match from a generated map: eight buildings per seat placed
// around each base, then the stars, the per-seat economy and the spatial grids; apply_scenario
// then adds the win condition, resources and starting Squares. submit_commands queues batches for
// the next tick. Between start_recording and take_recording it also copies each non-empty batch,
// unless unrecordable finds the replay would break a loader limit; in that case the batches are
// dropped and only the reason is kept. checksum hashes the tick, resources and entities in id
// order with FNV-1a, so two runs can compare states.
constexpr uint64_t FNV_OFFSET_BASIS = 0xcbf29ce484222325ull;
constexpr uint64_t FNV_PRIME = 0x100000001b3ull;
// Added to the match seed so the match's stream differs from the map generator's.
constexpr uint64_t MATCH_SEED_OFFSET = 0xdeadbeefull;

constexpr int32_t BLOCK_BUILDING_HP = 1500;
constexpr int32_t TOWER_HP = 800;
// Buildings stand this far from the snapped base, toward the map centre.
constexpr float BLOCK_OFFSET = 60.0f;
constexpr float TOWER_NEAR_OFFSET = 55.0f;
constexpr float TOWER_FAR_OFFSET = 115.0f;
// A base this close to the centre line still faces +1 on that axis.
constexpr float CENTRE_SLACK = 100.0f;
constexpr float STARTING_UNIT_SPACING = 20.0f;
constexpr float STARTING_UNIT_EDGE_MARGIN = 50.0f;

// FNV-1a 64 fed with values widened to 64 bits, least significant byte first.
struct Fnv64 {
    // Every feed mixes exactly eight bytes into h, so the hash depends on how many values are fed
    // and in what order, not on their declared widths.
    uint64_t h = FNV_OFFSET_BASIS;

    void feed(uint64_t v) {
        // Low byte first: a u32 contributes its four bytes and then four zero bytes, which is what
        // the test's push_le64 reproduces.
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xffu;
            h *= FNV_PRIME;
        }
    }
    void feed_u32(uint32_t v) { feed(v); }
    // Widened through int64_t so negatives are sign-extended: -5 is fed as 0xfffffffffffffffb, not
    // as 0x00000000fffffffb.
    void feed_i32(int32_t v) { feed(static_cast<uint64_t>(static_cast<int64_t>(v))); }
    // Hashes the bit pattern rather than the value, so 0.0f and -0.0f give different checksums and
    // a one-ulp move changes the hash.
    void feed_f32(float v) { feed(std::bit_cast<uint32_t>(v)); }
    void feed_bool(bool v) { feed(v ? 1u : 0u); }
};

Building make_building(uint32_t id, PlayerId owner, BuildingKind kind, Position pos) {
    Building b{};
    b.pos = pos;
    b.id = id;
    // ArrowTowers start with 800 hp and every other kind with 1500.
    b.hp = kind == BuildingKind::ArrowTower ? TOWER_HP : BLOCK_BUILDING_HP;
    b.owner = owner;
    b.kind = kind;
    return b;
}

// The base of a seat, or the first base when the map lists fewer.
Position base_of(const GameMap& map, size_t seat) {
    if (seat < map.bases.size()) return map.bases[seat];
    return map.bases.front();
}

// +1 toward the centre from below it (or within the slack of it), else -1.
float toward_centre(float snapped, float size) {
    const float half = size * 0.5f;
    // With width 2500 the half is 1250: a snapped 1260 is not below it but lies within 100 of it,
    // so it faces +1; 2200 is 950 past it and faces -1.
    return (snapped < half || std::fabs(snapped - half) < CENTRE_SLACK) ? 1.0f : -1.0f;
}

void push_base_buildings(GameState& s, PlayerId seat) {
    const Position b = base_of(s.map, seat);
    const float c = s.map.cell_size;
    // Rounds the base to the nearest multiple of the cell size, with halves away from zero. With
    // cell size 20, 1250 / 20 = 62.5 rounds to 63, giving 1260.
    const Position snap{std::round(b.x / c) * c, std::round(b.y / c) * c};
    const float dx = toward_centre(snap.x, s.map.width);
    const float dy = toward_centre(snap.y, s.map.height);
    // Seat k owns building ids 8k to 8k+7. new_from_map relies on this when it starts the star ids
    // at 8 * num_players.
    const uint32_t first = 8u * seat;
    // The four block buildings form a square whose corners are the snapped base and points one
    // BLOCK_OFFSET toward the centre. Each tower uses the near offset behind the base or the far
    // offset past the block. With (1260, 300) and +1 on both axes, Circhery lands at (1320, 300),
    // the first tower at (1205, 245) and the last at (1375, 415).
    const struct {
        BuildingKind kind;
        float ox, oy;
    } layout[8] = {
        {BuildingKind::Squarracks, 0.0f, 0.0f},
        {BuildingKind::Circhery, BLOCK_OFFSET * dx, 0.0f},
        {BuildingKind::Triables, 0.0f, BLOCK_OFFSET * dy},
        {BuildingKind::Hematite, BLOCK_OFFSET * dx, BLOCK_OFFSET * dy},
        {BuildingKind::ArrowTower, -TOWER_NEAR_OFFSET * dx, -TOWER_NEAR_OFFSET * dy},
        {BuildingKind::ArrowTower, TOWER_FAR_OFFSET * dx, -TOWER_NEAR_OFFSET * dy},
        {BuildingKind::ArrowTower, -TOWER_NEAR_OFFSET * dx, TOWER_FAR_OFFSET * dy},
        {BuildingKind::ArrowTower, TOWER_FAR_OFFSET * dx, TOWER_FAR_OFFSET * dy},
    };
    for (uint32_t k = 0; k < 8; ++k) {
        const Position pos{snap.x + layout[k].ox, snap.y + layout[k].oy};
        s.buildings.push_back(make_building(first + k, seat, layout[k].kind, pos));
    }
}

// Into [50, size - 50]; max-of-min stays defined (no std::clamp precondition) on tiny worlds.
float clamp_to_margin(float v, float size) {
    // With size 2500, 2460 is lowered to 2450 and 10 is raised to 50. Below size 100, size - 50 is
    // under 50, so max makes every result 50.
    return std::max(STARTING_UNIT_EDGE_MARGIN, std::min(v, size - STARTING_UNIT_EDGE_MARGIN));
}

// Visits the entities of a list in ascending id order without copying them. Lists are
// kept in id order by every rule of the game, so the sort is normally skipped.
template <typename Entity, typename Visit>
void for_each_by_id(const std::vector<Entity>& list, Visit visit) {
    // A linear check first; only an unsorted list pays for the pointer copy and sort below.
    const bool sorted = std::is_sorted(list.begin(), list.end(),
                                       [](const Entity& a, const Entity& b) { return a.id < b.id; });
    if (sorted) {
        for (const Entity& e : list) visit(e);
        return;
    }
    std::vector<const Entity*> order;
    order.reserve(list.size());
    for (const Entity& e : list) order.push_back(&e);
    // The stable sort keeps equal ids in list order, so even duplicate ids hash in a fixed order.
    std::stable_sort(order.begin(), order.end(),
                     [](const Entity* a, const Entity* b) { return a->id < b->id; });
    for (const Entity* e : order) visit(*e);
}

}  // namespace

int32_t unit_max_hp(const Unit& unit, const std::array<PlayerBuffs, MAX_PLAYERS>& buffs) {
    // An owner outside the seat range gets multiplier 1. Otherwise the owner's multiplier for the
    // unit type's buff slot is used.
    const float mult = unit.owner < MAX_PLAYERS ? buffs[unit.owner].hp_mult[buff_slot(unit.unit_type)]
                                              : 1.0f;
    // sat_cast keeps an overflowing product in range: the test's 3e9 multiplier on 100 hp gives
    // INT32_MAX.
    return sat_cast<int32_t>(mult * static_cast<float>(unit_stats(unit.unit_type).max_hp));
}

void UnitIndex::rebuild(const std::vector<Unit>& units) {
    // clear keeps the capacity, so repeated rebuilds do not reallocate once the list has grown.
    entries.clear();
    for (size_t i = 0; i < units.size(); ++i)
        entries.emplace_back(units[i].id, static_cast<uint32_t>(i));
    // Pairs compare by id and then by index, so the sorted form is ascending by id. The sort runs
    // only when the units are out of id order.
    if (!std::is_sorted(entries.begin(), entries.end())) std::sort(entries.begin(), entries.end());
}

std::optional<size_t> UnitIndex::find(uint32_t id) const {
    // Searching for (id, 0) lands on the first entry whose id is at least id, because no index is
    // below 0.
    const auto it = std::lower_bound(entries.begin(), entries.end(), std::make_pair(id, 0u));
    if (it == entries.end() || it->first != id) return std::nullopt;
    return it->second;
}

GameState GameState::new_from_map(GameMap map, uint64_t seed) {
    GameState s;
    s.map = std::move(map);
    // A map listing 0 or 1 players still yields two seats and one listing 12 yields MAX_PLAYERS.
    // Seats beyond the map's bases are built on the first base by base_of.
    s.num_players = static_cast<uint32_t>(std::clamp<uint64_t>(s.map.num_players, 2, MAX_PLAYERS));
    s.rng = ChaCha8Rng::seed_from_u64(seed + MATCH_SEED_OFFSET);

    for (uint32_t seat = 0; seat < s.num_players; ++seat)
        push_base_buildings(s, static_cast<PlayerId>(seat));

    // Stars take the ids right after the buildings: with three seats the first star is 24.
    const uint32_t first_star_id = 8u * s.num_players;
    for (size_t i = 0; i < s.map.star_spawns.size(); ++i) {
        const StarSpawn& spawn = s.map.star_spawns[i];
        s.stars.push_back(make_star(first_star_id + static_cast<uint32_t>(i), spawn.pos, spawn.tier));
    }
    // The next free id follows the last star, for example 26 after two stars on a three-seat map.
    s.next_entity_id = first_star_id + static_cast<uint32_t>(s.map.star_spawns.size());

    for (uint32_t seat = 0; seat < MAX_PLAYERS; ++seat) {
        // Seats outside the match get no resources, but every seat gets a cost multiplier of 1.
        s.resources[seat] = seat < s.num_players ? STARTING_RESOURCES : 0;
        s.base_income[seat] = 0;
        s.cost_mult[seat] = 1.0f;
    }

    const float w = s.map.width;
    const float h = s.map.height;
    s.wall_distance = WallDistanceGrid::compute(s.map);
    s.unit_grid = SpatialGrid::new_for_world(w, h, UNIT_GRID_INV_CELL_SIZE);
    s.combat_unit_grid = SpatialGrid::new_for_world(w, h, UNIT_GRID_INV_CELL_SIZE);
    s.building_grid = SpatialGrid::new_for_world(w, h, BUILDING_GRID_INV_CELL_SIZE);

    // -1 marks a seat whose fog has never been computed; recompute_fow and fow_full_visibility
    // overwrite it with the tick.
    s.fog_stamp.fill(-1);
    s.tick_count = 0;
    s.flow_fields_computed = 0;
    s.game_result = 0;
    s.winner = 0;
    // Set so the first tick rebuilds building_grid and the obstacle data from the buildings just
    // placed.
    s.buildings_dirty = true;
    s.win_condition = WinCondition::DestroyMilitaryBuildings;
    return s;
}

GameState GameState::new_with_scenario(uint64_t seed, uint32_t num_players,
                                       const TerrainGenConfig& terrain,
                                       const ScenarioConfig& scenario, float width, float height) {
    GameState s = new_with_terrain_config(seed, num_players, terrain, width, height);
    apply_scenario(s, scenario);
    return s;
}

void apply_scenario(GameState& s, const ScenarioConfig& scenario) {
    s.win_condition = scenario.win_condition;
    // Only seated players are overwritten, and with any value given, zero and negatives included.
    if (scenario.starting_resources) {
        for (uint32_t seat = 0; seat < s.num_players; ++seat)
            s.resources[seat] = *scenario.starting_resources;
    }
    const uint32_t n = scenario.starting_units_per_player;
    // With no starting units the function stops here, leaving buildings_dirty as it was.
    if (n == 0) return;
    s.buildings_dirty = true;
    const float width = s.map.width;
    const float height = s.map.height;
    s.units.reserve(s.units.size() + static_cast<size_t>(n) * s.num_players);
    for (uint32_t seat = 0; seat < s.num_players; ++seat) {
        const Position base = base_of(s.map, seat);
        for (uint32_t j = 0; j < n; ++j) {
            // j % 4 gives the columns -30, -10, 10 and 30 around the base, and j / 4 gives rows 20
            // apart below it. With base (400, 400), unit 0 is at (370, 400), unit 3 at (430, 400)
            // and unit 4 at (370, 420).
            const float ox = (static_cast<float>(j % 4) - 1.5f) * STARTING_UNIT_SPACING;
            const float oy = static_cast<float>(j / 4) * STARTING_UNIT_SPACING;
            const Position pos{clamp_to_margin(base.x + ox, width), clamp_to_margin(base.y + oy, height)};
            // Ids continue from next_entity_id, so they follow the stars. Each Square starts at
            // its type's base max_hp, with no hp_mult applied.
            s.units.push_back(make_unit(s.next_entity_id, UnitType::Square, static_cast<PlayerId>(seat),
                                        pos, unit_stats(UnitType::Square).max_hp, 0.0f));
            s.next_entity_id += 1;
        }
    }
}

GameState GameState::new_with_terrain_config(uint64_t seed, uint32_t num_players,
                                             const TerrainGenConfig& terrain, float width,
                                             float height) {
    // Clamped before generation so the map is made for the same seat count that new_from_map will
    // clamp to.
    const uint32_t players = std::clamp<uint32_t>(num_players, 2, MAX_PLAYERS);
    return new_from_map(GameMap::generate_with_config(seed, players, terrain, width, height), seed);
}

Star make_star(uint32_t id, Position pos, StarTier tier) {
    Star s{};
    s.pos = pos;
    s.home = pos;
    s.id = id;
    s.max_hp = star_max_hp(tier);
    s.hp = s.max_hp;
    s.charge_cooldown = star_initial_charge_cooldown(tier);
    s.tier = tier;
    return s;
}

int32_t star_max_hp(StarTier tier) {
    switch (tier) {
        case StarTier::Weak: return 300;
        case StarTier::Medium: return 750;
        case StarTier::Strong: return 1500;
    }
    // Reached only for a value outside the three listed tiers, which falls back to the Weak value.
    return 300;
}

uint32_t star_initial_charge_cooldown(StarTier tier) {
    switch (tier) {
        case StarTier::Weak: return 0;
        case StarTier::Medium: return 300;
        case StarTier::Strong: return 240;
    }
    // Same fallback to the Weak value for an unlisted tier.
    return 0;
}

namespace {

// Room for everything in a replay file besides its frames and checksums: seed, settings, seats'
// economy and starting items, metadata; a few kilobytes in any match.
constexpr uint64_t REPLAY_HEADER_ALLOWANCE = 64 << 10;
// The longest checksum entry: [4294967295,18446744073709551615] and its comma.
constexpr uint64_t CHECKSUM_ENTRY_MAX_BYTES = 34;

// The replay's size, from above: its frames, the checksums of `ticks` ticks and its other fields.
uint64_t replay_size_bound(const RecordingTally& tally, uint32_t ticks) {
    // ticks / interval + 1 entries of at most 34 bytes each. At tick 200,000,000 with an interval
    // of 24 that is 8,333,334 entries, or 283,333,356 bytes, which alone passes the
    // 268,435,456-byte limit.
    return tally.frame_bytes + uint64_t{ticks / CHECKSUM_INTERVAL_TICKS + 1} * CHECKSUM_ENTRY_MAX_BYTES +
           REPLAY_HEADER_ALLOWANCE;
}

std::string too_large_reason(uint32_t tick) {
    // MAX_REPLAY_BYTES >> 20 gives the limit in MiB, 256.
    return "the replay would pass the " + std::to_string(MAX_REPLAY_BYTES >> 20) + " MiB a replay file may hold (at tick " +
           std::to_string(tick) + ")";
}

// Why this batch would leave a replay the loader refuses, or nothing.
std::optional<std::string> unrecordable(const std::vector<PlayerCommand>& batch, uint32_t tick, RecordingTally& tally) {
    // The id-list check comes first and returns before the tally is touched.
    for (const PlayerCommand& c : batch) {
        const std::vector<uint32_t>* list = unit_ids_of(c.command);
        const size_t ids = list ? list->size() : 0;
        if (ids > MAX_ORDER_UNIT_IDS)
            return "an order at tick " + std::to_string(tick) + " lists " + std::to_string(ids) + " unit ids; a replay holds at most " +
                   std::to_string(MAX_ORDER_UNIT_IDS);
    }
    // Commands given to one tick add up across batches; a new tick, or a tally that has recorded
    // nothing yet, restarts the count. Two batches of 524,289 at tick 0 reach 1,048,578, past the
    // 1,048,576 cap.
    tally.run_commands = tally.frame_bytes > 0 && tally.run_tick == tick ? tally.run_commands + batch.size() : batch.size();
    tally.run_tick = tick;
    if (tally.run_commands > MAX_REPLAY_COMMANDS_PER_TICK)
        return "tick " + std::to_string(tick) + " was given more than " + std::to_string(MAX_REPLAY_COMMANDS_PER_TICK) +
               " commands, more than a replay holds";
    JsonWriter w;
    write_command_batch(w, tick, batch);
    // The + 1 counts the separator between frames.
    tally.frame_bytes += w.text().size() + 1;
    // The bound uses the current tick, so the checksum entries expected up to this tick are
    // counted along with the frames.
    if (replay_size_bound(tally, tick) > MAX_REPLAY_BYTES) return too_large_reason(tick);
    return std::nullopt;
}

}  // namespace

void GameState::submit_commands(std::vector<PlayerCommand> batch) {
    // Once given_up is set, no further batch is examined or recorded. recording stays engaged, so
    // is_recording still reports true.
    if (recording && !batch.empty() && recording_tally.given_up.empty()) {
        if (std::optional<std::string> why = unrecordable(batch, tick_count, recording_tally)) {
            recording_tally.given_up = std::move(*why);
            // Swapping with an empty vector releases the storage of the recorded batches, which
            // clear would keep.
            std::vector<RecordedBatch>().swap(*recording);
        } else {
            // Copies the batch here, because the same batch is moved into pending_commands
            // afterwards.
            recording->emplace_back(tick_count, batch);
        }
    }
    // Empty batches reach here too, and append nothing.
    pending_commands.insert(pending_commands.end(), std::make_move_iterator(batch.begin()),
                            std::make_move_iterator(batch.end()));
}

void GameState::start_recording() {
    recording.emplace();
    // A fresh tally lets a recording that was given up before start over.
    recording_tally = RecordingTally{};
    checksums.emplace();
}

Result<std::vector<RecordedBatch>> GameState::take_recording() {
    checksums.reset();
    const bool was_recording = recording.has_value();
    std::vector<RecordedBatch> out;
    // Not recording leaves out empty, so the result is a success with no batches.
    if (recording) out = std::move(*recording);
    recording.reset();
    // The tally is reset whatever is returned, so the next recording starts clean.
    const RecordingTally tally = std::exchange(recording_tally, RecordingTally{});
    if (!tally.given_up.empty()) return Error{tally.given_up};
    // Checksums went on growing after the last batch.
    if (was_recording && replay_size_bound(tally, tick_count) > MAX_REPLAY_BYTES) return Error{too_large_reason(tick_count)};
    return out;
}

std::vector<ChecksumEntry> GameState::take_checksums() {
    std::vector<ChecksumEntry> out;
    if (checksums) out = std::move(*checksums);
    // Collection is switched on even if it was off, as the test of a state that never recorded
    // shows.
    checksums.emplace();
    return out;
}

uint64_t GameState::checksum() const {
    Fnv64 f;
    f.feed_u32(tick_count);
    // Only seated players' resources are hashed, so changing an unseated seat's resources leaves
    // the checksum alone.
    const uint32_t seats = std::min<uint32_t>(num_players, MAX_PLAYERS);
    for (uint32_t seat = 0; seat < seats; ++seat) f.feed_i32(resources[seat]);
    for_each_by_id(units, [&](const Unit& u) {
        f.feed_u32(u.id);
        f.feed_u32(u.owner);
        // The unit type is narrowed to its byte and then widened like every other value.
        f.feed_u32(static_cast<uint8_t>(u.unit_type));
        f.feed_i32(u.hp);
        f.feed_f32(u.pos.x);
        f.feed_f32(u.pos.y);
        f.feed_u32(u.cooldown);
        f.feed_u32(u.attack_flash);
    });
    for_each_by_id(buildings, [&](const Building& b) {
        // Buildings hash only id, hp and spawn state. Position, owner, levels and attack cooldown
        // are not part of the checksum.
        f.feed_u32(b.id);
        f.feed_i32(b.hp);
        f.feed_u32(b.spawn_progress);
        f.feed_bool(b.spawn_active);
    });
    for_each_by_id(stars, [&](const Star& s) {
        f.feed_u32(s.id);
        f.feed_i32(s.hp);
        f.feed_f32(s.pos.x);
        f.feed_f32(s.pos.y);
    });
    // Projectiles have no id: order them by their bits so both runs agree.
    std::vector<const Projectile*> shots;
    shots.reserve(projectiles.size());
    for (const Projectile& p : projectiles) shots.push_back(&p);
    // The key compares positions as unsigned bit patterns, not as floats, so a negative coordinate
    // sorts after every positive one. The damage is not in the key.
    const auto key = [](const Projectile* p) {
        return std::make_tuple(std::bit_cast<uint32_t>(p->pos.x), std::bit_cast<uint32_t>(p->pos.y),
                               p->ticks_left);
    };
    // Stable, so two shots with the same key keep their list order even if their damage differs.
    std::stable_sort(shots.begin(), shots.end(),
                     [&](const Projectile* a, const Projectile* b) { return key(a) < key(b); });
    for (const Projectile* p : shots) {
        f.feed_f32(p->pos.x);
        f.feed_f32(p->pos.y);
        f.feed_u32(p->ticks_left);
        f.feed_i32(p->damage);
    }
    return f.h;
}

std::vector<const Unit*> GameState::units_for_player(PlayerId seat) const {
    std::vector<const Unit*> out;
    // The pointers refer into units and stay valid only until that vector reallocates or its
    // elements move.
    for (const Unit& u : units)
        if (u.owner == seat) out.push_back(&u);
    return out;
}

std::vector<const Building*> GameState::buildings_for_player(PlayerId seat) const {
    std::vector<const Building*> out;
    for (const Building& b : buildings)
        if (b.owner == seat) out.push_back(&b);
    return out;
}

std::optional<Position> GameState::base_centroid(PlayerId seat) const {
    float sx = 0.0f;
    float sy = 0.0f;
    uint32_t n = 0;
    for (const Building& b : buildings) {
        // Towers are left out, so the centroid is the mean of the block buildings. Around a base
        // snapped to (1260, 300) that gives (1290, 330).
        if (b.owner != seat || b.kind == BuildingKind::ArrowTower) continue;
        sx += b.pos.x;
        sy += b.pos.y;
        n += 1;
    }
    // No non-tower buildings, or a seat with none at all, gives nothing instead of dividing by
    // zero.
    if (n == 0) return std::nullopt;
    return Position{sx / static_cast<float>(n), sy / static_cast<float>(n)};
}

void GameState::apply_starting_buffs(const std::vector<StartingBuff>& items) {
    for (const auto& [seat, kind, rarity] : items) {
        // Seats from 0 to 7 are applied even when they are outside the match.
        if (seat >= MAX_PLAYERS) continue;
        player_buffs[seat].apply_item(kind, rarity);
    }
}

void GameState::recompute_fow(PlayerId seat) {
    if (seat >= MAX_PLAYERS) return;
    // Uses the seat's vision multiplier and the shared fog_bucket_cache.
    fog[seat] = compute_fow_for_player(units, buildings, map, player_buffs[seat].vision_mult, seat,
                                       fog_bucket_cache);
    // The stamp records the tick the grid reflects.
    fog_stamp[seat] = static_cast<int32_t>(tick_count);
}

void GameState::fow_full_visibility(PlayerId seat) {
    if (seat >= MAX_PLAYERS) return;
    // One byte per cell, all set to 1. A 125 x 125 map gives 15,625 visible cells.
    fog[seat].assign(static_cast<size_t>(map.cols * map.rows), 1);
    fog_stamp[seat] = static_cast<int32_t>(tick_count);
}

}  // namespace quill
