// Card and chip decisions of computer seats: mulligan, pre-game and mid-match betting.
#include "ai/computer_decisions.h"

#include <algorithm>
#include <cmath>

#include "core/f32.h"
#include "sim/game.h"

namespace quill {

namespace {

// Squared reach, so a node can be tested without a square root; a node at exactly 650 (422500)
// still counts, because only a larger value is skipped.
constexpr float NODE_REACH_SQ = 422500.0f;  // 650
constexpr float NODE_REACH = 650.0f;
constexpr float STRONG_SHARE = 0.15f;

// The chips the seat still needs to put in relative to all it has: how much of its bankroll
// a call would risk.
struct Terms {
    // Negative when the seat has already put in more than the current bet, and then it can always
    // check.
    int64_t to_call = 0;  // may be 0 or negative
    // Stays 1.0 when committed plus stack is 0, so a seat with nothing behind fails every call
    // threshold used here whenever it owes chips.
    float share = 1.0f;
    int32_t base_raise = 100;
    int32_t pot_floor = 200;
};

// Example: committed 0, stack 1000, bet 150, pot 100 gives to_call 150, share 0.15, base_raise 150
// and pot_floor 200.
Terms betting_terms(const BettingSeat& seat, int32_t current_bet, int32_t total_pot) {
    Terms t;
    // Widened to 64 bits so the subtraction cannot overflow int32.
    t.to_call = static_cast<int64_t>(current_bet) - seat.committed;
    const int64_t bankroll = static_cast<int64_t>(seat.committed) + seat.stack;
    if (bankroll > 0)
        t.share = static_cast<float>(std::max<int64_t>(t.to_call, 0)) / static_cast<float>(bankroll);
    // Fifteen percent of the stack, lifted to 100: a stack of 400 gives 60, so 100.
    t.base_raise = std::max(sat_cast<int32_t>(0.15f * static_cast<float>(seat.stack)), 100);
    t.pot_floor = std::max(total_pot, 200);
    return t;
}

BetDecision check_call_or_fold(const Terms& t, float threshold) {
    // Owing nothing always checks; otherwise the seat calls only when the share is strictly below
    // the threshold, so a share equal to it folds.
    if (t.to_call <= 0 || t.share < threshold) return {BET_CHECK_OR_CALL, 0};
    return {BET_FOLD, 0};
}

// Facing a bet too big to call comfortably: a short stack shoves, a deep one lets go.
BetDecision shove_or_fold(const BettingSeat& seat) {
    // 199 goes all-in and 200 folds.
    return seat.stack < 200 ? BetDecision{BET_ALL_IN, 0} : BetDecision{BET_FOLD, 0};
}

// Every raise is at least 100, whatever formula produced the amount.
BetDecision raise_by(int32_t amount) { return {BET_RAISE, std::max(amount, 100)}; }

}  // namespace

int32_t item_score(const ItemKind& item) {
    // Scores are 1 to 3; DamageMult and Armor move up a step only when their value reaches the
    // threshold.
    switch (item.id) {
        case ItemKindId::ExtraProjectile:
        case ItemKindId::Ballistics:
        case ItemKindId::SplashDamage:
        case ItemKindId::Cleave: return 3;
        case ItemKindId::DamageMult: return item.value_f >= 0.15f ? 3 : 2;
        case ItemKindId::Armor: return item.value_i >= 4 ? 2 : 1;
        case ItemKindId::HpMult:
        case ItemKindId::BonusHematite:
        case ItemKindId::VisionMult: return 1;
        case ItemKindId::SpeedMult:
        case ItemKindId::SpawnRateMult:
        case ItemKindId::CircleRangeMult:
        case ItemKindId::CircleFireSpeedMult:
        case ItemKindId::ResourceRateMult:
        case ItemKindId::HealthRegen: return 2;
    }
    // Ids outside the switch score 1.
    return 1;
}

std::vector<size_t> ai_mulligan_decision(std::span<const StartingItemCard> items) {
    std::vector<std::pair<size_t, int32_t>> ranked;
    for (size_t i = 0; i < items.size(); ++i) ranked.emplace_back(i, item_score(items[i].first));
    // stable_sort keeps equal scores in index order, so among ties the lower index ranks higher.
    // Example {2,3,1,3,2} ranks indices 1,3,0,4,2 and keeps 1 and 3.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    // With fewer than two items every item is kept and nothing is rerolled.
    const size_t kept = std::min<size_t>(2, ranked.size());
    std::vector<size_t> reroll;
    // Scanning by index returns the lowest indices outside the kept two, ascending, and stops at
    // two even when more could go.
    for (size_t i = 0; i < items.size() && reroll.size() < 2; ++i) {
        const bool keep = std::any_of(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(kept),
                                      [i](const auto& r) { return r.first == i; });
        if (!keep) reroll.push_back(i);
    }
    return reroll;
}

float pregame_hand_strength(const BettingSeat& seat, std::span<const ResourceNode> nodes, Position base,
                            std::span<const StartingItemCard> items) {
    // A seat without an item counts as 1.
    const float own = static_cast<float>(seat.item ? item_score(*seat.item) : 1);

    float items_term = 0.0f;
    if (!items.empty()) {
        std::vector<int32_t> scores;
        for (const StartingItemCard& card : items) scores.push_back(item_score(card.first));
        std::sort(scores.begin(), scores.end(), std::greater<>());
        int32_t rest = 0;
        for (size_t i = 1; i < scores.size(); ++i) rest += scores[i];
        // Best other card plus a fifth of the rest, minus the seat's own item. Example: own 3,
        // cards {3,3,2,1,1} gives 3 + 1.4 - 3 = 1.4, halved to 0.7. Cards no better than the own
        // item add nothing.
        const float raw = static_cast<float>(scores[0]) + 0.2f * static_cast<float>(rest) - own;
        items_term = std::max(0.0f, raw) * 0.5f;
    }

    float node_sum = 0.0f;
    for (const ResourceNode& node : nodes) {
        const float dx = node.pos.x - base.x;
        const float dy = node.pos.y - base.y;
        const float d_sq = dx * dx + dy * dy;
        if (d_sq > NODE_REACH_SQ) continue;
        // A node weighs 650 / distance, capped at 2, times richness; the distance is lifted to 1
        // so a node on the base does not divide by zero. At 650 with richness 2 it adds 2; at 10
        // it is capped, adding 4.
        node_sum += std::min(NODE_REACH / std::max(std::sqrt(d_sq), 1.0f), 2.0f) * node.richness;
    }
    const float nodes_term = std::min(0.25f * node_sum, 2.0f);

    // The sum lies in 1 to 5, since the other two terms are never negative.
    return std::min(own + items_term + nodes_term, 5.0f);
}

BetDecision ai_pregame_betting_decision(const BettingSeat& seat, int32_t current_bet, int32_t total_pot,
                                        std::span<const ResourceNode> nodes, Position base,
                                        std::span<const StartingItemCard> items) {
    const float h = pregame_hand_strength(seat, nodes, base, items);
    const Terms t = betting_terms(seat, current_bet, total_pot);
    // Strong hands raise when the call risks less than 15% of the bankroll. The amount is the
    // smaller of base_raise and pot_floor × (0.4 + 0.2 × (h - 4)). Example: h 5, stack 1000, pot
    // 300 gives min(150, 180) = 150.
    if (h >= 4.0f) {
        if (t.share < STRONG_SHARE) {
            const float pot_part = static_cast<float>(t.pot_floor) * (0.4f + 0.2f * std::max(h - 4.0f, 0.0f));
            return raise_by(std::min(t.base_raise, sat_cast<int32_t>(pot_part)));
        }
        // A strong hand calls any bet it can cover; only a call larger than the stack goes to
        // shove-or-fold.
        if (std::max<int64_t>(t.to_call, 0) > seat.stack) return shove_or_fold(seat);
        return {BET_CHECK_OR_CALL, 0};
    }
    if (h >= 3.0f) return check_call_or_fold(t, 0.15f);
    if (h >= 2.0f) return check_call_or_fold(t, 0.10f);
    // At h below 2 only a seat owing nothing stays in.
    return check_call_or_fold(t, 0.0f);  // a share is never below 0: checks only
}

MidgameCtx midgame_ctx(const GameState& state, PlayerId seat) {
    // At least one opponent, so a lone seat does not divide by zero.
    const float opponents = static_cast<float>(std::max<int64_t>(static_cast<int64_t>(state.num_players) - 1, 1));
    uint64_t own_units = 0;
    uint64_t enemy_units = 0;
    for (const Unit& u : state.units) {
        // Every unit not owned by the seat counts as enemy.
        if (u.owner == seat)
            own_units += 1;
        else
            enemy_units += 1;
    }
    uint32_t own_barracks = 0;
    uint64_t enemy_barracks = 0;
    for (const Building& b : state.buildings) {
        if (!is_production_building(b.kind)) continue;
        if (b.owner == seat)
            own_barracks += 1;
        else
            enemy_barracks += 1;
    }
    const float average_enemy_army = static_cast<float>(enemy_units) / opponents;
    MidgameCtx ctx;
    // With no enemy units the ratio is fixed at 2.0 instead of dividing by zero.
    ctx.army_ratio = average_enemy_army == 0.0f ? 2.0f : static_cast<float>(own_units) / average_enemy_army;
    ctx.own_barracks = own_barracks;
    // A seat id outside the resources array counts as having 0.
    const int64_t resources = seat < MAX_PLAYERS ? state.resources[seat] : 0;
    // Example: one enemy unit over three opponents gives 20 × 0.333 = 6.67, taken as 6 in the
    // tests, so 500 Hematite leaves a margin of 494.
    const int64_t margin = resources - sat_cast<int64_t>(20.0f * average_enemy_army);
    // Clamped so the int32 field cannot wrap.
    ctx.economy_margin = static_cast<int32_t>(std::clamp<int64_t>(margin, INT32_MIN, INT32_MAX));
    // Can go below 0 when opponents average more than three production buildings each.
    ctx.enemy_base_damage = 1.0f - static_cast<float>(enemy_barracks) / (3.0f * opponents);
    return ctx;
}

BetDecision ai_midgame_betting_decision(const BettingSeat& seat, int32_t current_bet, int32_t total_pot,
                                        const MidgameCtx& ctx) {
    const Terms t = betting_terms(seat, current_bet, total_pot);
    // With fewer than two production buildings the seat plays cautiously, whatever the rest of the
    // context says.
    if (ctx.own_barracks < 2) return check_call_or_fold(t, 0.08f);
    const float army = std::clamp(ctx.army_ratio - 0.5f, 0.0f, 1.5f);
    // At most 0.2 + 0.25 + 0.4 + 0.105 = 0.955. Example: army 1.5, three barracks, damage 0.5,
    // positive margin gives 0.1 + 0.25 + 0.267 + 0.105 ≈ 0.72.
    const float confidence = 0.2f * ctx.enemy_base_damage + 0.25f * static_cast<float>(ctx.own_barracks) / 3.0f +
                             0.4f * army / 1.5f + (ctx.economy_margin > 0 ? 0.105f : 0.045f);
    if (confidence < 0.3f) return check_call_or_fold(t, 0.08f);
    if (confidence < 0.5f) return check_call_or_fold(t, 0.12f);
    if (confidence < 0.7f) return check_call_or_fold(t, 0.15f);
    // Confident and facing a bet: call below 15% of the bankroll. Otherwise shove-or-fold decides,
    // unlike pre-game, even when the stack could cover the call.
    if (t.to_call > 0) {
        if (t.share < STRONG_SHARE) return {BET_CHECK_OR_CALL, 0};
        return shove_or_fold(seat);
    }
    // Confident and owing nothing: raise the smaller of base_raise and 0.3 × pot_floor, lifted to
    // 100.
    return raise_by(std::min(t.base_raise, sat_cast<int32_t>(0.3f * static_cast<float>(t.pot_floor))));
}

}  // namespace quill
