// The AI's army control: recruiting, retreat, squads, home defence and idle units.
#include "ai/simple_ai_army.h"

#include <algorithm>
#include <cmath>

#include "core/f32.h"
#include "sim/game.h"

namespace quill {

namespace {

// A unit counts as wounded at hp / base_hp <= 0.25. With a base of 100, 25 hp qualifies and 26
// does not.
constexpr float RETREAT_HP_RATIO = 0.25f;
constexpr float KITE_RANGE_SQ = 1225.0f;  // 35
constexpr float KITE_STEP = 60.0f;
constexpr float CIRCLE_STANDOFF = 105.0f;
// The penalty is 500 squared. A preferred unit 520 away (270,400) loses to another type 100 away
// (10,000 + 250,000 = 260,000).
constexpr float TYPE_PENALTY = 250000.0f;
constexpr float TARGET_CROWD_RANGE_SQ = 40000.0f;  // 200
constexpr float DEFENDER_RANGE_SQ = 48400.0f;      // 220
constexpr float THREAT_POINT_RANGE_SQ = 108900.0f;  // 330
constexpr uint32_t HEAVY_HOME_THREAT = 5;
constexpr size_t MIN_SQUAD_MEMBERS = 5;
constexpr int64_t ATTACK_MAX_AGE = 2400;
constexpr int64_t RAID_MAX_AGE = 960;
constexpr uint32_t RAID_FROM_TICK = 360;
// A raid also needs tick >= 360 and at least 21 free units, although it takes only 6 of them.
constexpr size_t RAID_MIN_OWN_UNITS = 30;
constexpr uint32_t RAID_MIN_FREE = 21;
constexpr size_t RAID_SIZE = 6;

// Keys are compared with the index as tie-breaker: a total order, so a partial sort returns
// what a stable sort by key alone would put first.
bool key_then_index(const std::pair<uint32_t, float>& a, const std::pair<uint32_t, float>& b) {
    // Ties on key fall back to the lower own-unit index. This gives a strict total order, so a
    // partial sort is deterministic.
    return a.second < b.second || (a.second == b.second && a.first < b.first);
}

template <typename Key>
std::vector<uint32_t> recruit_by(std::span<const Unit* const> own, std::vector<uint8_t>& taken, size_t n,
                                 std::vector<std::pair<uint32_t, float>>& scratch, Key key) {
    // Only units with taken[i] == 0 are candidates, and taken must hold an entry for every own
    // unit. For example, with free keys 9, 4, 4 at indices 0, 1, 2 and n = 2, the result is [1,
    // 2].
    scratch.clear();
    for (size_t i = 0; i < own.size(); ++i)
        if (taken[i] == 0) scratch.emplace_back(static_cast<uint32_t>(i), key(*own[i]));
    const size_t take = std::min(n, scratch.size());
    if (take == 0) return {};
    if (take == 1) {
        // For a single recruit, one min_element pass is enough. With the same comparator it picks
        // the same unit a partial sort would.
        std::iter_swap(scratch.begin(), std::min_element(scratch.begin(), scratch.end(), key_then_index));
    } else {
        std::partial_sort(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(take), scratch.end(),
                          key_then_index);
    }
    std::vector<uint32_t> out;
    out.reserve(take);
    for (size_t k = 0; k < take; ++k) {
        // Recruits are marked taken here, so later steps and later recruit calls in the same call
        // skip them.
        taken[scratch[k].first] = 1;
        out.push_back(scratch[k].first);
    }
    return out;
}

bool kited_by(const Unit& u) { return u.unit_type == UnitType::Square || u.unit_type == UnitType::Triangle; }

// The length is floored at 1 to avoid dividing by zero. When point equals enemy, the offset is
// zero and point comes back unchanged. For example, point (100,0) and enemy (70,0) give (160,0).
Position away_from(Position point, Position enemy) {
    const float ox = point.x - enemy.x;
    const float oy = point.y - enemy.y;
    const float len = std::max(std::sqrt(ox * ox + oy * oy), 1.0f);
    return Position{point.x + ox / len * KITE_STEP, point.y + oy / len * KITE_STEP};
}

// kite_pos over the visible enemies, searched through their buckets.
std::optional<Position> kite_from_visible(const AiCall& c, const AiState& ai, Position point) {
    const std::optional<uint32_t> i =
        nearest_unit_within(ai.visible_enemy_buckets, c.visible_enemy_units, point, KITE_RANGE_SQ, kited_by);
    if (!i) return std::nullopt;
    return away_from(point, c.visible_enemy_units[*i]->pos);
}

// `target` moved 105 toward the base: Circles stand off at their range.
Position circle_post(const AiCall& c, Position target) {
    const float vx = c.base.x - target.x;
    const float vy = c.base.y - target.y;
    const float len = std::max(std::sqrt(vx * vx + vy * vy), 1.0f);
    return Position{target.x + vx / len * CIRCLE_STANDOFF, target.y + vy / len * CIRCLE_STANDOFF};
}

void attack_move_unless_under_way(AiCall& c, const Unit& u, Position dest) {
    if (!under_way(u, dest)) issue(c, Command::AttackMove{u.id, dest});
}

// A Circle kites when something is on top of it; otherwise nothing and the caller decides.
bool kite_if_pressed(AiCall& c, const AiState& ai, const Unit& u) {
    const std::optional<Position> step = kite_from_visible(c, ai, u.pos);
    if (!step) return false;
    // True is returned even when no order is issued because the current move_target already
    // matches the step by same_cell. The caller then gives the unit no other order.
    if (!(u.move_target && same_cell(*u.move_target, *step, c.cell_size))) issue(c, Command::MoveUnit{u.id, *step});
    return true;
}

bool enemies_have_production(const AiCall& c) {
    for (const Building* b : c.enemy_buildings)
        if (is_production_building(b->kind)) return true;
    return false;
}

void drop_dead(const AiState& ai, std::optional<std::vector<uint32_t>>& squad) {
    if (!squad) return;
    // Ids that no longer have an own-unit index are removed in place, and the survivors keep their
    // recruiting order.
    std::erase_if(*squad, [&](uint32_t id) { return !own_index_of(ai, id).has_value(); });
}

int64_t age(uint32_t tick, uint32_t started) {
    // A start tick later than the current tick yields age 0, never a negative age.
    return std::max<int64_t>(static_cast<int64_t>(tick) - static_cast<int64_t>(started), 0);
}

// Squads are stored by unit id, since own-unit indices refer only to this call's own_units list.
std::vector<uint32_t> ids_of(const AiCall& c, const std::vector<uint32_t>& indices) {
    std::vector<uint32_t> ids;
    ids.reserve(indices.size());
    for (const uint32_t i : indices) ids.push_back(c.own_units[i]->id);
    return ids;
}

}  // namespace

std::vector<uint32_t> recruit_nearest(std::span<const Unit* const> own, std::vector<uint8_t>& taken, size_t n,
                                      Position point, std::vector<std::pair<uint32_t, float>>& scratch) {
    return recruit_by(own, taken, n, scratch, [&](const Unit& u) { return dist_sq(u.pos, point); });
}

std::vector<uint32_t> recruit_type_prefer(std::span<const Unit* const> own, std::vector<uint8_t>& taken,
                                          size_t n, Position point,
                                          std::vector<std::pair<uint32_t, float>>& scratch,
                                          UnitType preferred) {
    return recruit_by(own, taken, n, scratch, [&](const Unit& u) {
        const float d = dist_sq(u.pos, point);
        return u.unit_type == preferred ? d : d + TYPE_PENALTY;
    });
}

std::optional<Position> kite_pos(std::span<const Unit* const> enemies, Position point) {
    const Unit* nearest = nullptr;
    float best = 0.0f;
    for (const Unit* e : enemies) {
        if (!kited_by(*e)) continue;
        const float d = dist_sq(e->pos, point);
        if (d > KITE_RANGE_SQ) continue;
        if (nearest == nullptr || d < best) {
            nearest = e;
            best = d;
        }
    }
    if (nearest == nullptr) return std::nullopt;
    return away_from(point, nearest->pos);
}

void retreat_wounded(AiCall& c, AiState& ai) {
    // A free unit is claimed only when it is wounded or attack-moving and some enemy unit, visible
    // or not, lies within ENGAGE_RANGE_SQ. Other units stay free for later steps.
    for (size_t i = 0; i < c.own_units.size(); ++i) {
        const Unit& u = *c.own_units[i];
        if (ai.taken[i] != 0) continue;
        const bool wounded = static_cast<float>(u.hp) / base_hp(u.unit_type) <= RETREAT_HP_RATIO;
        if (!wounded && !u.attack_moving) continue;
        if (!any_unit_within(ai.enemy_buckets, c.enemy_units, u.pos, ENGAGE_RANGE_SQ)) continue;
        ai.taken[i] = 1;
        // An attack-moving unit already in a fight keeps fighting, without a new order.
        if (wounded) issue(c, Command::MoveUnit{u.id, c.base});
    }
}

void upkeep_squads(AiCall& c, AiState& ai) {
    drop_dead(ai, ai.attack_squad);
    drop_dead(ai, ai.raid_squad);
    // The count is stored on c for defend_home, which sizes its defence from it.
    c.home_threats = count_visible_enemies_within(c, c.base, HOME_THREAT_RANGE_SQ);
    // Six or more visible enemies near home disband both squads, freeing their members for defence
    // in this same call.
    if (c.home_threats > HEAVY_HOME_THREAT) {
        ai.attack_squad.reset();
        ai.raid_squad.reset();
    }
    // The squad is disbanded when the enemy has no production building, fewer than 5 members
    // survive, or it is older than 2400 ticks. Its units then stay free for later steps.
    if (ai.attack_squad && (!enemies_have_production(c) || ai.attack_squad->size() < MIN_SQUAD_MEMBERS ||
                            age(c.tick, ai.attack_started) > ATTACK_MAX_AGE))
        ai.attack_squad.reset();
    if (ai.raid_squad && age(c.tick, ai.raid_started) > RAID_MAX_AGE) ai.raid_squad.reset();
}

void choose_attack_target(AiCall& c) {
    const Building* best = nullptr;
    float best_score = 0.0f;
    for (const Building* b : c.enemy_buildings) {
        if (!is_production_building(b->kind)) continue;
        const float crowd = static_cast<float>(count_visible_enemies_within(c, b->pos, TARGET_CROWD_RANGE_SQ));
        // The 0.7 factor does not change the ranking. A building 300 away with 2 enemies near it
        // scores 266, which beats one 400 away with none (280). Ties keep the first building.
        const float score = (40.0f * crowd + std::sqrt(dist_sq(b->pos, c.base))) * 0.7f;
        if (best == nullptr || score < best_score) {
            best = b;
            best_score = score;
        }
    }
    if (best != nullptr)
        c.attack_target = best->pos;
    else if (!c.visible_enemy_units.empty())
        c.attack_target = c.visible_enemy_units.front()->pos;
    else
        c.attack_target = c.centre;
}

// Members keep going to the target stored when the squad formed, not to this call's
// c.attack_target. Members already claimed, such as retreating units, get no order.
void order_squads(AiCall& c, AiState& ai) {
    if (ai.attack_squad) {
        // The ids are copied and sorted so membership can be tested by binary search, leaving the
        // stored recruiting order untouched.
        std::vector<uint32_t> members = *ai.attack_squad;
        std::sort(members.begin(), members.end());
        const Position post = circle_post(c, ai.attack_target);
        for (size_t i = 0; i < c.own_units.size(); ++i) {
            const Unit& u = *c.own_units[i];
            if (ai.taken[i] != 0 || !std::binary_search(members.begin(), members.end(), u.id)) continue;
            ai.taken[i] = 1;
            if (u.unit_type == UnitType::Circle) {
                if (!kite_if_pressed(c, ai, u)) attack_move_unless_under_way(c, u, post);
            } else {
                attack_move_unless_under_way(c, u, ai.attack_target);
            }
        }
    }
    if (ai.raid_squad) {
        std::vector<uint32_t> members = *ai.raid_squad;
        std::sort(members.begin(), members.end());
        for (size_t i = 0; i < c.own_units.size(); ++i) {
            const Unit& u = *c.own_units[i];
            if (ai.taken[i] != 0 || !std::binary_search(members.begin(), members.end(), u.id)) continue;
            ai.taken[i] = 1;
            attack_move_unless_under_way(c, u, ai.raid_target);  // raiders do not kite
        }
    }
}

void defend_home(AiCall& c, AiState& ai) {
    const uint32_t own = static_cast<uint32_t>(c.own_units.size());
    // For example, 10 home threats give 6 + 8 = 14. With 40 own units the spare is 36, so 14
    // defenders are wanted. With 6 own units only 2 are wanted.
    const uint32_t by_threat = sat_cast<uint32_t>(0.6f * static_cast<float>(c.home_threats)) + 8;
    const uint32_t spare = own >= 4 ? own - 4 : 0;
    c.wanted_defenders = std::min({by_threat, spare, 25u});
    if (c.wanted_defenders == 0) return;

    ai.scratch.clear();
    for (size_t i = 0; i < c.own_units.size(); ++i) {
        if (ai.taken[i] != 0) continue;
        const float d = dist_sq(c.own_units[i]->pos, c.base);
        if (d <= DEFENDER_RANGE_SQ) ai.scratch.emplace_back(static_cast<uint32_t>(i), d);
    }
    // Candidates are free units within 220 of the base, nearest first. Equal distances keep
    // own-unit order.
    std::stable_sort(ai.scratch.begin(), ai.scratch.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });

