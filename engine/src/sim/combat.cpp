// Melee combat and the damage rules that every attack shares: strike damage, height, counters.
#include "sim/combat.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/f32.h"
#include "core/worker_pool.h"
#include "sim/projectile.h"

namespace quill {

namespace {

// Squared reaches are compared with dist_sq, so no square root is taken: 169 = 13 x 13, 1089 = 33
// x 33, 1936 = 44 x 44. UNIT_REACH is the matching radius for grid queries.
constexpr float UNIT_REACH_SQ = 169.0f;
constexpr float BUILDING_REACH_SQ = 1089.0f;
constexpr float STAR_REACH_SQ = 1936.0f;
constexpr float UNIT_REACH = 13.0f;
// Cleave reaches units whose unit direction has a dot product of at least 0.707 with the swing
// direction, roughly 45 degrees either side.
constexpr float CLEAVE_MIN_COS = 0.707f;
constexpr float DIRECTION_FLOOR = 0.001f;
// A primary strike uses this base for every unit type. Only cleave uses base_damage.
constexpr uint32_t MELEE_BASE_DAMAGE = 15;
// Set on a strike and counted down by one on each tick without a strike.
constexpr uint32_t UNIT_MELEE_COOLDOWN = 18;
constexpr uint32_t ATTACK_FLASH = 6;

// Only these two types get melee targets or cooldown handling here.
bool strikes_in_melee(UnitType t) { return t == UnitType::Square || t == UnitType::Triangle; }

// This fallback return covers values outside the listed enumerators, as does the one in
// building_factor.
uint32_t base_damage(UnitType t) {
    switch (t) {
        case UnitType::Square: return 15;
        case UnitType::Circle: return 12;
        case UnitType::Triangle: return 15;
        case UnitType::Catapult: return 60;
    }
    return 15;
}

float building_factor(UnitType t) {
    switch (t) {
        case UnitType::Square: return 2.0f;
        case UnitType::Circle: return 0.2f;
        case UnitType::Triangle: return 0.2f;
        case UnitType::Catapult: return 3.0f;
    }
    return 1.0f;
}

// (to - from) / max(|to - from|, 0.001): the floor keeps stacked units from dividing by 0.
void unit_direction(Position from, Position to, float& out_x, float& out_y) {
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    // Stacked units give dx = dy = 0 and a zero direction. A zero direction fails the cleave cone
    // test.
    const float len = std::max(std::sqrt(dx * dx + dy * dy), DIRECTION_FLOOR);
    out_x = dx / len;
    out_y = dy / len;
}

// This is a strict ascending check, so a repeated id makes it false. Empty and one-element lists
// count as sorted.
template <typename T>
bool ids_ascending(const std::vector<T>& list) {
    for (std::size_t i = 1; i < list.size(); ++i) {
        if (!(list[i - 1].id < list[i].id)) return false;
    }
    return true;
}

template <typename T>
std::size_t find_by_id(const std::vector<T>& list, bool sorted, uint32_t id) {
    if (sorted) {
        const auto it = std::lower_bound(list.begin(), list.end(), id,
                                         [](const T& e, uint32_t v) { return e.id < v; });
        if (it != list.end() && it->id == id) return static_cast<std::size_t>(it - list.begin());
        return NOT_FOUND;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].id == id) return i;
    }
    return NOT_FOUND;
}

}  // namespace

int32_t truncate_damage(float v) { return sat_cast<int32_t>(v); }

// The sum is taken in 64 bits and clamped, so I32_MAX + 1 stays I32_MAX.
void add_damage(int32_t& acc, int32_t hit) {
    const int64_t sum = static_cast<int64_t>(acc) + hit;
    acc = static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
}

