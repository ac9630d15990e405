// Orders a seat gives to a match, and their JSON form inside replay files.
#include "sim/command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/json.h"

namespace quill {
namespace {

using ::testing::HasSubstr;
using K = Command;

// read_command parses a bare Command with no seat, so the rejection tests below can aim at variant
// shapes alone; read_player_command parses the full record of seat plus command.
Result<Command> read_command(std::string_view text) { return parse_json_as<Command>(text); }
Result<PlayerCommand> read_player_command(std::string_view text) { return parse_json_as<PlayerCommand>(text); }

// One command of every variant, with values that show a mix-up of fields.
std::vector<PlayerCommand> every_variant() {
    // The first fifteen entries follow the variant tag order, because CommandValue checks that
    // entry i has index i; the sixteenth adds a SetSpawnType that carries a type. The values probe
    // the edges: u32 max as an id, a seat of 255, an empty id list, a repeated id, and very small
    // and very large floats, which must all survive the text round trip.
    return {
        {0, K::MoveUnit{41, {1200.0f, 830.5f}}},
        {1, K::AttackMove{4294967295u, {0.1f, -3.25f}}},
        {2, K::AttackUnit{7, 9}},
        {3, K::HaltUnit{5}},
        {4, K::ToggleSpawn{2, true}},
        {5, K::Upgrade{3, UpgradeType::WeaponDamage}},
        {6, K::Patrol{8, {2500.0f, 0.0f}}},
        {7, K::AttackMoveGroup{{1, 2, 2}, {10.0f, 20.0f}}},
        {255, K::MoveGroup{{}, {1e-7f, 3.4028235e38f}}},
        {8, K::HaltGroup{{1, 2}}},
        {1, K::SetStance{6, UnitStance::Defensive}},
        {1, K::SetSpacing{6, UnitSpacing::Tactical}},
        {3, K::EliminatePlayer{3}},
        {2, K::AttackGround{{11}, {-5.5f, 7.25f}}},
        {0, K::SetSpawnType{3, std::nullopt}},
        {0, K::SetSpawnType{3, UnitType::Catapult}},
    };
}

TEST(CommandJson, WritesTheDocumentedForm) {
    // Each case pins the exact written text. The record is an object of "player" and "command",
    // and the command is an object keyed by its variant name that holds named fields. Floats keep
    // a ".0", an empty optional becomes null, enums become strings, and an empty list becomes [].
    const struct { PlayerCommand cmd; const char* want; } cases[] = {
        {{1, K::MoveGroup{{41, 42}, {1200.0f, 830.5f}}},
         R"({"player":1,"command":{"MoveGroup":{"unit_ids":[41,42],"target":{"x":1200.0,"y":830.5}}}})"},
        {{0, K::SetSpawnType{3, std::nullopt}},
         R"({"player":0,"command":{"SetSpawnType":{"building_id":3,"unit_type":null}}})"},
        {{0, K::SetSpawnType{3, UnitType::Circle}},
         R"({"player":0,"command":{"SetSpawnType":{"building_id":3,"unit_type":"Circle"}}})"},
        {{2, K::ToggleSpawn{9, false}}, R"({"player":2,"command":{"ToggleSpawn":{"building_id":9,"on":false}}})"},
        {{2, K::Upgrade{9, UpgradeType::HealingAura}},
         R"({"player":2,"command":{"Upgrade":{"building_id":9,"upgrade":"HealingAura"}}})"},
        {{2, K::HaltGroup{{}}}, R"({"player":2,"command":{"HaltGroup":{"unit_ids":[]}}})"},
        {{3, K::EliminatePlayer{3}}, R"({"player":3,"command":{"EliminatePlayer":{"player":3}}})"},
        {{1, K::AttackUnit{1, 2}}, R"({"player":1,"command":{"AttackUnit":{"unit_id":1,"target_id":2}}})"},
        {{1, K::SetSpacing{4, UnitSpacing::Tactical}},
         R"({"player":1,"command":{"SetSpacing":{"unit_id":4,"spacing":"Tactical"}}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        // A whole-string comparison, so key order, the lack of spaces and number formatting are
        // all part of the format.
        EXPECT_EQ(to_json(c.cmd), c.want);
    }
}

TEST(CommandJson, ListIsOneCompactArray) {
    // An empty list is "[]", and elements are joined by a bare comma with no newline.
    EXPECT_EQ(to_json(std::vector<PlayerCommand>{}), "[]");
    const std::vector<PlayerCommand> two = {{1, K::HaltUnit{40}}, {0, K::SetStance{2, UnitStance::Attack}}};
    EXPECT_EQ(to_json(two), R"([{"player":1,"command":{"HaltUnit":{"unit_id":40}}},)"
                            R"({"player":0,"command":{"SetStance":{"unit_id":2,"stance":"Attack"}}}])");
}

// Every variant is written and then read back; equality needs the text to carry enough digits for
// values such as 1e-7f and 3.4028235e38f to return unchanged.
TEST(CommandJson, EveryWrittenCommandReadsBackEqual) {
    const std::vector<PlayerCommand> all = every_variant();
    for (const PlayerCommand& c : all) {
        const std::string text = to_json(c);
        SCOPED_TRACE(text);
        Result<PlayerCommand> back = read_player_command(text);
        ASSERT_TRUE(back.ok()) << back.message();
        EXPECT_EQ(*back, c);
    }
    // The same holds for the whole list read in one pass, in the same order.
    Result<std::vector<PlayerCommand>> list = parse_json_as<std::vector<PlayerCommand>>(to_json(all));
    ASSERT_TRUE(list.ok()) << list.message();
    EXPECT_EQ(*list, all);
}

// The reader is looser than the writer. It ignores unknown fields even when their values are
// nested, takes keys in any order, and accepts a record as [seat, command] and a struct variant as
// a positional array. It also reads integers as floats, treats a missing unit_type as empty,
// accepts an enum written as {"Name":null}, skips surrounding whitespace, and takes seat 255.
TEST(CommandJson, ReadsObjectAndArrayShapes) {
    const struct { const char* text; PlayerCommand want; } cases[] = {
        {R"({"player":0,"command":{"HaltUnit":{"unit_id":5,"note":[1,{"a":2}]}}})", {0, K::HaltUnit{5}}},
        {R"({"command":{"HaltUnit":{"unit_id":5}},"player":2})", {2, K::HaltUnit{5}}},
        {R"([3,{"EliminatePlayer":{"player":3}}])", {3, K::EliminatePlayer{3}}},
        {R"([1,{"MoveUnit":[5,[10,20]]}])", {1, K::MoveUnit{5, {10.0f, 20.0f}}}},
        {R"({"player":1,"extra":null,"command":{"MoveUnit":{"target":{"y":20,"x":10},"unit_id":5}}})",
         {1, K::MoveUnit{5, {10.0f, 20.0f}}}},
        {R"([0,{"SetSpawnType":{"building_id":3}}])", {0, K::SetSpawnType{3, std::nullopt}}},
        {R"([0,{"SetSpawnType":{"building_id":3,"unit_type":null}}])", {0, K::SetSpawnType{3, std::nullopt}}},
        {R"([0,{"SetSpawnType":[3,"Triangle"]}])", {0, K::SetSpawnType{3, UnitType::Triangle}}},
        {R"([0,{"SetSpawnType":{"building_id":3,"unit_type":{"Square":null}}}])", {0, K::SetSpawnType{3, UnitType::Square}}},
        {R"([0,{"MoveGroup":{"unit_ids":[],"target":{"x":0,"y":0}}}])", {0, K::MoveGroup{{}, {0.0f, 0.0f}}}},
        {R"([0,{"SetStance":{"unit_id":1,"stance":{"Defensive":null}}}])", {0, K::SetStance{1, UnitStance::Defensive}}},
        {R"([0,{"HaltUnit":{"unit_id":4294967295}}])", {0, K::HaltUnit{4294967295u}}},
        {R"([8,{"HaltUnit":[1]}])", {8, K::HaltUnit{1}}},
        {R"({"player":255,"command":{"HaltGroup":[[1,2,2]]}})", {255, K::HaltGroup{{1, 2, 2}}}},
        {" \t\r\n[ 1 ,\n{ \"HaltUnit\" : { \"unit_id\" : 2 } } ]\n", {1, K::HaltUnit{2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Result<PlayerCommand> got = read_player_command(c.text);
        ASSERT_TRUE(got.ok()) << got.message();
        EXPECT_EQ(*got, c.want);
    }
}

// Only a substring of each message is checked. Ids accept only plain integers: 7.0, 1e3, "7", -1,
// null and 4294967296 (one past u32 max) all fail. Variant names are case-sensitive. A positional
// SetSpawnType needs both elements even though the object form may omit unit_type. The
// fieldless-enum form with a payload, {"Tactical":1}, is refused as well.
TEST(CommandJson, RejectsBadCommands) {
    const struct { const char* text; const char* want; } cases[] = {
        {R"({"HaltUnit":{"unit_id":1},"HaltGroup":{"unit_ids":[]}})", "one variant key"},
        {R"({})", "one variant key"},
        {R"("HaltUnit")", "unit variant"},
        {R"("Halt")", "unknown variant `Halt`"},
        {R"({"haltUnit":{"unit_id":1}})",
         "unknown variant `haltUnit`, expected one of `MoveUnit`, `AttackMove`, `AttackUnit`, `HaltUnit`, "
         "`ToggleSpawn`, `Upgrade`, `Patrol`, `AttackMoveGroup`, `MoveGroup`, `HaltGroup`, `SetStance`, "
         "`SetSpacing`, `EliminatePlayer`, `AttackGround`, `SetSpawnType`"},
        {"5", "expected enum Command"},
        {"[1]", "expected enum Command"},
        {"null", "expected enum Command"},
        {"true", "expected enum Command"},
        {R"({"ToggleSpawn":{"building_id":2,"on":1}})", "expected a boolean"},
        {R"({"ToggleSpawn":{"building_id":2,"on":"true"}})", "expected a boolean"},
        {R"({"HaltUnit":{"unit_id":4294967296}})", "expected u32"},
        {R"({"HaltUnit":{"unit_id":-1}})", "expected u32"},
        {R"({"HaltUnit":{"unit_id":7.0}})", "expected u32"},
        {R"({"HaltUnit":{"unit_id":1e3}})", "expected u32"},
        {R"({"HaltUnit":{"unit_id":"7"}})", "expected u32"},
        {R"({"HaltUnit":{"unit_id":null}})", "expected u32"},
        {R"({"HaltGroup":{"unit_ids":[1,2.5]}})", "expected u32"},
        {R"({"HaltGroup":{"unit_ids":null}})", "expected a sequence"},
        {R"({"AttackUnit":{"unit_id":1}})", "missing field `target_id`"},
        {R"({"AttackUnit":{}})", "missing field `unit_id`"},
        {R"({"HaltUnit":{"unit_id":1,"unit_id":2}})", "duplicate field `unit_id`"},
        {R"({"HaltGroup":[[1,2],7]})", "invalid length 2, expected struct variant Command::HaltGroup with 1 element"},
        {R"({"MoveUnit":[5]})", "invalid length 1, expected struct variant Command::MoveUnit with 2 elements"},
        {R"({"HaltUnit":[]})", "invalid length 0, expected struct variant Command::HaltUnit with 1 element"},
        {R"({"SetSpawnType":[3]})", "struct variant Command::SetSpawnType with 2 elements"},
        {R"({"Patrol":5})", "expected struct variant Command::Patrol"},
        {R"({"Patrol":null})", "expected struct variant Command::Patrol"},
        {R"({"MoveUnit":{"unit_id":1,"target":[1]}})", "struct Position with 2 elements"},
        {R"({"MoveUnit":{"unit_id":1,"target":{"x":1}}})", "missing field `y`"},
        {R"({"Upgrade":{"building_id":1,"upgrade":"Speed"}})", "unknown variant `Speed`"},
        {R"({"SetSpacing":{"unit_id":1,"spacing":{"Tactical":1}}})", "unit variant"},
        {R"({"SetSpawnType":{"building_id":1,"unit_type":"Pentagon"}})", "unknown variant `Pentagon`"},
        {R"({"EliminatePlayer":{"player":256}})", "expected u8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Result<Command> got = read_command(c.text);
        // ASSERT ends the whole test at the first input that is wrongly accepted, so later cases
        // run only when every earlier one failed to parse.
        ASSERT_FALSE(got.ok());
        EXPECT_THAT(got.message(), HasSubstr(c.want));
    }
}

// A list longer than any army is refused before it is read: a file could otherwise ask for
// gigabytes with a single order.
TEST(CommandJson, IdListsStopAtTheLargestArmy) {
    // Builds "[7,7,...]" with n copies of one id, so the cap counts elements rather than distinct
    // ids.
    auto ids = [](size_t n) {
        std::string list = "[";
        for (size_t i = 0; i < n; ++i) list += i == 0 ? "7" : ",7";
        return list + "]";
    };
    for (const char* group : {"HaltGroup", "MoveGroup", "AttackMoveGroup", "AttackGround"}) {
        SCOPED_TRACE(group);
        // Every variant except HaltGroup also needs a target. Without one, a missing-field error
        // could be reported in place of the length error this test expects.
        const std::string target = std::string(group) == "HaltGroup" ? "" : R"(,"target":{"x":1,"y":2})";
        const auto text = [&](size_t n) { return "{\"" + std::string(group) + R"(":{"unit_ids":)" + ids(n) + target + "}}"; };
        // A list of exactly MAX_ORDER_UNIT_IDS elements parses. One more element is refused, and
        // the expected message fixes that cap at 65536.
        Result<Command> at_cap = read_command(text(MAX_ORDER_UNIT_IDS));
        ASSERT_TRUE(at_cap.ok()) << at_cap.message();
        Result<Command> past = read_command(text(MAX_ORDER_UNIT_IDS + 1));
        ASSERT_FALSE(past.ok());
        EXPECT_THAT(past.message(), HasSubstr("invalid length 65537, expected at most 65536 unit ids at line 1"));
    }
}

// These are record-level failures. The seat must be an integer from 0 to 255, both fields are
// required and unique, the positional form needs exactly two elements, and a command given as a
// bare string with no fields counts as a unit variant.
TEST(PlayerCommandJson, RejectsBadRecords) {
    const struct { const char* text; const char* want; } cases[] = {
        {R"({"player":256,"command":{"HaltUnit":{"unit_id":1}}})", "expected u8"},
        {R"({"player":-1,"command":{"HaltUnit":{"unit_id":1}}})", "expected u8"},
        {R"({"player":1.0,"command":{"HaltUnit":{"unit_id":1}}})", "expected u8"},
        {R"({"command":{"HaltUnit":{"unit_id":1}}})", "missing field `player`"},
        {R"({})", "missing field `player`"},
        {R"({"player":1})", "missing field `command`"},
        {R"({"player":1,"player":1,"command":{"HaltUnit":{"unit_id":1}}})", "duplicate field `player`"},
        {R"([1])", "invalid length 1, expected struct PlayerCommand with 2 elements"},
        {R"([])", "invalid length 0, expected struct PlayerCommand with 2 elements"},
        {R"([1,{"HaltUnit":{"unit_id":1}},3])", "struct PlayerCommand with 2 elements"},
        {R"("player")", "expected struct PlayerCommand"},
        {R"(7)", "expected struct PlayerCommand"},
        {R"({"player":1,"command":"HaltUnit"})", "unit variant"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Result<PlayerCommand> got = read_player_command(c.text);
        ASSERT_FALSE(got.ok());
        EXPECT_THAT(got.message(), HasSubstr(c.want));
    }
}

// One bad element makes the whole list unreadable: no partial result.
TEST(PlayerCommandJson, BadElementFailsTheWholeList) {
    // The bad element is on the second line: 1.5 is not a u32. The whole parse fails rather than
    // returning the first element.
    Result<std::vector<PlayerCommand>> got = parse_json_as<std::vector<PlayerCommand>>(
        R"([{"player":0,"command":{"HaltUnit":{"unit_id":1}}},)"
        "\n"
        R"({"player":0,"command":{"HaltUnit":{"unit_id":1.5}}}])");
    ASSERT_FALSE(got.ok());
    // The location in the message counts the newline, so it points at the element that failed.
    EXPECT_THAT(got.message(), HasSubstr("at line 2 column"));
}

// Parsing accepts any u8 seat, but only seats 0 through 7 count as inside the match, so this check
// is separate from reading.
TEST(PlayerCommandSeat, SeatsAboveSevenAreOutsideTheMatch) {
    EXPECT_TRUE(has_valid_seat({7, K::HaltUnit{1}}));
    EXPECT_FALSE(has_valid_seat({8, K::HaltUnit{1}}));
    EXPECT_FALSE(has_valid_seat({255, K::HaltUnit{1}}));
}

TEST(CommandValue, CopiesAreDeepAndNamesFollowTheTags) {
    PlayerCommand a{1, K::MoveGroup{{1, 2}, {3.0f, 4.0f}}};
    PlayerCommand b = a;
    // get_if yields a pointer to the held alternative. Growing b's list must leave a's list alone,
    // which shows the copy owns its own vector.
    b.command.get_if<K::MoveGroup>()->unit_ids.push_back(9);
    EXPECT_EQ(a.command.get_if<K::MoveGroup>()->unit_ids.size(), 2u);
    EXPECT_NE(a, b);
    const std::vector<PlayerCommand> all = every_variant();
    // This guards the indexing below. Entry i of every_variant must hold tag i, and command_name
    // must match that tag: 0 is MoveUnit and 14 is SetSpawnType.
    ASSERT_GE(all.size(), COMMAND_VARIANT_COUNT);
    for (size_t i = 0; i < COMMAND_VARIANT_COUNT; ++i) {
        EXPECT_EQ(all[i].command.index(), i);
    }
    EXPECT_EQ(command_name(all[0].command), "MoveUnit");
    EXPECT_EQ(command_name(all[14].command), "SetSpawnType");
}

}  // namespace
}  // namespace quill
