// Tests of what a recording keeps: only commands the tick can act on, and a replay of them plays
// the same match as everything that was submitted.
#include "sim/recorded_commands.h"

#include <gtest/gtest.h>

#include "sim/game.h"
#include "sim/state_test_fixture.h"

namespace quill {
namespace {

using namespace cmd;
using test::unit;

// Target point for moves and attacks; it names no unit or building, so it never decides whether a
// command is kept.
constexpr Position FAR{1200.0f, 1300.0f};

// Seat 0 owns Squares 100..103 and Catapult 104, seat 1 Circle 200; seat 0's buildings are
// 0 (Squarracks), 1 (Circhery), 3 (Hematite), 4 (ArrowTower), seat 1's 8..15; star 300.
GameState arena() {
    // The two-seat map supplies the buildings listed above; units and the star are added by hand
    // so their ids are known.
    GameState s = test::make_state(test::two_seat_map());
    // Squares 100 to 103 sit at x = 500, 510, 520 and 530 on y = 500.
    for (uint32_t i = 0; i < 4; ++i) s.units.push_back(unit(100 + i, UnitType::Square, 0, {500.0f + 10.0f * i, 500.0f}));
    s.units.push_back(unit(104, UnitType::Catapult, 0, {560.0f, 520.0f}));
    s.units.push_back(unit(200, UnitType::Circle, 1, {1500.0f, 1500.0f}));
    s.stars.push_back(make_star(300, {1250.0f, 1250.0f}, StarTier::Weak));
    return s;
}

// Pairs a seat with a command to shorten the case tables.
PlayerCommand by(PlayerId seat, Command c) { return PlayerCommand{seat, std::move(c)}; }

// Cases cover each branch of the target check: a building id passed as a unit id fails, seat 1's
// own unit 200 passes, building 9 is seat 1's, star 300 has no owner, and seat 8 is dropped by the
// seat check first.
TEST(CommandsWorthRecording, KeepsWhatNamesSomethingTheSeatCanAct) {
    const struct {
        const char* name;
        PlayerCommand command;
        bool kept;
    } cases[] = {
        {"halt of an own unit", by(0, HaltUnit{100}), true},
        {"halt of a foreign unit", by(0, HaltUnit{200}), false},
        {"halt of no unit", by(0, HaltUnit{999}), false},
        {"halt naming an own building", by(0, HaltUnit{0}), false},
        {"move of an own unit", by(0, MoveUnit{101, FAR}), true},
        {"patrol of a foreign unit", by(1, Patrol{101, FAR}), false},
        {"stance of an own unit", by(1, SetStance{200, UnitStance::Defensive}), true},
        {"spacing of no unit", by(1, SetSpacing{5, UnitSpacing::Tactical}), false},
        {"attack on a foreign unit", by(0, AttackUnit{100, 200}), true},
        {"attack on a foreign building", by(0, AttackUnit{100, 9}), true},
        {"attack on a star", by(0, AttackUnit{100, 300}), true},
        {"attack on an own unit", by(0, AttackUnit{100, 101}), false},
        {"attack on nothing", by(0, AttackUnit{100, 999}), false},
        {"attack by a foreign unit", by(1, AttackUnit{100, 9}), false},
        {"group with one own unit among others", by(0, MoveGroup{{999, 200, 102}, FAR}), true},
        {"group of foreign units", by(0, AttackMoveGroup{{200}, FAR}), false},
        {"group left empty", by(0, HaltGroup{{}}), false},
        {"ground attack with an own Catapult", by(0, AttackGround{{100, 104}, FAR}), true},
        {"ground attack without a Catapult", by(0, AttackGround{{100, 101}, FAR}), false},
        {"spawn switch of an own Squarracks", by(0, ToggleSpawn{0, true}), true},
        {"spawn switch of an own Hematite", by(0, ToggleSpawn{3, true}), false},
        {"spawn switch of a foreign building", by(1, ToggleSpawn{0, false}), false},
        {"upgrade the building offers", by(0, Upgrade{3, UpgradeType::MiningRate}), true},
        {"upgrade the building lacks", by(0, Upgrade{1, UpgradeType::MoveSpeed}), false},
        {"upgrade of an arrow tower", by(0, Upgrade{4, UpgradeType::Armor}), false},
        {"spawn type of an own Squarracks", by(0, SetSpawnType{0, UnitType::Circle}), true},
        {"spawn type of a Circhery", by(0, SetSpawnType{1, std::nullopt}), false},
        {"leaving the match", by(1, EliminatePlayer{1}), true},
        {"eliminating another seat", by(1, EliminatePlayer{0}), false},
        {"a seat outside the match", by(8, EliminatePlayer{8}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state and count for each case keep one case's orders from using the budget of
        // the next.
        const GameState s = arena();
        RecordedOrderCount count;
        const std::vector<PlayerCommand> kept = commands_worth_recording(s, {c.command}, count);
        // Each batch has one command, so the result is either that command alone or empty.
        EXPECT_EQ(kept, c.kept ? std::vector<PlayerCommand>{c.command} : std::vector<PlayerCommand>{});
    }
}

// Orders are counted over every batch of the tick, kept or not, as the Commands phase counts
// them; other commands draw on nothing and the count starts again with the next tick.
TEST(CommandsWorthRecording, KeepsNoOrderPastTheTicksBudget) {
    GameState s = arena();
    RecordedOrderCount count;
    // Unit 999 does not exist, so all these moves are dropped, but each is still counted, leaving
    // seat 0 two orders before the budget runs out.
    const std::vector<PlayerCommand> useless(ORDER_BUDGET_PER_TICK - 2, by(0, MoveUnit{999, FAR}));
    EXPECT_TRUE(commands_worth_recording(s, useless, count).empty());
    // Seat 0's orders here are the moves, attack-moves, group moves and attack: batch[0] and
    // batch[2] use the last two slots, and batch[3], batch[6] and batch[7] go past the budget; the
    // halt and patrol are not counted, seat 1 has its own count, and the elimination is not an
    // order.
    const std::vector<PlayerCommand> batch = {
        by(0, MoveUnit{100, FAR}),        by(1, MoveUnit{200, FAR}),     by(0, AttackMoveGroup{{101}, FAR}),
        by(0, AttackMove{102, FAR}),      by(0, HaltUnit{103}),          by(0, Patrol{103, FAR}),
        by(0, MoveGroup{{100, 101}, FAR}), by(0, AttackUnit{104, 200}),   by(1, EliminatePlayer{1}),
    };
    const std::vector<PlayerCommand> want = {batch[0], batch[1], batch[2], batch[4], batch[5], batch[8]};
    EXPECT_EQ(commands_worth_recording(s, batch, count), want);
    // Dropped orders are not counted again, so the count stops exactly at the budget rather than
    // above it.
    EXPECT_EQ(count.orders[0], ORDER_BUDGET_PER_TICK);
    // The next tick resets the count, so the attack-move dropped above is kept now.
    s.tick_count += 1;
    EXPECT_EQ(commands_worth_recording(s, {batch[3]}, count), std::vector<PlayerCommand>{batch[3]});
}

// Everything submitted and only what was recorded play the same match: a seat flooding useless
// orders past its budget, then leaving the match while later commands still name its units.
TEST(CommandsWorthRecording, ReplayOfTheRecordingPlaysTheSameMatch) {
    // Thirty ticks of submissions; each tick's batch is built before anything is played.
    std::vector<std::vector<PlayerCommand>> per_tick(30);
    for (size_t t = 0; t < per_tick.size(); ++t) {
        std::vector<PlayerCommand>& b = per_tick[t];
        // Twenty moves of units 900 to 919, which do not exist, take up most of seat 0's orders
        // each tick without changing anything.
        for (uint32_t i = 0; i < 20; ++i) b.push_back(by(0, MoveUnit{900 + i, FAR}));
        // An empty group names no unit, so it is dropped in every tick.
        b.push_back(by(0, HaltGroup{{}}));
        b.push_back(by(0, AttackMove{static_cast<uint32_t>(100 + t % 4), {300.0f + 40.0f * t, 900.0f}}));
        for (uint32_t i = 0; i < 6; ++i) b.push_back(by(0, MoveUnit{100 + i % 4, {900.0f, 300.0f + 30.0f * i}}));
        b.push_back(by(0, HaltUnit{static_cast<uint32_t>(100 + t % 3)}));
        // Seat 1 attacks unit 100 every tick, so the match changes, and units can die, between
        // ticks.
        b.push_back(by(1, AttackUnit{200, 100}));
        // From tick 20 seat 1 has left, yet its move of unit 200 is still submitted, so what is
        // kept depends on the state the recording sees.
        if (t == 20) b.push_back(by(1, EliminatePlayer{1}));
        if (t >= 20) b.push_back(by(1, MoveUnit{200, FAR}));
    }
    GameState played = arena();
    // Recording starts before the first submission, so every batch passes through the filter.
    played.start_recording();
    for (const std::vector<PlayerCommand>& b : per_tick) {
        played.submit_commands(b);
        played.tick();
    }
    const std::vector<RecordedBatch> recording = played.take_recording().value();
    size_t recorded = 0;
    for (const RecordedBatch& r : recording) recorded += r.second.size();
    // Each tick submits at least thirty commands, so keeping everything would come to over nine
    // hundred in total.
    EXPECT_LT(recorded, 30u * 8u) << "the useless orders are left out";

    GameState replayed = arena();
    size_t next = 0;
    for (size_t t = 0; t < per_tick.size(); ++t) {
        // Submits every recorded batch of tick t before that tick runs, as the live match did;
        // this assumes the recording is ordered by tick.
        for (; next < recording.size() && recording[next].first == t; ++next) replayed.submit_commands(recording[next].second);
        replayed.tick();
    }
    // All batches were used up, so every recorded tick fell inside the thirty that were played.
    EXPECT_EQ(next, recording.size());
    // Equal checksums show the dropped commands changed nothing the simulation keeps.
    EXPECT_EQ(replayed.checksum(), played.checksum());
    EXPECT_EQ(replayed.units.size(), played.units.size());
}

}  // namespace
}  // namespace quill