int32_t strike_damage(uint32_t base, std::size_t slot, const PlayerBuffs& buffs,
                      const UpgradeBonuses& bonuses) {
    // With base 15, damage_mult 1.0 and weapon level 2: 15 x 1.0 x (2 x 0.1 + 1) = 18.
    const float p = static_cast<float>(base) * buffs.damage_mult[slot];
    const float q = static_cast<float>(bonuses.weapon_damage[slot]) * 0.1f + 1.0f;
    return truncate_damage(p * q);
}

float height_factor(bool attacker_high, bool target_high) {
    if (attacker_high && !target_high) return 1.25f;
    if (target_high && !attacker_high) return 0.75f;
    return 1.0f;
}

float high_ground_multiplier(const GameMap& map, Position attacker, Position target) {
    return height_factor(map.is_high_ground(attacker.x, attacker.y),
                         map.is_high_ground(target.x, target.y));
}

float counter_multiplier(UnitType attacker, UnitType target) {
    // Checking both orders makes a countered attacker deal half damage. For example, a Square
    // hitting a Circle gets 0.5, and a Catapult hitting a Triangle gets 0.5.
    const auto counters = [](UnitType a, UnitType t) {
        return (a == UnitType::Square && t == UnitType::Triangle) ||
               (a == UnitType::Triangle && t == UnitType::Circle) ||
               (a == UnitType::Circle && t == UnitType::Square) ||
               (a == UnitType::Triangle && t == UnitType::Catapult);
    };
    if (counters(attacker, target)) return 1.5f;
    if (counters(target, attacker)) return 0.5f;
    return 1.0f;
}

IdLookup make_id_lookup(const std::vector<Unit>& units, const std::vector<Building>& buildings,
                        const std::vector<Star>& stars) {
    // Checks sortedness once per call, so each later lookup can choose bisection.
    return IdLookup{ids_ascending(units), ids_ascending(buildings), ids_ascending(stars)};
}

std::size_t find_unit(const IdLookup& lookup, const std::vector<Unit>& units, uint32_t id) {
    return find_by_id(units, lookup.units_sorted, id);
}

std::size_t find_building(const IdLookup& lookup, const std::vector<Building>& buildings,
                          uint32_t id) {
    return find_by_id(buildings, lookup.buildings_sorted, id);
}

std::size_t find_star(const IdLookup& lookup, const std::vector<Star>& stars, uint32_t id) {
    return find_by_id(stars, lookup.stars_sorted, id);
}

