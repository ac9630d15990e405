// The AI's economy steps: production choice, healing aura and upgrades.
#include "ai/simple_ai_production.h"

#include <array>

#include "sim/game.h"

namespace quill {

namespace {

// The opening runs from tick 0 through tick 143 inclusive.
constexpr uint32_t OPENING_LAST_TICK = 143;
constexpr uint32_t CHOICE_HOLD_TICKS = 120;
constexpr int32_t RICH = 2500;
constexpr int32_t SECONDARY_MIN_RESOURCES = 400;

// Casts by numeric value, so each unit type's producing building must share that type's number;
// the three-entry allowed array in settle_production relies on the same numbering.
BuildingKind producer_of(UnitType t) { return static_cast<BuildingKind>(static_cast<uint8_t>(t)); }

// Square gives Triangle, Circle gives Square, and every other type, Triangle included, gives
// Circle.
UnitType secondary_of(UnitType preferred) {
    switch (preferred) {
        case UnitType::Square: return UnitType::Triangle;
        case UnitType::Circle: return UnitType::Square;
        default: return UnitType::Circle;
    }
}

// The type that beats the most common visible enemy type; Square on ties or with nothing seen.
UnitType counter_choice(const AiCall& c) {
    std::array<uint32_t, 3> seen{};  // Square, Circle, Triangle; Catapults are not counted
    for (const Unit* u : c.visible_enemy_units)
        if (u->unit_type != UnitType::Catapult) seen[static_cast<size_t>(u->unit_type)] += 1;
    const uint32_t sq = seen[0], ci = seen[1], tr = seen[2];
    // A type wins only when strictly more common than both others. For example, 4 Squares and 3
    // Circles give Circle, while 3 and 3 fall through to Square.
    if (tr > sq && tr > ci) return UnitType::Square;
    if (sq > ci && sq > tr) return UnitType::Circle;
    if (ci > sq && ci > tr) return UnitType::Triangle;
    return UnitType::Square;
}

// The first match in GameState order, or null when the seat has none.
const Building* first_own(const AiCall& c, BuildingKind kind) {
    for (const Building* b : c.own_buildings)
        if (b->kind == kind) return b;
    return nullptr;
}

uint32_t level_of(const Building& b, UpgradeType u) { return b.levels[static_cast<size_t>(u)]; }

enum class Target : uint8_t { Hematite, Main, Second };

// A row applies only while its building's level of that upgrade is below level_cap; Main and
// Second mean the producers of the preferred and secondary types.
struct BuildOrderRow {
    UpgradeType upgrade;
    Target building;
    uint32_t level_cap;
};

// Walked top to bottom on each call; the first row whose building exists, is under its cap and is
// affordable with the reserve is bought, and only that one.
constexpr BuildOrderRow BUILD_ORDER[] = {
    {UpgradeType::MiningRate, Target::Hematite, 1}, {UpgradeType::WeaponDamage, Target::Main, 1},
    {UpgradeType::MiningRate, Target::Hematite, 2}, {UpgradeType::WeaponDamage, Target::Main, 2},
    {UpgradeType::MiningRate, Target::Hematite, 3}, {UpgradeType::WeaponDamage, Target::Main, 3},
    {UpgradeType::MiningRate, Target::Hematite, 4}, {UpgradeType::Armor, Target::Main, 2},
    {UpgradeType::WeaponDamage, Target::Second, 1}, {UpgradeType::MiningRate, Target::Hematite, 5},
    {UpgradeType::WeaponDamage, Target::Main, 4},   {UpgradeType::MoveSpeed, Target::Main, 2},
    {UpgradeType::WeaponDamage, Target::Second, 2}, {UpgradeType::MiningRate, Target::Hematite, 6},
    {UpgradeType::Armor, Target::Main, 3},          {UpgradeType::WeaponDamage, Target::Main, 5},
    {UpgradeType::MoveSpeed, Target::Main, 3},      {UpgradeType::WeaponDamage, Target::Second, 3},
};

// Margin the build order keeps in reserve for production.
constexpr int64_t BUILD_ORDER_RESERVE = 600;
// Counts every upgrade the rich walk issues in one call, the Mining one included.
constexpr size_t MAX_RICH_UPGRADES = 4;

constexpr std::array<UpgradeType, 4> BARRACKS_UPGRADES = {UpgradeType::SpawnRate, UpgradeType::WeaponDamage,
                                                           UpgradeType::Armor, UpgradeType::MoveSpeed};

std::span<const UpgradeType> rich_walk_upgrades(BuildingKind kind) {
    switch (kind) {
        case BuildingKind::Squarracks:
        case BuildingKind::Triables: return BARRACKS_UPGRADES;
        // Circhery walks SpawnRate, WeaponDamage and Armor only; kinds other than the three
        // barracks walk nothing.
        case BuildingKind::Circhery: return std::span<const UpgradeType>(BARRACKS_UPGRADES).first(3);
        default: return {};
    }
}

void issue_upgrade(AiCall& c, const Building& b, UpgradeType u) {
    issue(c, Command::Upgrade{b.id, u});
}

// Buys Mining on the first Hematite first if resources cover it, then walks each own building's
// list in order. Each candidate is priced at the building's current level and checked against
// resources minus what this call already spent; a candidate that costs too much is skipped and the
// walk goes on. For example, 2,600 with Mining at level 2 spends 300, then SpawnRate 150,
// WeaponDamage 200 and Armor 200 make four and the walk ends.
void buy_rich(AiCall& c) {
    int64_t spent = 0;
    size_t issued = 0;
    if (const Building* hematite = first_own(c, BuildingKind::Hematite)) {
        const int64_t cost = ai_upgrade_cost(UpgradeType::MiningRate, level_of(*hematite, UpgradeType::MiningRate));
        if (c.resources >= cost) {
            issue_upgrade(c, *hematite, UpgradeType::MiningRate);
            spent += cost;
            issued += 1;
        }
    }
    for (const Building* b : c.own_buildings) {
        for (const UpgradeType u : rich_walk_upgrades(b->kind)) {
            // Checked before each candidate, so the walk returns as soon as the fourth is issued
            // and later buildings are left untouched.
            if (issued >= MAX_RICH_UPGRADES) return;
            const int64_t cost = ai_upgrade_cost(u, level_of(*b, u));
            if (cost > static_cast<int64_t>(c.resources) - spent) continue;
            issue_upgrade(c, *b, u);
            spent += cost;
            issued += 1;
        }
    }
}

void buy_from_build_order(AiCall& c) {
    const Building* hematite = first_own(c, BuildingKind::Hematite);
    const Building* main = first_own(c, producer_of(c.preferred));
    const Building* second = first_own(c, producer_of(c.secondary));
    for (const BuildOrderRow& row : BUILD_ORDER) {
        const Building* b = row.building == Target::Hematite ? hematite : row.building == Target::Main ? main : second;
        if (b == nullptr) continue;
        const uint32_t level = level_of(*b, row.upgrade);
        if (level >= row.level_cap) continue;
        // The price plus 600 must be covered; for example, WeaponDamage at level 0 costs 200, so
        // the row needs 800.
        if (c.resources < ai_upgrade_cost(row.upgrade, level) + BUILD_ORDER_RESERVE) continue;
        issue_upgrade(c, *b, row.upgrade);
        return;
    }
}

}  // namespace

int64_t ai_upgrade_cost(UpgradeType upgrade, uint32_t level) {
    int64_t base = 0;
    switch (upgrade) {
        case UpgradeType::SpawnRate: base = 150; break;
        case UpgradeType::WeaponDamage: base = 200; break;
        case UpgradeType::Armor: base = 200; break;
        case UpgradeType::MoveSpeed: base = 250; break;
        case UpgradeType::MiningRate: base = 100; break;
        case UpgradeType::HealingAura: return 0;
    }
    // For example, WeaponDamage at level 2 costs 200 x 3 = 600.
    return base * (static_cast<int64_t>(level) + 1);
}

void settle_production(AiCall& c, AiState& ai) {
    // During the opening the pair is fixed and ai.unit_choice is neither read nor written; the
    // secondary needs both tick 120 and 400 resources.
    if (c.tick <= OPENING_LAST_TICK) {
        c.preferred = UnitType::Triangle;
        c.secondary = UnitType::Circle;
        c.secondary_allowed = c.resources >= SECONDARY_MIN_RESOURCES && c.tick >= 120;
    } else {
        // Recomputed when nothing is stored or the stored hold tick is reached; a changed choice
        // is held for 120 ticks, so one chosen at tick 400 stays until 520.
        if (!ai.unit_choice || c.tick >= ai.unit_choice->second) {
            const UnitType choice = counter_choice(c);
            // An unchanged choice keeps its old tick, so it is looked at again next call.
            if (!ai.unit_choice || ai.unit_choice->first != choice)
                ai.unit_choice = std::make_pair(choice, c.tick + CHOICE_HOLD_TICKS);
        }
        // Always set here, since the branch above stores a choice whenever none was stored.
        c.preferred = ai.unit_choice->first;
        c.secondary = secondary_of(c.preferred);
        c.secondary_allowed = c.resources >= SECONDARY_MIN_RESOURCES;
    }

    std::array<bool, 3> allowed{};  // by production kind
    // The cap check comes first, so at or over the cap neither riches nor being behind turns
    // anything on.
    if (c.own_units.size() >= c.unit_cap) {
        // At the cap nothing is produced.
    } else if (c.resources >= RICH || c.behind) {
        // Being rich or behind turns all three producers on, whatever the preference.
        allowed = {true, true, true};
    } else {
        allowed[static_cast<size_t>(c.preferred)] = true;
        if (c.secondary_allowed) allowed[static_cast<size_t>(c.secondary)] = true;
    }
    for (const Building* b : c.own_buildings) {
        if (!is_production_building(b->kind)) continue;
        const bool want = allowed[static_cast<size_t>(b->kind)];
        // Only buildings whose state differs get a toggle, so a call that finds them all matching
        // issues none.
        if (b->spawn_active != want) issue(c, Command::ToggleSpawn{b->id, want});
    }
}

void check_healing_aura(AiCall& c) {
    const Building* hematite = first_own(c, BuildingKind::Hematite);
    // Bought at most once: it needs a Hematite, at least 500 resources and an aura still at level
    // 0.
    if (hematite == nullptr || c.resources < 500 || level_of(*hematite, UpgradeType::HealingAura) != 0) return;
    uint32_t hurt = 0;
    for (const Unit* u : c.own_units)
        if (u->hp < unit_max_hp(*u, c.state->player_buffs)) hurt += 1;
    if (hurt >= 11) issue_upgrade(c, *hematite, UpgradeType::HealingAura);
}

void buy_upgrades(AiCall& c) {
    // At 2,500 or more the rich walk may buy up to four upgrades; below that, at most one
    // build-order row is bought.
    if (c.resources >= RICH)
        buy_rich(c);
    else
        buy_from_build_order(c);
}

}  // namespace quill