    // The threat is the nearest visible enemy within 330 of the base, the first of equals.
    std::optional<Position> threat;
    float threat_d = 0.0f;
    for (const Unit* e : c.visible_enemy_units) {
        const float d = dist_sq(e->pos, c.base);
        if (d <= THREAT_POINT_RANGE_SQ && (!threat || d < threat_d)) {
            threat = e->pos;
            threat_d = d;
        }
    }

    const size_t home = std::min<size_t>(c.wanted_defenders, ai.scratch.size());
    for (size_t k = 0; k < home; ++k) {
        const uint32_t i = ai.scratch[k].first;
        ai.taken[i] = 1;
        // Home defenders are claimed even with no threat. They then get no order and stay where
        // they are.
        if (threat) issue(c, Command::AttackMove{c.own_units[i]->id, *threat});
    }
    if (home < c.wanted_defenders) {
        const Position rally = threat.value_or(c.base);
        // The shortfall is filled by the nearest free units from anywhere, sent to the threat or
        // to the base. ai.scratch may be reused here because the candidate list above is no longer
        // read.
        for (const uint32_t i : recruit_nearest(c.own_units, ai.taken, c.wanted_defenders - home, c.base, ai.scratch))
            issue(c, Command::AttackMove{c.own_units[i]->id, rally});
    }
}