namespace {

// These references are shared by the target searches and the strikes. The searches only read them,
// and the strikes write only scratch.
struct MeleeContext {
    std::vector<Unit>& units;
    const std::vector<Building>& buildings;
    const std::vector<Star>& stars;
    const std::array<PlayerBuffs, 8>& buffs;
    const SpatialGrid& grid;
    CombatScratch& scratch;
    const GameMap& map;
};

// There is one truncation of height x (counter x damage). With damage 15, counter 1.5 and height
// 1.25: 22.5 x 1.25 = 28.125, truncated to 28. The cleave direction points at the struck unit.
void strike_unit(MeleeContext& c, std::size_t i, std::size_t j, int32_t damage) {
    const Unit& u = c.units[i];
    const Unit& v = c.units[j];
    const float counter = counter_multiplier(u.unit_type, v.unit_type);
    const float height = high_ground_multiplier(c.map, u.pos, v.pos);
    add_damage(c.scratch.unit_damage[j],
               truncate_damage(height * (counter * static_cast<float>(damage))));
    c.scratch.melee_struck[i] = true;
    if (c.buffs[u.owner].cleave[buff_slot(u.unit_type)]) {
        CleaveSwing swing{};
        swing.unit_index = i;
        unit_direction(u.pos, v.pos, swing.dir_x, swing.dir_y);
        c.scratch.cleave_swings.push_back(swing);
    }
}

// No counter multiplier applies to buildings. A Square on level ground deals 15 x 1.0 x 2.0 = 30.
void strike_building(MeleeContext& c, std::size_t i, std::size_t b, int32_t damage) {
    const Unit& u = c.units[i];
    const float height = high_ground_multiplier(c.map, u.pos, c.buildings[b].pos);
    add_damage(c.scratch.building_damage[b],
               truncate_damage((static_cast<float>(damage) * height) *
                               building_factor(u.unit_type)));
    c.scratch.melee_struck[i] = true;
}

void strike_star(MeleeContext& c, std::size_t i, std::size_t s, int32_t damage) {
    const Unit& u = c.units[i];
    const float height = high_ground_multiplier(c.map, u.pos, c.stars[s].pos);
    add_damage(c.scratch.star_damage[s], truncate_damage(static_cast<float>(damage) * height));
    // Strikes run in list order, so the last striker in the list is the one recorded.
    c.scratch.star_last_attacker[s] = u.owner;
    c.scratch.melee_struck[i] = true;
}

// An ordered target is struck only if in reach; the striker never falls back to another.
MeleeTarget ordered_target(const MeleeContext& c, const IdLookup& lookup, std::size_t i,
                           uint32_t target_id) {
    const Unit& u = c.units[i];
    // Units, then buildings, then stars are searched. Ids are unique across the lists, so the
    // first match is the only one.
    if (const std::size_t j = find_unit(lookup, c.units, target_id); j != NOT_FOUND) {
        const Unit& v = c.units[j];
        if (j == i || v.owner == u.owner || dist_sq(u.pos, v.pos) > UNIT_REACH_SQ) return {};
        return {MeleeTargetKind::Unit, j};
    }
    if (const std::size_t b = find_building(lookup, c.buildings, target_id); b != NOT_FOUND) {
        const Building& bd = c.buildings[b];
        if (bd.owner == u.owner || dist_sq(u.pos, bd.pos) > BUILDING_REACH_SQ) return {};
        return {MeleeTargetKind::Building, b};
    }
    if (const std::size_t s = find_star(lookup, c.stars, target_id); s != NOT_FOUND) {
        // Stars have no owner, so any unit in reach may strike one.
        if (dist_sq(u.pos, c.stars[s].pos) > STAR_REACH_SQ) return {};
        return {MeleeTargetKind::Star, s};
    }
    return {};
}

MeleeTarget nearest_target(const MeleeContext& c, std::size_t i) {
    const Unit& u = c.units[i];
    std::size_t best = NOT_FOUND;
    float best_sq = 0.0f;
    // Cells holding only the striker's own seat hold no candidate: a crowd is stepped over.
    for_each_enemy_candidate(c.grid, c.scratch.cell_seats, u.pos.x, u.pos.y, UNIT_REACH, u.owner, [&](std::size_t j) {
        if (j == i) return;
        const Unit& v = c.units[j];
        if (v.owner == u.owner) return;
        const float d = dist_sq(u.pos, v.pos);
        if (d > UNIT_REACH_SQ) return;
        if (best == NOT_FOUND || d < best_sq) {
            best = j;
            best_sq = d;
        }
    });
    if (best != NOT_FOUND) return {MeleeTargetKind::Unit, best};
    // Buildings are scanned only when no enemy unit is in reach, so a unit always wins over a
    // nearer building, and a building over a star.
    for (std::size_t b = 0; b < c.buildings.size(); ++b) {
        const Building& bd = c.buildings[b];
        if (bd.owner == u.owner) continue;
        const float d = dist_sq(u.pos, bd.pos);
        if (d > BUILDING_REACH_SQ) continue;
        if (best == NOT_FOUND || d < best_sq) {
            best = b;
            best_sq = d;
        }
    }
    if (best != NOT_FOUND) return {MeleeTargetKind::Building, best};
    for (std::size_t s = 0; s < c.stars.size(); ++s) {
        const float d = dist_sq(u.pos, c.stars[s].pos);
        if (d > STAR_REACH_SQ) continue;
        if (best == NOT_FOUND || d < best_sq) {
            best = s;
            best_sq = d;
        }
    }
    if (best != NOT_FOUND) return {MeleeTargetKind::Star, best};
    return {};
}

// What unit i strikes in melee this tick. Reads only: strikes land afterwards.
MeleeTarget melee_target(const MeleeContext& c, const IdLookup& lookup, std::size_t i) {
    const Unit& u = c.units[i];
    // A unit strikes only on a tick when its cooldown has reached 0.
    if (!strikes_in_melee(u.unit_type) || u.cooldown != 0) return {};
    // A unit on a plain move order walks past enemies.
    if (u.move_target.has_value() && !u.attack_moving && !u.attack_target.has_value()) return {};
    return u.attack_target.has_value() ? ordered_target(c, lookup, i, *u.attack_target)
                                       : nearest_target(c, i);
}

void swing_cleave(MeleeContext& c, const std::array<UpgradeBonuses, 8>& bonuses,
                  const CleaveSwing& swing) {
    const Unit& u = c.units[swing.unit_index];
    const std::size_t slot = buff_slot(u.unit_type);
    // The damage is recomputed from the type's base_damage, not MELEE_BASE_DAMAGE, then halved and
    // truncated. No counter multiplier applies.
    const int32_t damage =
        strike_damage(base_damage(u.unit_type), slot, c.buffs[u.owner], bonuses[u.owner]);
    const int32_t cleave = truncate_damage(static_cast<float>(damage) * 0.5f);
    for (const std::size_t j : c.grid.query_radius(u.pos.x, u.pos.y, UNIT_REACH)) {
        if (j == swing.unit_index) continue;
        const Unit& v = c.units[j];
        if (v.owner == u.owner || dist_sq(u.pos, v.pos) > UNIT_REACH_SQ) continue;
        float wx = 0.0f;
        float wy = 0.0f;
        unit_direction(u.pos, v.pos, wx, wy);
        // The struck unit lies exactly along the swing direction, with a dot product of about 1.
        // When the grid query returns it, it takes cleave damage on top of the strike.
        if (swing.dir_x * wx + swing.dir_y * wy < CLEAVE_MIN_COS) continue;
        add_damage(c.scratch.unit_damage[j],
                   truncate_damage(high_ground_multiplier(c.map, u.pos, v.pos) *
                                   static_cast<float>(cleave)));
    }
}

}  // namespace

