#include "ai/bot_protocol.h"

#include <gtest/gtest.h>

#include <limits>

namespace quill {
namespace {

std::vector<PlayerCommand> commands_of(std::string_view line, PlayerId seat = 3) {
    Result<BotMessage> msg = parse_bot_message(line);
    if (!msg) return {};
    return bot_reply_commands(*msg, seat);
}

PlayerCommand pc(Command c, PlayerId seat = 3) { return PlayerCommand{seat, std::move(c)}; }

TEST(BotProtocolLines, InitAndTickLinesByteForByte) {
    EXPECT_EQ(bot_init_line(0),
              R"({"data":{"num_games":1,"player_id":0,"world_height":2500.0,"world_width":2500.0},"type":"init"})");
    EXPECT_EQ(bot_init_line(7),
              R"({"data":{"num_games":1,"player_id":7,"world_height":2500.0,"world_width":2500.0},"type":"init"})");
    EXPECT_EQ(bot_tick_line(R"({"tick":5})"), R"({"type":"tick","data":{"tick":5}})");
}

TEST(BotProtocolReply, EachActionTypeBecomesItsCommand) {
    const struct {
        const char* action;
        Command want;
    } cases[] = {
        {R"({"type":"move","unit_id":7,"x":100,"y":200})", Command::MoveUnit{7, {100.0f, 200.0f}}},
        {R"({"type":"move","unit_id":7,"x":0.5,"y":-2.25})", Command::MoveUnit{7, {0.5f, -2.25f}}},
        {R"({"type":"halt","unit_id":3})", Command::HaltUnit{3}},
        {R"({"type":"attack","unit_id":1,"target_id":4294967295})", Command::AttackUnit{1, 4294967295u}},
        {R"({"type":"patrol","unit_id":2,"x":1,"y":2})", Command::Patrol{2, {1.0f, 2.0f}}},
        {R"({"type":"attack_move","unit_id":2,"x":1,"y":2})", Command::AttackMove{2, {1.0f, 2.0f}}},
        {R"({"type":"toggle_spawn","building_id":9,"on":false})", Command::ToggleSpawn{9, false}},
        {R"({"type":"upgrade","building_id":9,"upgrade":"spawn_rate"})", Command::Upgrade{9, UpgradeType::SpawnRate}},
        {R"({"type":"upgrade","building_id":9,"upgrade":"weapon_damage"})", Command::Upgrade{9, UpgradeType::WeaponDamage}},
        {R"({"type":"upgrade","building_id":9,"upgrade":"armor"})", Command::Upgrade{9, UpgradeType::Armor}},
        {R"({"type":"upgrade","building_id":9,"upgrade":"move_speed"})", Command::Upgrade{9, UpgradeType::MoveSpeed}},
        {R"({"type":"upgrade","building_id":9,"upgrade":"mining_rate"})", Command::Upgrade{9, UpgradeType::MiningRate}},
        {R"({"type":"move_group","unit_ids":[4,5,4],"x":10,"y":20})", Command::MoveGroup{{4, 5, 4}, {10.0f, 20.0f}}},
        {R"({"type":"halt_group","unit_ids":[]})", Command::HaltGroup{{}}},
        {R"({"type":"attack_move_group","unit_ids":[1],"x":3,"y":4})", Command::AttackMoveGroup{{1}, {3.0f, 4.0f}}},
        // Fields the type does not use, keys outside the record, and a claimed seat are ignored.
        {R"({"type":"halt","unit_id":3,"x":1,"player":5,"extra":{"a":[1]}})", Command::HaltUnit{3}},
        // The array form: all nine fields in order.
        {R"(["move",7,null,null,1.5,2.5,null,null,null])", Command::MoveUnit{7, {1.5f, 2.5f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        const std::string line = std::string(R"({"type":"actions","data":{"actions":[)") + c.action + "]}}";
        EXPECT_EQ(commands_of(line), std::vector<PlayerCommand>{pc(c.want)});
    }
}

TEST(BotProtocolReply, IncompleteOrUnknownActionsDropOnlyThemselves) {
    const char* dropped[] = {
        R"({"type":"move","unit_id":7,"y":200})",
        R"({"type":"move","x":1,"y":2})",
        R"({"type":"attack","unit_id":1})",
        R"({"type":"toggle_spawn","building_id":9})",
        R"({"type":"upgrade","building_id":9,"upgrade":"healing_aura"})",
        R"({"type":"upgrade","building_id":9,"upgrade":"SpawnRate"})",
        R"({"type":"upgrade","building_id":9})",
        R"({"type":"move_group","unit_id":1,"x":1,"y":2})",
        R"({"type":"set_stance","unit_id":1})",
        R"({"type":"MoveUnit","unit_id":1,"x":1,"y":2})",
        R"({"type":"halt","unit_id":null})",
    };
    for (const char* a : dropped) {
        SCOPED_TRACE(a);
        const std::string line = std::string(R"({"type":"actions","data":{"actions":[{"type":"halt","unit_id":1},)") + a +
                                 R"(,{"type":"halt","unit_id":2}]}})";
        EXPECT_EQ(commands_of(line), (std::vector<PlayerCommand>{pc(Command::HaltUnit{1}), pc(Command::HaltUnit{2})}));
    }
}

TEST(BotProtocolReply, MalformedActionOrReplyEmptiesTheBatch) {
    const char* lines[] = {
        // One bad action among good ones.
        R"({"type":"actions","data":{"actions":[{"type":"halt","unit_id":1},{"unit_id":2}]}})",
        R"({"type":"actions","data":{"actions":[{"type":"halt","unit_id":1},{"type":"halt","unit_id":-1}]}})",
        R"({"type":"actions","data":{"actions":[{"type":"halt","unit_id":1},{"type":"halt","unit_id":1.0}]}})",
        R"({"type":"actions","data":{"actions":[{"type":"halt","unit_id":1},{"type":"move","unit_id":1,"x":"1","y":2}]}})",
        R"({"type":"actions","data":{"actions":[{"type":"halt","unit_id":1},{"type":"halt","unit_id":4294967296}]}})",
        R"({"type":"actions","data":{"actions":[{"type":"halt","unit_id":1},{"type":"halt","unit_id":1,"unit_id":2}]}})",
        R"({"type":"actions","data":{"actions":[{"type":"halt","unit_id":1},["halt",2]]}})",
        R"({"type":"actions","data":{"actions":[{"type":"halt","unit_id":1},5]}})",
        // Replies that give nothing.
        R"({"type":"actions"})",
        R"({"type":"actions","data":null})",
        R"({"type":"actions","data":{}})",
        R"({"type":"actions","data":{"actions":{}}})",
        R"({"type":"actions","data":[]})",
        R"({"type":"actions","data":[[{"type":"halt","unit_id":1}],[]]})",
        R"({"type":"Actions","data":{"actions":[{"type":"halt","unit_id":1}]}})",
        R"({"type":"noop","data":{"actions":[{"type":"halt","unit_id":1}]}})",
        R"({"data":{"actions":[{"type":"halt","unit_id":1}]}})",
        R"({"type":5,"data":{"actions":[{"type":"halt","unit_id":1}]}})",
        R"({"type":"actions","data":{"actions":[{"type":"halt","unit_id":1}]}} x)",
        R"({"type":"actions","data":{"actions":[{"type":"halt","unit_id":1}]})",
        "",
        "   ",
        "not json",
        "[]",
        "null",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(commands_of(line).empty());
    }
}

TEST(BotProtocolReply, AcceptedEnvelopes) {
    const std::vector<PlayerCommand> halt3{pc(Command::HaltUnit{3})};
    const char* lines[] = {
        R"({"type":"actions","data":{"actions":[{"type":"halt","unit_id":3}]}})",
        R"({"type":"actions","data":[[{"type":"halt","unit_id":3}]]})",  // data as a one-element array
        R"(["actions",{"actions":[{"type":"halt","unit_id":3}]}])",      // message as an array
        R"({"data":{"actions":[{"type":"halt","unit_id":3}],"more":1},"type":"actions","id":9})",
        " \t{\"type\":\"actions\",\"data\":{\"actions\":[{\"type\":\"halt\",\"unit_id\":3}]}}\r\n",
        "\xC2\xA0{\"type\":\"actions\",\"data\":{\"actions\":[{\"type\":\"halt\",\"unit_id\":3}]}}\xE3\x80\x80",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(commands_of(line), halt3);
    }
}

TEST(BotProtocolReply, InvalidUtf8IsNoMessage) {
    EXPECT_FALSE(parse_bot_message("{\"type\":\"actions\",\"data\":{\"actions\":[]}}\xFF").ok());
    EXPECT_FALSE(parse_bot_message("{\"type\":\"a\xC0\x80\"}").ok());
}

TEST(BotProtocolReply, CommandsAreForTheProxySeat) {
    const auto got = commands_of(R"({"type":"actions","data":{"actions":[{"type":"halt","unit_id":3}]}})", 6);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].player, 6);
}

// A target beyond the f32 range drops that order only, never the rest of the reply.
TEST(BotProtocolReply, OrdersWithTargetsBeyondTheF32RangeAreDropped) {
    const auto got = commands_of(
        R"({"type":"actions","data":{"actions":[{"type":"move","unit_id":1,"x":1e300,"y":5},)"
        R"({"type":"halt","unit_id":2},{"type":"move_group","unit_ids":[4],"x":3,"y":-1e39},)"
        R"({"type":"patrol","unit_id":5,"x":3.4028235e38,"y":0}]}})");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].command, Command(Command::HaltUnit{2}));
    EXPECT_EQ(got[1].command, Command(Command::Patrol{5, Position{3.4028235e38f, 0.0f}}));
}

TEST(BotProtocolMessage, DataKeptForOtherTypes) {
    Result<BotMessage> msg = parse_bot_message(R"({"type":"env","data":{"argv":["a.py"]}})");
    ASSERT_TRUE(msg.ok());
    const BotMessage moved = std::move(*msg);  // data stays readable after a move
    EXPECT_EQ(moved.type, "env");
    ASSERT_TRUE(moved.data().has_value());
    const std::optional<JsonValue> argv = moved.data()->find("argv");
    ASSERT_TRUE(argv.has_value());
    std::vector<std::string> args;
    ASSERT_TRUE(read_json(*argv, args).ok());
    EXPECT_EQ(args, std::vector<std::string>{"a.py"});
    EXPECT_FALSE(parse_bot_message(R"({"type":"x","data":null})")->data().has_value());
}

}  // namespace
}  // namespace quill