void form_attack_squad(AiCall& c, AiState& ai) {
    if (ai.attack_squad) return;
    const uint32_t free = count_free(ai);
    // For example, 20 free units against 6 enemy units qualifies (20 >= 18) and all 20 are
    // recruited. Against 10 enemy units, 15 free units near home are needed instead.
    if (free < 8) return;
    const uint32_t near_home = count_free_within(c, ai, c.base, HOME_RANGE_SQ);
    // All enemy units count here, not only visible ones.
    const uint64_t enemies = c.enemy_units.size();
    uint32_t size = 0;
    if (enemies == 0 || free >= 3 * enemies)
        size = free;
    else if (near_home >= 15)
        size = near_home;
    else
        return;

    const std::vector<uint32_t> recruits =
        recruit_type_prefer(c.own_units, ai.taken, size, c.attack_target, ai.scratch, c.preferred);
    const Position post = circle_post(c, c.attack_target);
    for (const uint32_t i : recruits) {
        const Unit& u = *c.own_units[i];
        issue(c, Command::AttackMove{u.id, u.unit_type == UnitType::Circle ? post : c.attack_target});
    }
    // The target is stored with the squad, so later calls keep sending members there whatever
    // choose_attack_target picks.
    ai.attack_squad = ids_of(c, recruits);
    ai.attack_target = c.attack_target;
    ai.attack_started = c.tick;
}

