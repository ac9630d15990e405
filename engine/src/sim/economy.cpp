// Income from controlled nodes, production of units, and the price and purchase of upgrades.
#include "sim/economy.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/f32.h"
#include "sim/game.h"
#include "world/pathfinding.h"

namespace quill {

namespace {

// This is the price of one paid production step when cost_mult is 1. Step prices are this times
// the seat's multiplier, rounded up.
constexpr float PRODUCTION_STEP_BASE_PRICE = 3.0f;
// Each MiningRate level, summed over all of a seat's Hematites, adds a quarter to every node's
// yield. For example, 4 levels give ×2.0.
constexpr float MINING_BONUS_PER_LEVEL = 0.25f;
// This is the distance of a spawn point from the building's position, in world units, along each
// axis that moves.
constexpr float SPAWN_OFFSET = 32.0f;

// Saturates a 64-bit value into i32 instead of wrapping: 2^40 becomes INT32_MAX.
int32_t clamp_i32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Income depends on this. A seat that holds nodes but has no Squarracks-style production building
// earns nothing, not even its base income.
bool owns_production_building(const std::vector<Building>& buildings, PlayerId seat) {
    return std::any_of(buildings.begin(), buildings.end(), [&](const Building& b) {
        return b.owner == seat && is_production_building(b.kind);
    });
}

// Places a new unit may appear, around its building, in order of preference.
constexpr float SPAWN_OFFSETS[8][2] = {
    {SPAWN_OFFSET, SPAWN_OFFSET}, {SPAWN_OFFSET, -SPAWN_OFFSET}, {-SPAWN_OFFSET, SPAWN_OFFSET},
    {-SPAWN_OFFSET, -SPAWN_OFFSET}, {SPAWN_OFFSET, 0.0f}, {-SPAWN_OFFSET, 0.0f},
    {0.0f, SPAWN_OFFSET}, {0.0f, -SPAWN_OFFSET},
};

// First open point around the building, else the centre of the nearest open cell.
Position spawn_point(const GameMap& map, Position at) {
    // The four diagonals are tried before the four axis points. The first candidate whose cell is
    // pathable wins, so the result depends on this order.
    for (const auto& o : SPAWN_OFFSETS) {
        const Position p{at.x + o[0], at.y + o[1]};
        if (map.is_cell_pathable(cell_of(p.x, map.cell_size), cell_of(p.y, map.cell_size))) return p;
    }
    // If all eight candidates are blocked, the building's own position is handed to the
    // nearest-pathable search.
    return find_nearest_pathable_pos(map, at);
}

}  // namespace

int32_t add_resources(int32_t stock, int64_t delta) {
    // The sum is done in 64 bits, so INT32_MAX + 1 clamps to INT32_MAX instead of overflowing.
    return clamp_i32(static_cast<int64_t>(stock) + delta);
}

int32_t production_step_price(float cost_mult) {
    // The product is formed and rounded in f32 before the cast. With 1.1, 3.3000002 rounds up to
    // 4. Per the tests, a negative multiplier gives a negative price, 1e30 saturates to INT32_MAX,
    // and NaN gives 0.
    return sat_cast<int32_t>(std::ceil(cost_mult * PRODUCTION_STEP_BASE_PRICE));
}

UnitType produced_unit_type(const Building& building) {
    // A set spawn_type overrides the building's default unit, so a Squarracks can make Catapults.
    if (building.spawn_type) return *building.spawn_type;
    switch (building.kind) {
        case BuildingKind::Circhery: return UnitType::Circle;
        case BuildingKind::Triables: return UnitType::Triangle;
        // Squarracks, and any other kind, fall back to Square.
        default: return UnitType::Square;
    }
}

uint32_t spawn_threshold(const Building& building, const PlayerBuffs& owner_buffs) {
    const float interval = static_cast<float>(building.spawn_interval());
    // The divisor is the owner's rate for the produced unit's slot, so each unit type can be sped
    // up separately. For example, 48 / 1.5 gives 32, and 48 / 2 gives 24, which is raised to 30. A
    // multiplier of 0 divides to infinity and saturates to UINT32_MAX.
    const float mult = owner_buffs.spawn_rate_mult[buff_slot(produced_unit_type(building))];
    // std::max keeps 30 when the quotient is NaN.
    return sat_cast<uint32_t>(std::max(static_cast<float>(MIN_SPAWN_TICKS), interval / mult));
}

int64_t seat_income(const GameState& state, PlayerId seat) {
    // This gate comes before everything else, so base_income is also skipped when the seat has no
    // production building.
    if (!owns_production_building(state.buildings, seat)) return 0;
    uint64_t mining = 0;
    for (const Building& b : state.buildings) {
        if (b.owner == seat && b.kind == BuildingKind::Hematite)
            mining += b.levels[static_cast<size_t>(UpgradeType::MiningRate)];
    }
    // Levels are summed across every Hematite the seat owns. With richness 1.9 and one level, the
    // yield is 1.9 × 1.25 = 2.375.
    const float mult = 1.0f + MINING_BONUS_PER_LEVEL * static_cast<float>(static_cast<uint32_t>(mining));
    int64_t sum = 0;
    for (const ResourceNode& node : state.map.resource_nodes) {
        if (node.controlled_by != seat) continue;
        // Each controlled node yields its truncated amount but never less than 1: 2.375 gives 2,
        // and 0.5 gives 1.
        sum += std::max<int32_t>(1, sat_cast<int32_t>(node.richness * mult));
    }
    // The seat's rate scales the clamped node total after the per-node truncation. base_income is
    // added afterwards and is not scaled, so it can make income negative: 1 + (−9) gives −8.
    const float rate = state.player_buffs[seat].resource_rate_mult;
    const int32_t from_nodes = sat_cast<int32_t>(static_cast<float>(clamp_i32(sum)) * rate);
    return static_cast<int64_t>(from_nodes) + state.base_income[seat];
}

void pay_income(GameState& state) {
    // The loop is bounded by MAX_PLAYERS as well as num_players, so a larger count from a file
    // cannot index past the per-seat arrays.
    const uint32_t seats = std::min<uint32_t>(state.num_players, MAX_PLAYERS);
    for (uint32_t seat = 0; seat < seats; ++seat) {
        const PlayerId p = static_cast<PlayerId>(seat);
        state.resources[seat] = add_resources(state.resources[seat], seat_income(state, p));
    }
}

void run_spawning(GameState& state) {
    for (Building& b : state.buildings) {
        // Inactive buildings, non-production buildings and owners outside the seat arrays are
        // skipped before any per-seat array is indexed.
        if (!b.spawn_active || !is_production_building(b.kind) || b.owner >= MAX_PLAYERS) continue;
        int32_t& stock = state.resources[b.owner];
        const int32_t price = production_step_price(state.cost_mult[b.owner]);
        // The full step price is required even on an even, free step, so a stall never advances
        // progress.
        if (stock < price) continue;  // stalls without losing a payment
        // Only steps taken from an odd progress pay, so a 48-step cycle pays 24 times. At
        // cost_mult 1 that is 24 × 3 = 72.
        if (b.spawn_progress % 2 == 1) stock = add_resources(stock, -static_cast<int64_t>(price));
        b.spawn_progress += 1;

        const PlayerBuffs& buffs = state.player_buffs[b.owner];
        // The threshold is recomputed on every step, so a change of buffs or spawn_type takes
        // effect in the middle of a cycle.
        if (b.spawn_progress < spawn_threshold(b, buffs)) continue;
        b.spawn_progress = 0;

        const Position at = spawn_point(state.map, b.pos);
        Unit u{};
        u.unit_type = produced_unit_type(b);
        u.owner = b.owner;
        // Ids are taken from next_entity_id in building order, not seat order.
        u.id = state.next_entity_id;
        state.next_entity_id += 1;
        // Starting hp is the type's max_hp scaled by the owner's multiplier for that unit slot. In
        // the tests, a Circle at 1.5 gets 90.
        u.hp = sat_cast<int32_t>(static_cast<float>(unit_stats(u.unit_type).max_hp) *
                                 buffs.hp_mult[buff_slot(u.unit_type)]);
        u.pos = at;
        u.prev_pos = at;
        // The unit faces away from its building. For offset (+32, +32), atan2 gives 0.785, and the
        // tests expect −0.7853982 after the quarter-turn subtraction.
        u.facing = std::atan2(at.y - b.pos.y, at.x - b.pos.x) - QUARTER_TURN;
        u.stance = UnitStance::Attack;
        u.spacing = UnitSpacing::Normal;
        // Appending here gives the same ids and order as collecting first: nothing in this
        // loop reads the unit list.
        state.units.push_back(u);
    }
}

int64_t upgrade_price_per_level(UpgradeType upgrade) {
    switch (upgrade) {
        // These are per-level steps. Level n costs (n + 1) times this value, clamped in
        // upgrade_base_price.
        case UpgradeType::SpawnRate: return 150;
        case UpgradeType::WeaponDamage: return 200;
        case UpgradeType::Armor: return 200;
        case UpgradeType::MoveSpeed: return 250;
        case UpgradeType::MiningRate: return 100;
        case UpgradeType::HealingAura: return 0;
    }
    return 0;
}

std::optional<int32_t> upgrade_base_price(BuildingKind kind, UpgradeType upgrade, uint32_t level) {
    bool allowed = false;
    // These are the kind permissions: Squarracks and Triables offer four upgrades, Circhery offers
    // all but MoveSpeed, Hematite offers only mining and the aura, and ArrowTower offers none.
    switch (kind) {
        case BuildingKind::Squarracks:
        case BuildingKind::Triables:
            allowed = upgrade == UpgradeType::SpawnRate || upgrade == UpgradeType::WeaponDamage ||
                      upgrade == UpgradeType::Armor || upgrade == UpgradeType::MoveSpeed;
            break;
        case BuildingKind::Circhery:
            allowed = upgrade == UpgradeType::SpawnRate || upgrade == UpgradeType::WeaponDamage ||
                      upgrade == UpgradeType::Armor;
            break;
        case BuildingKind::Hematite:
            allowed = upgrade == UpgradeType::MiningRate || upgrade == UpgradeType::HealingAura;
            break;
        case BuildingKind::ArrowTower: allowed = false; break;
    }
    if (!allowed) return std::nullopt;
    if (upgrade == UpgradeType::HealingAura) {
        // The aura can be bought once, at level 0, and then no longer has a price.
        if (level != 0) return std::nullopt;
        return HEALING_AURA_PRICE;
    }
    // For example, MoveSpeed at level 3 costs 4 × 250 = 1000. A level of UINT32_MAX makes the
    // 64-bit product large, and it clamps to INT32_MAX.
    return clamp_i32((static_cast<int64_t>(level) + 1) * upgrade_price_per_level(upgrade));
}

bool buy_upgrade(GameState& state, PlayerId seat, uint32_t building_id, UpgradeType upgrade) {
    // This check comes before any per-seat array is touched.
    if (seat >= MAX_PLAYERS) return false;
    // Both id and owner must match, so a seat cannot buy at another seat's building.
    const auto it = std::find_if(state.buildings.begin(), state.buildings.end(), [&](const Building& b) {
        return b.id == building_id && b.owner == seat;
    });
    if (it == state.buildings.end()) return false;
    // This is a reference into the building, so the increment at the end upgrades that building.
    uint32_t& level = it->levels[static_cast<size_t>(upgrade)];
    const std::optional<int32_t> base = upgrade_base_price(it->kind, upgrade, level);
    if (!base) return false;
    // The seat's cost multiplier is applied and rounded up in f32, in the same way as the step
    // price.
    const int32_t price = sat_cast<int32_t>(std::ceil(static_cast<float>(*base) * state.cost_mult[seat]));
    // Every earlier return leaves resources and levels unchanged; only the last two statements
    // mutate state.
    if (state.resources[seat] < price) return false;
    state.resources[seat] = add_resources(state.resources[seat], -static_cast<int64_t>(price));
    level += 1;
    return true;
}

}  // namespace quill