void resolve_combat(std::vector<Unit>& units, std::vector<Building>& buildings,
                    std::vector<Star>& stars, const std::array<PlayerBuffs, 8>& buffs,
                    const std::array<UpgradeBonuses, 8>& bonuses, uint32_t tick,
                    const SpatialGrid& grid, CombatScratch& scratch, const GameMap& map) {
    // Per-entity scratch slots are sized to the current lists before any slot is written.
    scratch.prepare(units.size(), buildings.size(), stars.size());
    const bool any_target = std::any_of(units.begin(), units.end(),
                                        [](const Unit& u) { return u.attack_target.has_value(); });
    // Only ordered_target uses the lookup, and it runs only for units with an attack target.
    const IdLookup lookup = any_target ? make_id_lookup(units, buildings, stars) : IdLookup{};
    // Cell seats must be filled before the parallel searches read them.
    fill_cell_seats(grid, units, scratch.cell_seats);
    MeleeContext c{units, buildings, stars, buffs, grid, scratch, map};

    // A strike changes nothing a search reads, so the searches run side by side, each writing
    // its own unit's slot; the strikes follow in list order.
    parallel_chunks(units.size(), PARALLEL_MIN_ITEMS, [&](size_t begin, size_t end, size_t) {
        for (size_t i = begin; i < end; ++i) scratch.melee_targets[i] = melee_target(c, lookup, i);
    });
    // Strikes go in list order, which fixes each star's last attacker and the order of cleave
    // swings.
    for (std::size_t i = 0; i < units.size(); ++i) {
        const MeleeTarget target = scratch.melee_targets[i];
        if (target.kind == MeleeTargetKind::None) continue;
        const Unit& u = units[i];
        const int32_t damage = strike_damage(MELEE_BASE_DAMAGE, buff_slot(u.unit_type),
                                             buffs[u.owner], bonuses[u.owner]);
        switch (target.kind) {
            case MeleeTargetKind::Unit: strike_unit(c, i, target.index, damage); break;
            case MeleeTargetKind::Building: strike_building(c, i, target.index, damage); break;
            case MeleeTargetKind::Star: strike_star(c, i, target.index, damage); break;
            case MeleeTargetKind::None: break;
        }
    }

    // Every cleave runs after all primary strikes. Its damage only adds to the accumulators.
    for (const CleaveSwing& swing : scratch.cleave_swings) swing_cleave(c, bonuses, swing);

    for (std::size_t i = 0; i < units.size(); ++i) {
        Unit& u = units[i];
        if (!strikes_in_melee(u.unit_type)) continue;
        // A striking unit waits 18 ticks at a nonzero cooldown and strikes again on the 19th tick
        // after its strike.
        if (scratch.melee_struck[i]) {
            u.cooldown = UNIT_MELEE_COOLDOWN;
            u.attack_flash = ATTACK_FLASH;
        } else if (u.cooldown > 0) {
            u.cooldown -= 1;
        }
    }

    // Damage lands only after all strikes and cleaves, so scratch indices still match list
    // positions.
    apply_combat_damage(units, buildings, stars, buffs, bonuses, tick, scratch);

    // Removal comes last. Stars are kept even at 0 hp or less.
    std::erase_if(units, [](const Unit& u) { return u.hp <= 0; });
    std::erase_if(buildings, [](const Building& b) { return b.hp <= 0; });
}

