// Orders to the server: each command's message and the flush's grouping and order.
#include "network/orders.h"

#include <gtest/gtest.h>

#include <limits>

namespace quill {
namespace {

// Every command gets seat 3; flush_orders reads only the command, so the seat does not affect the
// results.
PlayerCommand pc(Command c) { return PlayerCommand{3, std::move(c)}; }

// Each row sets a command beside the message it should become, or nullopt when nothing should be
// sent.
TEST(PlayerCmdToClientMsg, TranslatesEveryCommand) {
    const Position t{12.5f, 40.0f};
    const struct {
        const char* name;
        Command in;
        std::optional<ClientMessage> want;
    } cases[] = {
        {"MoveUnit", Command::MoveUnit{4, t}, cmsg::MoveUnits{{4}, 12.5f, 40.0f, false}},
        {"AttackMove", Command::AttackMove{4, t}, cmsg::MoveUnits{{4}, 12.5f, 40.0f, true}},
        {"AttackUnit", Command::AttackUnit{4, 9}, cmsg::AttackTarget{{4}, 9}},
        {"HaltUnit", Command::HaltUnit{4}, cmsg::HaltUnits{{4}}},
        {"ToggleSpawn", Command::ToggleSpawn{20, true}, cmsg::ToggleSpawn{20, true}},
        {"Upgrade", Command::Upgrade{20, UpgradeType::MiningRate}, cmsg::Upgrade{20, 4}},
        {"Patrol", Command::Patrol{4, t}, cmsg::Patrol{{4}, 12.5f, 40.0f}},
        {"AttackMoveGroup", Command::AttackMoveGroup{{1, 2}, t}, cmsg::MoveUnits{{1, 2}, 12.5f, 40.0f, true}},
        {"MoveGroup", Command::MoveGroup{{1, 2}, t}, cmsg::MoveUnits{{1, 2}, 12.5f, 40.0f, false}},
        {"HaltGroup", Command::HaltGroup{{1, 2}}, cmsg::HaltUnits{{1, 2}}},
        {"SetStance", Command::SetStance{4, UnitStance::Defensive}, cmsg::SetStance{{4}, 1}},
        {"SetSpacing", Command::SetSpacing{4, UnitSpacing::Tactical}, cmsg::SetSpacing{{4}, 1}},
        {"AttackGround", Command::AttackGround{{5, 6}, t}, cmsg::MoveUnits{{5, 6}, 12.5f, 40.0f, true}},
        {"EliminatePlayer", Command::EliminatePlayer{1}, std::nullopt},
        {"SetSpawnType", Command::SetSpawnType{20, UnitType::Catapult}, std::nullopt},
    };
    // SCOPED_TRACE puts the row's name on any failure, so a broken translation names its command.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(player_cmd_to_client_msg(c.in), c.want);
    }
}

// HaltUnit 9 and MoveUnit 7 go out first, in input order. Then come stance {2} Attack, {1}
// Defensive, spacing {3} Normal, {2} Tactical, and patrol (10,10) with 1, 2, 4 ahead of (20,10)
// because it appeared first. EliminatePlayer leaves no message.
TEST(FlushOrders, SendsOthersFirstThenStanceSpacingAndPatrolGroups) {
    std::vector<PlayerCommand> pending = {
        pc(Command::Patrol{1, {10.0f, 10.0f}}),
        pc(Command::SetStance{1, UnitStance::Defensive}),
        pc(Command::SetSpacing{2, UnitSpacing::Tactical}),
        pc(Command::HaltUnit{9}),
        pc(Command::Patrol{2, {10.0f, 10.0f}}),
        pc(Command::SetStance{2, UnitStance::Attack}),
        pc(Command::Patrol{3, {20.0f, 10.0f}}),
        pc(Command::SetSpacing{3, UnitSpacing::Normal}),
        pc(Command::EliminatePlayer{0}),
        pc(Command::Patrol{4, {10.0f, 10.0f}}),
        pc(Command::MoveUnit{7, {1.0f, 2.0f}}),
    };
    Outbox out;
    flush_orders(pending, out);
    // The flush must empty the caller's list.
    EXPECT_TRUE(pending.empty());
    const Outbox want = {
        cmsg::HaltUnits{{9}},
        cmsg::MoveUnits{{7}, 1.0f, 2.0f, false},
        cmsg::SetStance{{2}, 0},
        cmsg::SetStance{{1}, 1},
        cmsg::SetSpacing{{3}, 0},
        cmsg::SetSpacing{{2}, 1},
        cmsg::Patrol{{1, 2, 4}, 10.0f, 10.0f},
        cmsg::Patrol{{3}, 20.0f, 10.0f},
    };
    EXPECT_EQ(out, want);
}

// 0.0 and -0.0 differ only in the sign bit, so they form separate groups; both NaNs come from
// quiet_NaN and share their bits, so they join.
TEST(FlushOrders, PatrolTargetsCompareBitForBit) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<PlayerCommand> pending = {
        pc(Command::Patrol{1, {0.0f, 5.0f}}),
        pc(Command::Patrol{2, {-0.0f, 5.0f}}),
        pc(Command::Patrol{3, {nan, 5.0f}}),
        pc(Command::Patrol{4, {nan, 5.0f}}),
    };
    Outbox out;
    flush_orders(pending, out);
    // Three groups: +0, -0 and NaN.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(std::get<cmsg::Patrol>(out[0]).unit_ids, (std::vector<uint32_t>{1}));
    EXPECT_EQ(std::get<cmsg::Patrol>(out[1]).unit_ids, (std::vector<uint32_t>{2}));
    EXPECT_EQ(std::get<cmsg::Patrol>(out[2]).unit_ids, (std::vector<uint32_t>{3, 4}));
}

// With no commands, none of the buckets fills, so no group message is appended either.
TEST(FlushOrders, EmptyPendingSendsNothing) {
    std::vector<PlayerCommand> pending;
    Outbox out;
    flush_orders(pending, out);
    // An empty out shows that empty stance, spacing and patrol groups are skipped.
    EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace quill