void form_raid(AiCall& c, AiState& ai) {
    if (c.tick < RAID_FROM_TICK || c.own_units.size() < RAID_MIN_OWN_UNITS || ai.raid_squad) return;
    const Building* best = nullptr;
    uint32_t best_crowd = 0;
    float best_d = 0.0f;
    for (const Building* b : c.visible_enemy_buildings) {
        if (!is_production_building(b->kind)) continue;
        // Buildings within 200 of the attack squad's target are skipped, so a raid never doubles
        // the main attack.
        if (ai.attack_squad && dist_sq(b->pos, ai.attack_target) < TARGET_CROWD_RANGE_SQ) continue;
        const uint32_t crowd = count_visible_enemies_within(c, b->pos, TARGET_CROWD_RANGE_SQ);
        const float d = dist_sq(b->pos, c.base);
        // The building with the fewest visible enemies within 200 wins. Ties go to the one nearer
        // the base, then to list order.
        if (best == nullptr || crowd < best_crowd || (crowd == best_crowd && d < best_d)) {
            best = b;
            best_crowd = crowd;
            best_d = d;
        }
    }
    // The free count is checked only after a target is found, so no units are claimed when either
    // test fails.
    if (best == nullptr || count_free(ai) < RAID_MIN_FREE) return;
    const std::vector<uint32_t> raiders =
        recruit_type_prefer(c.own_units, ai.taken, RAID_SIZE, best->pos, ai.scratch, UnitType::Triangle);
    for (const uint32_t i : raiders) issue(c, Command::AttackMove{c.own_units[i]->id, best->pos});
    ai.raid_squad = ids_of(c, raiders);
    ai.raid_target = best->pos;
    ai.raid_started = c.tick;
}

void rally_idle(AiCall& c, AiState& ai) {
    for (size_t i = 0; i < c.own_units.size(); ++i) {
        if (ai.taken[i] != 0) continue;
        const Unit& u = *c.own_units[i];
        // Every remaining unit is claimed here, so no unit is left free after this step.
        ai.taken[i] = 1;
        if (u.unit_type == UnitType::Circle && kite_if_pressed(c, ai, u)) continue;
        // Units already within HOME_RANGE_SQ of the base get no order and stay put.
        if (dist_sq(u.pos, c.base) <= HOME_RANGE_SQ) continue;
        attack_move_unless_under_way(c, u, c.base);
    }
}

}  // namespace quill