void apply_combat_damage(std::vector<Unit>& units, std::vector<Building>& buildings,
                         std::vector<Star>& stars, const std::array<PlayerBuffs, 8>& buffs,
                         const std::array<UpgradeBonuses, 8>& bonuses, uint32_t tick,
                         CombatScratch& scratch) {
    constexpr int64_t I32_MIN = std::numeric_limits<int32_t>::min();
    constexpr int64_t I32_MAX = std::numeric_limits<int32_t>::max();
    // Wide arithmetic: armour and upgrade levels can come from replay files unbounded.
    const auto lose = [&](int32_t hp, int64_t loss) {
        return static_cast<int32_t>(std::clamp<int64_t>(hp - loss, I32_MIN, I32_MAX));
    };
    for (std::size_t i = 0; i < units.size(); ++i) {
        const int32_t d = scratch.unit_damage[i];
        if (d <= 0) continue;
        Unit& u = units[i];
        const std::size_t slot = buff_slot(u.unit_type);
        // Unit armour is the buff armour plus twice the upgrade armour. With 10 damage and armour
        // 12, the unit still loses 1 hp.
        const int64_t armor = static_cast<int64_t>(buffs[u.owner].armor[slot]) +
                              2 * static_cast<int64_t>(bonuses[u.owner].armor[slot]);
        u.hp = lose(u.hp, std::max<int64_t>(d - armor, 1));
        u.last_damage_tick = tick;
    }
    for (std::size_t b = 0; b < buildings.size(); ++b) {
        // Buildings take their accumulated damage with no armour and no minimum.
        buildings[b].hp = lose(buildings[b].hp, scratch.building_damage[b]);
    }
    for (std::size_t s = 0; s < stars.size(); ++s) {
        const int32_t d = scratch.star_damage[s];
        if (d <= 0) continue;
        Star& star = stars[s];
        star.hp = lose(star.hp, d);
        star.last_damage_tick = tick;
        // Aggro changes only when this tick recorded a melee attacker for the star.
        if (scratch.star_last_attacker[s].has_value()) star.aggro = scratch.star_last_attacker[s];
    }
}

}  // namespace quill
