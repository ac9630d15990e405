/*
 * Table-driven tests fix the item scores, the mulligan picks, the exact bits of the hand strength,
 * the pre-game and mid-match betting actions, and the counts midgame_ctx takes from a built state.
 * Small builders make items, cards from their score alone, seats with committed chips and a stack,
 * and resource nodes. Each expectation follows from the formulas, so a changed weight or threshold
 * fails a named case.
 */
#include "ai/computer_decisions.h"

#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <vector>

#include "ai/ai_test_fixture.h"
#include "sim/game.h"

namespace quill {
namespace {

// Fields left out of the arguments stay 0, which is enough for the thresholds item_score reads.
ItemKind item(ItemKindId id, float value_f = 0.0f, int32_t value_i = 0) {
    ItemKind k;
    k.id = id;
    k.value_f = value_f;
    k.value_i = value_i;
    return k;
}

// Items whose score is 1, 2 or 3.
ItemKind scored(int32_t score) {
    // One item kind per score, so a card list can be written as scores alone.
    if (score == 3) return item(ItemKindId::Ballistics);
    if (score == 2) return item(ItemKindId::SpeedMult, 0.1f);
    return item(ItemKindId::HpMult, 0.1f);
}

std::vector<StartingItemCard> cards(std::initializer_list<int32_t> scores) {
    std::vector<StartingItemCard> out;
    // Rarity is always Common because the decisions never read it.
    for (const int32_t s : scores) out.emplace_back(scored(s), ItemRarity::Common);
    return out;
}

// The test's own item is passed as an optional, so nullopt exercises the "no item counts as 1"
// path.
BettingSeat seat(std::optional<ItemKind> own, int32_t committed, int32_t stack) {
    BettingSeat s;
    s.item = own;
    s.committed = committed;
    s.stack = stack;
    return s;
}

ResourceNode node_at(Position p, float richness) {
    ResourceNode n;
    n.pos = p;
    n.richness = richness;
    return n;
}

// The DamageMult case at 0.14999999 and the Armor cases at 3 and 4 sit on either side of each
// threshold.
TEST(ItemScore, FollowsTheTableAndItsThresholds) {
    const struct {
        ItemKind item;
        int32_t want;
    } cases[] = {
        {item(ItemKindId::ExtraProjectile, 0.0f, 1), 3},
        {item(ItemKindId::Ballistics), 3},
        {item(ItemKindId::SplashDamage), 3},
        {item(ItemKindId::Cleave, 0.5f), 3},
        {item(ItemKindId::DamageMult, 0.15f), 3},
        {item(ItemKindId::DamageMult, 0.14999999f), 2},
        {item(ItemKindId::Armor, 0.0f, 4), 2},
        {item(ItemKindId::Armor, 0.0f, 3), 1},
        {item(ItemKindId::HpMult, 0.5f), 1},
        {item(ItemKindId::BonusHematite, 0.0f, 500), 1},
        {item(ItemKindId::VisionMult, 0.3f), 1},
        {item(ItemKindId::SpeedMult, 0.1f), 2},
        {item(ItemKindId::SpawnRateMult, 0.1f), 2},
        {item(ItemKindId::CircleRangeMult, 0.1f), 2},
        {item(ItemKindId::CircleFireSpeedMult, 0.1f), 2},
        {item(ItemKindId::ResourceRateMult, 0.1f), 2},
        {item(ItemKindId::HealthRegen, 0.0f, 2), 2},
    };
    for (const auto& c : cases) {
        // The trace names the failing row, because every row shares one EXPECT.
        SCOPED_TRACE(::testing::Message() << item_kind_name(c.item.id) << " " << c.item.value_f << " " << c.item.value_i);
        EXPECT_EQ(item_score(c.item), c.want);
    }
}

// Example {1,1,3}: the stable ranking is 2,0,1, so 2 and 0 are kept and only 1 is rerolled. In
// {1,2,1,1,3}, 0, 2 and 3 fall outside the kept two, and the scan stops after two.
TEST(AiMulligan, RerollsTheLowestIndicesOutsideTheBestTwo) {
    const struct {
        std::vector<StartingItemCard> items;
        std::vector<size_t> want;
    } cases[] = {
        {cards({2, 3, 1, 3, 2}), {0, 2}},  // keeps 1 and 3
        {cards({3, 3}), {}},
        {cards({1}), {}},
        {{}, {}},
        {cards({2, 2, 2, 2, 2}), {2, 3}},  // equal scores keep the lower indices
        {cards({1, 1, 3}), {1}},           // keeps 2 and 0
        {cards({1, 2, 1, 1, 3}), {0, 2}},  // keeps 4 and 1; stops after two
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "items " << c.items.size());
        EXPECT_EQ(ai_mulligan_decision(c.items), c.want);
    }
}

TEST(PregameHandStrength, AddsOwnItemOtherItemsAndNearbyNodes) {
    const Position base{1000.0f, 1000.0f};
    const struct {
        const char* name;
        std::optional<ItemKind> own;
        std::vector<StartingItemCard> items;
        std::vector<ResourceNode> nodes;
        float want;
    } cases[] = {
        {"nothing at all", std::nullopt, {}, {}, 1.0f},
        {"node beyond 650", std::nullopt, {}, {node_at({1650.5f, 1000.0f}, 2.0f)}, 1.0f},
        {"node at exactly 650 counts once", std::nullopt, {}, {node_at({1650.0f, 1000.0f}, 2.0f)}, 1.5f},
        {"node 10 away: capped at 2 per richness", std::nullopt, {}, {node_at({1010.0f, 1000.0f}, 2.0f)}, 2.0f},
        {"distance below 1 counts as 1", std::nullopt, {}, {node_at({1000.0f, 1000.0f}, 1.0f)}, 1.5f},
        {"nodes term never above 2",
         std::nullopt,
         {},
         {node_at({1010.0f, 1000.0f}, 2.0f), node_at({990.0f, 1000.0f}, 2.0f), node_at({1000.0f, 990.0f}, 2.0f)},
         3.0f},
        {"items worse than own add nothing", scored(3), cards({2, 1}), {}, 3.0f},
        {"best 3 plus a fifth of the rest", scored(3), cards({3, 3, 2, 1, 1}), {},
         3.0f + std::max(0.0f, 3.0f + 0.2f * 7.0f - 3.0f) * 0.5f},
        {"capped at 5", scored(3), cards({3, 3, 3, 3, 3}), {node_at({1010.0f, 1000.0f}, 2.0f)}, 5.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const float h = pregame_hand_strength(seat(c.own, 0, 1000), c.nodes, base, c.items);
        // Bits are compared instead of a tolerance, so any change in rounding or operation order
        // fails; hexfloat prints the exact value.
        EXPECT_EQ(std::bit_cast<uint32_t>(h), std::bit_cast<uint32_t>(c.want)) << std::hexfloat << h;
    }
}

// Example "h 4.2 raises": the own item (3) plus items (0.7) plus a node at 650 (0.5) make 4.2. The
// share is 100/1000. pot_floor 200 × 0.44 = 88 is below base_raise 150, and the floor lifts it to
// 100. A stack of 0 owing 100 keeps share 1.0, so h 5 shoves and h 2 folds.
TEST(AiPregameBetting, ActsByHandStrengthAndShare) {
    const Position base{1000.0f, 1000.0f};
    // Nodes giving a nodes term of exactly 0.5, 1 and 2.
    const std::vector<ResourceNode> half{node_at({1650.0f, 1000.0f}, 2.0f)};
    const std::vector<ResourceNode> two{node_at({1010.0f, 1000.0f}, 2.0f), node_at({990.0f, 1000.0f}, 2.0f)};
    const std::vector<ResourceNode> one{node_at({1010.0f, 1000.0f}, 2.0f)};
    const std::vector<StartingItemCard> strong_items = cards({3, 3, 2, 1, 1});  // items term 0.7
    const struct {
        const char* name;
        BettingSeat seat;
        int32_t current_bet;
        int32_t pot;
        std::vector<ResourceNode> nodes;
        std::vector<StartingItemCard> items;
        BetDecision want;
    } cases[] = {
        {"h 1 checks", seat(std::nullopt, 100, 900), 100, 200, {}, {}, {BET_CHECK_OR_CALL, 0}},
        {"h 1 folds to a bet", seat(std::nullopt, 0, 10000), 100, 200, {}, {}, {BET_FOLD, 0}},
        {"h 4.2 raises below share 0.15", seat(scored(3), 0, 1000), 100, 150, half, strong_items, {BET_RAISE, 100}},
        {"h 4.2 calls at share 0.15", seat(scored(3), 0, 1000), 150, 150, half, strong_items, {BET_CHECK_OR_CALL, 0}},
        {"h 5 raise: base raise under pot share", seat(scored(3), 0, 1000), 100, 300, two, {}, {BET_RAISE, 150}},
        {"h 5 raise: pot share under base raise", seat(scored(3), 0, 10000), 100, 300, two, {}, {BET_RAISE, 180}},
        {"h 4 raise: 0.4 of the pot floor, lifted to 100", seat(scored(3), 0, 1000), 0, 0, one, {}, {BET_RAISE, 100}},
        {"h 5 short stack shoves over its stack", seat(scored(3), 0, 150), 300, 300, two, {}, {BET_ALL_IN, 0}},
        {"h 5 deep stack folds over its stack", seat(scored(3), 0, 200), 300, 300, two, {}, {BET_FOLD, 0}},
        {"h 5 calls a big bet it can cover", seat(scored(3), 0, 400), 300, 300, two, {}, {BET_CHECK_OR_CALL, 0}},
        {"h 5 nothing behind: all-in", seat(scored(3), 0, 0), 100, 300, two, {}, {BET_ALL_IN, 0}},
        {"h 3 calls below 0.15", seat(scored(3), 0, 1000), 149, 200, {}, {}, {BET_CHECK_OR_CALL, 0}},
        {"h 3 folds at 0.15", seat(scored(3), 0, 1000), 150, 200, {}, {}, {BET_FOLD, 0}},
        {"h 3 checks with nothing to call", seat(scored(3), 300, 0), 200, 200, {}, {}, {BET_CHECK_OR_CALL, 0}},
        {"h 2 calls below 0.10", seat(scored(2), 0, 1000), 99, 200, {}, {}, {BET_CHECK_OR_CALL, 0}},
        {"h 2 folds at 0.10", seat(scored(2), 0, 1000), 100, 200, {}, {}, {BET_FOLD, 0}},
        {"h 2 nothing behind folds", seat(scored(2), 0, 0), 100, 200, {}, {}, {BET_FOLD, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BetDecision d = ai_pregame_betting_decision(c.seat, c.current_bet, c.pot, c.nodes, base, c.items);
        EXPECT_EQ(d.action, c.want.action);
        EXPECT_EQ(d.amount, c.want.amount);
    }
}

// Arguments follow the field order of MidgameCtx.
MidgameCtx ctx(float army_ratio, uint32_t own_barracks, int32_t economy_margin, float enemy_base_damage) {
    return MidgameCtx{army_ratio, own_barracks, economy_margin, enemy_base_damage};
}

TEST(AiMidgameBetting, ThresholdsFollowConfidence) {
    // Confidence of each context: 0.2 e + 0.25 b / 3 + 0.4 clamp(r - 0.5, 0, 1.5) / 1.5 + econ.
    const MidgameCtx weak = ctx(0.5f, 2, 0, 0.0f);        // 0.1667 + 0.045 = 0.21 -> 0.08
    const MidgameCtx middling = ctx(1.0f, 3, 1, 0.0f);    // 0.25 + 0.133 + 0.105 = 0.49 -> 0.12
    const MidgameCtx good = ctx(1.5f, 3, 1, 0.5f);        // 0.1 + 0.25 + 0.267 + 0.105 = 0.72 -> strong
    const MidgameCtx fair = ctx(1.25f, 3, 1, 0.25f);      // 0.05 + 0.25 + 0.2 + 0.105 = 0.605 -> 0.15
    // Everything is maxed except the barracks count, so only the fewer-than-two gate decides.
    const MidgameCtx one_barracks = ctx(10.0f, 1, 5000, 1.0f);
    const struct {
        const char* name;
        BettingSeat seat;
        int32_t current_bet;
        int32_t pot;
        MidgameCtx ctx;
        BetDecision want;
    } cases[] = {
        {"one barracks: 0.08 however strong", seat(std::nullopt, 0, 1000), 80, 100, one_barracks, {BET_FOLD, 0}},
        {"one barracks calls below 0.08", seat(std::nullopt, 0, 1000), 79, 100, one_barracks, {BET_CHECK_OR_CALL, 0}},
        {"one barracks checks", seat(std::nullopt, 50, 1000), 50, 100, one_barracks, {BET_CHECK_OR_CALL, 0}},
        {"weak folds at 0.08", seat(std::nullopt, 0, 1000), 80, 100, weak, {BET_FOLD, 0}},
        {"middling calls below 0.12", seat(std::nullopt, 0, 1000), 119, 100, middling, {BET_CHECK_OR_CALL, 0}},
        {"middling folds at 0.12", seat(std::nullopt, 0, 1000), 120, 100, middling, {BET_FOLD, 0}},
        {"fair calls below 0.15", seat(std::nullopt, 0, 1000), 149, 100, fair, {BET_CHECK_OR_CALL, 0}},
        {"fair folds at 0.15", seat(std::nullopt, 0, 1000), 150, 100, fair, {BET_FOLD, 0}},
        {"fair only checks when free", seat(std::nullopt, 100, 1000), 100, 100, fair, {BET_CHECK_OR_CALL, 0}},
        {"good raises when free", seat(std::nullopt, 0, 400), 0, 100, good, {BET_RAISE, 100}},
        {"good raise: 0.3 pot under base raise", seat(std::nullopt, 0, 10000), 0, 1000, good, {BET_RAISE, 300}},
        {"good raise: base raise under 0.3 pot", seat(std::nullopt, 0, 1000), 0, 10000, good, {BET_RAISE, 150}},
        {"good calls below 0.15", seat(std::nullopt, 0, 1000), 149, 100, good, {BET_CHECK_OR_CALL, 0}},
        {"good short stack shoves", seat(std::nullopt, 0, 199), 100, 100, good, {BET_ALL_IN, 0}},
        {"good deep stack folds", seat(std::nullopt, 0, 200), 100, 100, good, {BET_FOLD, 0}},
        {"nothing behind folds to a bet", seat(std::nullopt, 0, 0), 100, 100, middling, {BET_FOLD, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BetDecision d = ai_midgame_betting_decision(c.seat, c.current_bet, c.pot, c.ctx);
        EXPECT_EQ(d.action, c.want.action);
        EXPECT_EQ(d.amount, c.want.amount);
    }
}

// The expectations count the Squarracks, the Triables and the seat-1 Circhery as production
// buildings, but not the Hematite or the ArrowTower.
TEST(MidgameCtx, CountsTheBattleFromTheState) {
    using namespace ai_test;
    // Four seats: three opponents.
    GameState s = bare_state({{400.0f, 400.0f}, {2100.0f, 400.0f}, {400.0f, 2100.0f}, {2100.0f, 2100.0f}});
    s.resources[0] = 500;
    add_building(s, BuildingKind::Squarracks, 0, {400.0f, 400.0f});
    add_building(s, BuildingKind::Triables, 0, {420.0f, 400.0f});
    add_building(s, BuildingKind::Hematite, 0, {440.0f, 400.0f});
    add_building(s, BuildingKind::Circhery, 1, {2100.0f, 400.0f});
    add_building(s, BuildingKind::ArrowTower, 2, {400.0f, 2100.0f});
    add_units(s, 4, UnitType::Square, 0, {500.0f, 500.0f});
    add_unit(s, UnitType::Circle, 3, {2000.0f, 2000.0f});

    const MidgameCtx got = midgame_ctx(s, 0);
    const float avg = 1.0f / 3.0f;
    // Four own units against 1/3 enemy unit per opponent give a ratio of 12.
    EXPECT_EQ(ai_test::bits(got.army_ratio), ai_test::bits(4.0f / avg));
    EXPECT_EQ(got.own_barracks, 2u);
    EXPECT_EQ(got.economy_margin, 500 - 6);  // 20 x 0.333 = 6.67, truncated
    // One enemy production building over 3 × 3 opponents.
    EXPECT_EQ(ai_test::bits(got.enemy_base_damage), ai_test::bits(1.0f - 1.0f / 9.0f));

    // This removes the seat-3 Circle, the last unit added, leaving only the seat's own units, so
    // the ratio falls back to 2.0 and the margin subtracts nothing.
    s.units.pop_back();  // no enemy army at all
    const MidgameCtx alone = midgame_ctx(s, 0);
    EXPECT_EQ(ai_test::bits(alone.army_ratio), ai_test::bits(2.0f));
    EXPECT_EQ(alone.economy_margin, 500);
}

}  // namespace
}  // namespace quill
