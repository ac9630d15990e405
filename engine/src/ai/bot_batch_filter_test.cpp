// Tests of what of a bot's answer becomes its seat's batch: only commands the tick can act on,
// and a match fed the filtered batches plays the same as one fed the whole answers.
#include "ai/bot_batch_filter.h"

#include <gtest/gtest.h>

#include "sim/apply_command.h"
#include "sim/game.h"
#include "sim/state_test_fixture.h"

namespace quill {
namespace {

using namespace cmd;
using test::unit;

constexpr Position AWAY{1200.0f, 1300.0f};

// Seat 0 owns Squares 100..103 and Catapult 104, seat 1 Circle 200; seat 0's buildings are
// 0 (Squarracks), 1 (Circhery), 3 (Hematite), 4 (ArrowTower), seat 1's 8..15; star 300.
GameState bot_arena() {
    GameState s = test::make_state(test::two_seat_map());
    for (uint32_t i = 0; i < 4; ++i) s.units.push_back(unit(100 + i, UnitType::Square, 0, {500.0f + 10.0f * i, 500.0f}));
    s.units.push_back(unit(104, UnitType::Catapult, 0, {560.0f, 520.0f}));
    s.units.push_back(unit(200, UnitType::Circle, 1, {1500.0f, 1500.0f}));
    s.stars.push_back(make_star(300, {1250.0f, 1250.0f}, StarTier::Weak));
    return s;
}

PlayerCommand sent_by(PlayerId seat, Command c) { return PlayerCommand{seat, std::move(c)}; }

TEST(BotBatchForTick, KeepsWhatNamesSomethingOfTheSeat) {
    const struct {
        const char* name;
        PlayerCommand command;
        bool kept;
    } cases[] = {
        {"halt of an own unit", sent_by(0, HaltUnit{100}), true},
        {"halt of a foreign unit", sent_by(0, HaltUnit{200}), false},
        {"halt of no unit", sent_by(0, HaltUnit{999}), false},
        {"halt naming an own building", sent_by(0, HaltUnit{0}), false},
        {"move of an own unit", sent_by(0, MoveUnit{101, AWAY}), true},
        {"patrol of a foreign unit", sent_by(1, Patrol{101, AWAY}), false},
        {"stance of an own unit", sent_by(1, SetStance{200, UnitStance::Defensive}), true},
        {"spacing of no unit", sent_by(1, SetSpacing{5, UnitSpacing::Tactical}), false},
        {"attack on a foreign unit", sent_by(0, AttackUnit{100, 200}), true},
        {"attack on nothing, kept: the unit is the seat's", sent_by(0, AttackUnit{100, 999}), true},
        {"attack by a foreign unit", sent_by(1, AttackUnit{100, 9}), false},
        {"group with one own unit among others", sent_by(0, MoveGroup{{999, 200, 102}, AWAY}), true},
        {"group of foreign units", sent_by(0, AttackMoveGroup{{200}, AWAY}), false},
        {"group sent empty", sent_by(0, HaltGroup{{}}), true},
        {"ground attack with an own unit", sent_by(0, AttackGround{{100, 104}, AWAY}), true},
        {"ground attack with no own unit", sent_by(1, AttackGround{{104}, AWAY}), false},
        {"spawn switch of an own Squarracks", sent_by(0, ToggleSpawn{0, true}), true},
        {"spawn switch of an own Hematite, kept: the building is the seat's", sent_by(0, ToggleSpawn{3, true}), true},
        {"spawn switch of a foreign building", sent_by(1, ToggleSpawn{0, false}), false},
        {"upgrade of an own building", sent_by(0, Upgrade{3, UpgradeType::MiningRate}), true},
        {"upgrade of a foreign building", sent_by(1, Upgrade{3, UpgradeType::MiningRate}), false},
        {"spawn type of an own Squarracks", sent_by(0, SetSpawnType{0, UnitType::Circle}), true},
        {"spawn type of a unit's id", sent_by(0, SetSpawnType{100, std::nullopt}), false},
        {"leaving the match", sent_by(1, EliminatePlayer{1}), true},
        {"eliminating another seat", sent_by(1, EliminatePlayer{0}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GameState s = bot_arena();
        const std::vector<PlayerCommand> kept = bot_batch_for_tick(s, c.command.player, {c.command});
        EXPECT_EQ(kept, c.kept ? std::vector<PlayerCommand>{c.command} : std::vector<PlayerCommand>{});
    }
    // Commands of another seat, or of a seat outside the match, are not the filter's to judge.
    const GameState s = bot_arena();
    const std::vector<PlayerCommand> others = {sent_by(1, HaltUnit{999}), sent_by(8, EliminatePlayer{8})};
    EXPECT_EQ(bot_batch_for_tick(s, 0, others), others);
    EXPECT_EQ(bot_batch_for_tick(s, 8, others), others);
}

// Orders are counted from the ones already queued for the tick, failing ones too, as the
// Commands phase counts them; other commands draw on nothing.
TEST(BotBatchForTick, KeepsNoOrderPastTheTicksBudget) {
    GameState s = bot_arena();
    s.submit_commands(std::vector<PlayerCommand>(ORDER_BUDGET_PER_TICK - 3, sent_by(0, MoveUnit{999, AWAY})));
    s.submit_commands({sent_by(1, MoveUnit{200, AWAY}), sent_by(0, HaltUnit{100})});
    const std::vector<PlayerCommand> batch = {
        sent_by(0, MoveUnit{100, AWAY}),         sent_by(0, MoveGroup{{}, AWAY}),       sent_by(0, AttackMoveGroup{{200}, AWAY}),
        sent_by(0, AttackMove{102, AWAY}),       sent_by(0, HaltUnit{103}),            sent_by(0, Patrol{103, AWAY}),
        sent_by(0, MoveGroup{{100, 101}, AWAY}), sent_by(0, AttackUnit{104, 200}),     sent_by(0, SetStance{101, UnitStance::Defensive}),
    };
    const std::vector<PlayerCommand> want = {batch[0], batch[1], batch[4], batch[5], batch[8]};
    EXPECT_EQ(bot_batch_for_tick(s, 0, batch), want);
    // The next tick has its budget whole.
    s.tick();
    EXPECT_EQ(bot_batch_for_tick(s, 0, {batch[3], batch[6]}), (std::vector<PlayerCommand>{batch[3], batch[6]}));
}

// A bot answering at its cap every step: most of what it sends is useless, and a match fed only
// the filtered batches plays the same as one fed the whole answers, to the last checksum. Seat 1
// leaves the match while its answers still name its units.
TEST(BotBatchForTick, FilteredBatchesPlayTheSameMatch) {
    std::vector<std::vector<PlayerCommand>> seat0(60), seat1(60);
    for (size_t t = 0; t < seat0.size(); ++t) {
        std::vector<PlayerCommand>& b = seat0[t];
        for (uint32_t i = 0; i < 20; ++i) b.push_back(sent_by(0, MoveUnit{900 + i, AWAY}));
        b.push_back(sent_by(0, HaltGroup{{}}));
        b.push_back(sent_by(0, AttackMove{static_cast<uint32_t>(100 + t % 4), {300.0f + 20.0f * t, 900.0f}}));
        for (uint32_t i = 0; i < 6; ++i) b.push_back(sent_by(0, MoveUnit{100 + i % 4, {900.0f, 300.0f + 30.0f * i}}));
        b.push_back(sent_by(0, HaltUnit{static_cast<uint32_t>(100 + t % 3)}));
        b.push_back(sent_by(0, AttackGround{{200, 104}, {1500.0f, 1500.0f}}));
        b.push_back(sent_by(0, ToggleSpawn{9, true}));
        std::vector<PlayerCommand>& c = seat1[t];
        c.push_back(sent_by(1, AttackUnit{200, 100}));
        c.push_back(sent_by(1, MoveGroup{{100, 101}, AWAY}));
        if (t == 40) c.push_back(sent_by(1, EliminatePlayer{1}));
        if (t >= 40) c.push_back(sent_by(1, MoveUnit{200, AWAY}));
    }
    GameState whole = bot_arena();
    GameState filtered = bot_arena();
    size_t sent = 0;
    size_t kept = 0;
    for (size_t t = 0; t < seat0.size(); ++t) {
        whole.submit_commands(seat0[t]);
        whole.submit_commands(seat1[t]);
        std::vector<PlayerCommand> b0 = bot_batch_for_tick(filtered, 0, seat0[t]);
        std::vector<PlayerCommand> b1 = bot_batch_for_tick(filtered, 1, seat1[t]);
        sent += seat0[t].size() + seat1[t].size();
        kept += b0.size() + b1.size();
        filtered.submit_commands(std::move(b0));
        filtered.submit_commands(std::move(b1));
        whole.tick();
        filtered.tick();
        ASSERT_EQ(filtered.checksum(), whole.checksum()) << "tick " << t;
    }
    EXPECT_LT(kept * 2, sent) << "the useless orders are left out";
    EXPECT_EQ(filtered.units.size(), whole.units.size());
}

}  // namespace
}  // namespace quill
