/*
 * Tests of the bot protocol: exact init and tick lines, how a reply line becomes the seat's batch
 * (each action type, actions that drop only themselves, malformed actions or envelopes that empty
 * the batch, accepted envelopes, invalid UTF-8), the heap peak while long answers stream past, the
 * order, budget and id caps with the one "[bot]" line they print, the values of bot_answer_cap,
 * and that a capped answer at every step fits a replay. Most tests wrap actions in an "actions"
 * message and compare against batches built with pc. Stderr is captured around any call that may
 * print a cut line, so expected warnings can be compared or discarded.
 */
#include "ai/bot_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ai/computer_seats.h"
#include "core/heap_watch_test_fixture.h"
#include "core/sanitized_test_fixture.h"
#include "core/stderr_test_fixture.h"
#include "sim/game.h"
#include "sim/state_test_fixture.h"

namespace quill {
namespace {

// Reads a reply for seat 3 by default, with the cap of a seat of 100 units and 8 buildings: 24 +
// 100 + 8 = 132 ids. An error becomes an empty batch, so through this helper a refused line and an
// empty batch look the same; tests that must tell them apart call bot_reply_commands directly.
std::vector<PlayerCommand> commands_of(std::string_view line, PlayerId seat = 3) {
    Result<std::vector<PlayerCommand>> batch = bot_reply_commands(line, seat, bot_answer_cap(100, 8));
    if (!batch) return {};
    return std::move(*batch);
}

// Seat 3 by default, the same as commands_of, so expected and read batches compare equal.
PlayerCommand pc(Command c, PlayerId seat = 3) { return PlayerCommand{seat, std::move(c)}; }

// Exact byte comparison: the init line puts "data" before "type" and writes 2500.0 with its
// decimal, while the tick line puts "type" first and copies the observation text unchanged.
TEST(BotProtocolLines, InitAndTickLinesByteForByte) {
    EXPECT_EQ(bot_init_line(0),
              R"({"data":{"num_games":1,"player_id":0,"world_height":2500.0,"world_width":2500.0},"type":"init"})");
    EXPECT_EQ(bot_init_line(7),
              R"({"data":{"num_games":1,"player_id":7,"world_height":2500.0,"world_width":2500.0},"type":"init"})");
    EXPECT_EQ(bot_tick_line(R"({"tick":5})"), R"({"type":"tick","data":{"tick":5}})");
}

// Each case becomes a one-action answer whose batch must be exactly that command for seat 3.
// Integer and decimal coordinates both read, the largest uint32 target id reads, a repeated id in
// a group list is kept (4,5,4 stays), and an empty group list still gives a command.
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
        // The action is wrapped as {"type":"actions","data":{"actions":[ACTION]}}.
        const std::string line = std::string(R"({"type":"actions","data":{"actions":[)") + c.action + "]}}";
        EXPECT_EQ(commands_of(line), std::vector<PlayerCommand>{pc(c.want)});
    }
}

// Each action here is well formed but cannot become a command: a missing field, an unknown type or
// upgrade name (names are case-sensitive), or a unit_id of null, which reads as absent.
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
        // Halts of units 1 and 2 on both sides of the bad action; getting both back proves the
        // drop stays local and keeps the order of the rest.
        const std::string line = std::string(R"({"type":"actions","data":{"actions":[{"type":"halt","unit_id":1},)") + a +
                                 R"(,{"type":"halt","unit_id":2}]}})";
        EXPECT_EQ(commands_of(line), (std::vector<PlayerCommand>{pc(Command::HaltUnit{1}), pc(Command::HaltUnit{2})}));
    }
}

// Unlike the dropped actions above, a field of the wrong JSON kind or range (negative, 1.0, a
// string, 2^32), a repeated key, an array action shorter than nine fields, or a bare number is
// malformed and empties the batch even after a good halt.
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
    // Every line here, refused or merely empty, gives an empty batch through commands_of.
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(commands_of(line).empty());
    }
}

// Every envelope here must give the same single halt of unit 3 for seat 3.
TEST(BotProtocolReply, AcceptedEnvelopes) {
    const std::vector<PlayerCommand> halt3{pc(Command::HaltUnit{3})};
    // The message may be a two-element array [type, data], data may be a one-element array of the
    // action list, extra keys and key order do not matter, and trimming accepts tabs, CR and LF
    // and, in the last line, multibyte UTF-8 white space at both ends.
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

// An unknown key as long as a line may be is read past, not held (it once stood twice in memory).
TEST(BotProtocolReply, ALongUnknownKeyIsNotHeld) {
    // The unknown key is 8 MiB of 'k' at the message level; the halt after it must still be read.
    const std::string line = R"({"type":"actions",")" + std::string(size_t{8} << 20, 'k') +
                             R"(":1,"data":{"actions":[{"type":"halt","unit_id":3}]}})";
    std::vector<PlayerCommand> got;
    // heap_figures_of measures the peak heap while the lambda runs, so the bound below covers only
    // reading, not building the line.
    const HeapFigures f = heap_figures_of([&] { got = commands_of(line); });
    EXPECT_EQ(got, std::vector<PlayerCommand>{pc(Command::HaltUnit{3})});
    // A peak under 1 MiB rules out copying the 8 MiB key even once.
    EXPECT_LT(f.peak_bytes, size_t{1} << 20);
}

// However long an answer, reading it holds the orders its cap keeps and the action being read,
// never a document of the whole line (once 8 bytes of tokens per byte of it): its actions, an
// action's ids and whatever it adds that no reader wants pass by as the line is read.
TEST(BotProtocolReply, ALongAnswerHoldsOnlyWhatItKeeps) {
    // Under the sanitizers a shorter line, still eight times what may be held, whose building
    // and reading take seconds there rather than half a minute.
    const size_t LINE_BYTES = test::sanitized_run() ? size_t{2} << 20 : size_t{16} << 20;
    // `head`, `first`, then `more` until the line is LINE_BYTES long, then `tail`.
    const auto line_of = [LINE_BYTES](std::string head, std::string_view first, std::string_view more, std::string_view tail) {
        // The loop overshoots LINE_BYTES by less than one `more`, and the tail is appended after;
        // reserving avoids regrowth while the test builds the line.
        head.reserve(LINE_BYTES + more.size() + tail.size());
        head += first;
        while (head.size() < LINE_BYTES) head += more;
        return head + std::string(tail);
    };
    // 132 ids, as in commands_of.
    const size_t cap = bot_answer_cap(100, 8);
    // Millions of identical halts must come back as just the first 64.
    const std::vector<PlayerCommand> halts(BOT_ANSWER_MAX_ORDERS, pc(Command::HaltUnit{1}));
    const struct {
        const char* name;
        std::string line;
        std::optional<std::vector<PlayerCommand>> want;  // none: malformed
    } cases[] = {
        {"actions past the cap",
         line_of(R"({"type":"actions","data":{"actions":[)", R"({"type":"halt","unit_id":1})",
                 R"(,{"type":"halt","unit_id":1})", "]}}"),
         halts},
        {"a group order's ids past the cap",
         line_of(R"({"type":"actions","data":{"actions":[{"type":"move_group","x":1,"y":2,"unit_ids":[)", "7", ",7",
                 R"(]},{"type":"halt","unit_id":3}]}})"),
         std::vector<PlayerCommand>{pc(Command::MoveGroup{std::vector<uint32_t>(cap, 7), {1.0f, 2.0f}}),
                                    pc(Command::HaltUnit{3})}},
        {"an action's long type",
         line_of(R"({"type":"actions","data":{"actions":[{"type":")", "", "h",
                 R"(","unit_id":3},{"type":"halt","unit_id":3}]}})"),
         std::vector<PlayerCommand>{pc(Command::HaltUnit{3})}},
        {"an action's unknown list",
         line_of(R"({"type":"actions","data":{"actions":[{"type":"halt","unit_id":3,"extra":[)", "0", ",0", "]}]}}"),
         std::vector<PlayerCommand>{pc(Command::HaltUnit{3})}},
        {"the message's unknown members",
         line_of(R"({"type":"actions","data":{"actions":[{"type":"halt","unit_id":3}]})", "", R"(,"k":0)", "}"),
         std::nullopt},
    };
    // Each case must read with a peak under 256 KiB whatever its length, and give either the
    // expected batch or an error when `want` is empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Result<std::vector<PlayerCommand>>> got;
        // Cut answers print a "[bot]" line; it is captured here only to keep the test output
        // quiet, and discarded.
        quill::test::capture_stderr();
        // The optional lets the Result be built inside the measured lambda, so its allocation
        // counts toward the peak.
        const HeapFigures f = heap_figures_of([&] { got.emplace(bot_reply_commands(c.line, 3, cap)); });
        ::testing::internal::GetCapturedStderr();
        EXPECT_LT(f.peak_bytes, size_t{256} << 10) << c.line.size() << " bytes of answer";
        // The message-level flood of "k":0 members passes BOT_ANSWER_MAX_HELD_VALUES (4096) and is
        // the only case expected to fail; the others keep 132 copies of id 7, drop an unknown type
        // made of millions of 'h', or skip a long unknown list.
        ASSERT_EQ(got->ok(), c.want.has_value()) << (got->ok() ? "" : got->message());
        if (c.want.has_value()) {
            EXPECT_EQ(**got, *c.want);
        }
    }
}

// A stray byte after a valid message, and a byte sequence that is not valid UTF-8 inside the type
// string, are refused by parse_bot_message, and bot_reply_commands returns an error for them
// rather than an empty batch.
TEST(BotProtocolReply, InvalidUtf8IsNoMessage) {
    EXPECT_FALSE(parse_bot_message("{\"type\":\"actions\",\"data\":{\"actions\":[]}}\xFF").ok());
    EXPECT_FALSE(parse_bot_message("{\"type\":\"a\xC0\x80\"}").ok());
    EXPECT_FALSE(bot_reply_commands("{\"type\":\"actions\",\"data\":{\"actions\":[]}}\xFF", 3, 10).ok());
    EXPECT_FALSE(bot_reply_commands("{\"type\":\"a\xC0\x80\"}", 3, 10).ok());
}

// The reply is read for seat 6; the command must carry player 6, the seat passed in.
TEST(BotProtocolReply, CommandsAreForTheProxySeat) {
    const auto got = commands_of(R"({"type":"actions","data":{"actions":[{"type":"halt","unit_id":3}]}})", 6);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].player, 6);
}

// A target beyond the f32 range drops that order only, never the rest of the reply; the answer
// says so in one line, however many it drops.
TEST(BotProtocolReply, OrdersWithTargetsBeyondTheF32RangeAreDropped) {
    // Traced: 1e300 overflows float to inf and -1e39 lies below the lowest finite float, so the
    // move and the move_group are dropped; 3.4028235e38, the largest finite float, keeps the
    // patrol. The two drops give one line naming the first.
    quill::test::capture_stderr();
    const auto got = commands_of(
        R"({"type":"actions","data":{"actions":[{"type":"move","unit_id":1,"x":1e300,"y":5},)"
        R"({"type":"halt","unit_id":2},{"type":"move_group","unit_ids":[4],"x":3,"y":-1e39},)"
        R"({"type":"patrol","unit_id":5,"x":3.4028235e38,"y":0}]}})");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[bot] seat 3: dropped 2 orders whose target is beyond the map's number range (first: \"move\" to (inf, 5))\n");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].command, Command(Command::HaltUnit{2}));
    EXPECT_EQ(got[1].command, Command(Command::Patrol{5, Position{3.4028235e38f, 0.0f}}));
}

// The cap is 24 + units + buildings, clamped to MAX_ORDER_UNIT_IDS: (0,0) gives 24, (0,8) gives
// 32, (1500,8) gives 1532, and MAX - 30 + 6 + 24 lands exactly on the clamp. SIZE_MAX inputs must
// also give the clamp, so the sum does not wrap.
TEST(BotProtocolCap, GrowsWithTheSeatUpToTheIdListCap) {
    EXPECT_EQ(bot_answer_cap(0, 0), 24u);
    EXPECT_EQ(bot_answer_cap(0, 8), 32u);
    EXPECT_EQ(bot_answer_cap(1500, 8), 1532u);
    EXPECT_EQ(bot_answer_cap(MAX_ORDER_UNIT_IDS - 30, 6), MAX_ORDER_UNIT_IDS);
    EXPECT_EQ(bot_answer_cap(80'000, 100), MAX_ORDER_UNIT_IDS);
    EXPECT_EQ(bot_answer_cap(SIZE_MAX, SIZE_MAX), MAX_ORDER_UNIT_IDS);
}

// An answer gives at most 64 orders, 24 of them move or attack orders, and `cap` unit ids in all
// their lists; an order whose ids were all cut is dropped; an honest answer within it comes
// through whole and silent.
TEST(BotProtocolCap, TheRestOfAnAnswerIsDroppedWithOneLine) {
    // Joins action texts into one "actions" answer.
    const auto answer = [](const std::vector<std::string>& actions) {
        std::string line = R"({"type":"actions","data":{"actions":[)";
        for (size_t i = 0; i < actions.size(); ++i) line += (i > 0 ? "," : "") + actions[i];
        return line + "]}}";
    };
    // "[from,...,from+n-1]".
    const auto ids = [](uint32_t from, uint32_t n) {
        std::string list = "[";
        for (uint32_t i = 0; i < n; ++i) list += (i > 0 ? "," : "") + std::to_string(from + i);
        return list + "]";
    };
    std::vector<std::string> halts;
    std::vector<PlayerCommand> first_halts;
    // 2000 halts of distinct units 1..2000; first_halts holds the first 64, what the order cap
    // keeps.
    for (uint32_t i = 1; i <= 2000; ++i) {
        halts.push_back(R"({"type":"halt","unit_id":)" + std::to_string(i) + "}");
        if (i <= BOT_ANSWER_MAX_ORDERS) first_halts.push_back(pc(Command::HaltUnit{i}));
    }
    // With cap 1000: the first halt_group keeps all 700 ids and the move_group the 300 left
    // (1000..1299); the attack_move_group is left with none and dropped; the empty halt_group is
    // kept. The incomplete move is not counted, so 3 of 4 orders and 1000 of 700 + 700 + 10 = 1410
    // ids.
    const std::vector<std::string> groups = {
        R"({"type":"halt_group","unit_ids":)" + ids(1, 700) + "}",
        R"({"type":"move","unit_id":1})",  // incomplete: neither an order nor its ids count
        R"({"type":"move_group","unit_ids":)" + ids(1000, 700) + R"(,"x":1,"y":2})",
        R"({"type":"attack_move_group","unit_ids":)" + ids(5000, 10) + R"(,"x":1,"y":2})",
        R"({"type":"halt_group","unit_ids":[]})",  // sent empty, not emptied by the cut
    };
    std::vector<std::string> moves;
    std::vector<PlayerCommand> first_moves;
    // 30 attacks interleaved with 30 halts: only the first 24 attacks fit ORDER_BUDGET_PER_TICK,
    // while every halt is kept in order.
    for (uint32_t i = 1; i <= 30; ++i) {
        moves.push_back(R"({"type":"attack","unit_id":)" + std::to_string(i) + R"(,"target_id":9})");
        moves.push_back(R"({"type":"halt","unit_id":)" + std::to_string(i) + "}");
        if (i <= ORDER_BUDGET_PER_TICK) first_moves.push_back(pc(Command::AttackUnit{i, 9}));
        first_moves.push_back(pc(Command::HaltUnit{i}));
    }
    // A move_group past the budget is dropped too, so 54 of 61 orders are kept and 0 of its 2 ids
    // taken.
    moves.push_back(R"({"type":"move_group","unit_ids":[1,2],"x":1,"y":2})");
    // The first 300 ids of the move_group, what the cap of 1000 leaves after the first group's
    // 700.
    std::vector<uint32_t> kept_ids;
    for (uint32_t i = 0; i < 300; ++i) kept_ids.push_back(1000 + i);
    std::vector<uint32_t> first_group;
    for (uint32_t i = 1; i <= 700; ++i) first_group.push_back(i);
    const struct {
        const char* name;
        std::string line;
        size_t cap;
        std::vector<PlayerCommand> want;
        std::string warning;
    } cases[] = {
        {"orders past the cap", answer(halts), 1064, first_halts,
         "[bot] seat 3: took 64 of the 2000 orders of one answer and 0 of the 0 unit ids they list "
         "(at most 64 orders, 24 of them move or attack orders, and 1064 unit ids: 24 plus 1 per unit and "
         "building of the seat); dropped the rest\n"},
        {"ids past the cap", answer(groups), 1000,
         {pc(Command::HaltGroup{first_group}), pc(Command::MoveGroup{kept_ids, {1.0f, 2.0f}}),
          pc(Command::HaltGroup{{}})},
         "[bot] seat 3: took 3 of the 4 orders of one answer and 1000 of the 1410 unit ids they list "
         "(at most 64 orders, 24 of them move or attack orders, and 1000 unit ids: 24 plus 1 per unit and "
         "building of the seat); dropped the rest\n"},
        {"move and attack orders past the tick's budget", answer(moves), 100, first_moves,
         "[bot] seat 3: took 54 of the 61 orders of one answer and 0 of the 2 unit ids they list "
         "(at most 64 orders, 24 of them move or attack orders, and 100 unit ids: 24 plus 1 per unit and "
         "building of the seat); dropped the rest\n"},
        {"an answer at the cap", answer({halts.begin(), halts.begin() + BOT_ANSWER_MAX_ORDERS}), 1064, first_halts, ""},
        {"ids at the cap", answer({groups[0], groups[2]}), 1400,
         {pc(Command::HaltGroup{first_group}),
          pc(Command::MoveGroup{[] { std::vector<uint32_t> v; for (uint32_t i = 0; i < 700; ++i) v.push_back(1000 + i); return v; }(), {1.0f, 2.0f}})},
         ""},
    };
    // The warning must match exactly, and answers within every cap must print nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quill::test::capture_stderr();
        const Result<std::vector<PlayerCommand>> got = bot_reply_commands(c.line, 3, c.cap);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.warning);
        ASSERT_TRUE(got.ok()) << got.message();
        EXPECT_EQ(*got, c.want);
    }
    // A malformed action past the cap still empties the whole batch, as it would before it.
    std::vector<std::string> bad = halts;
    bad.push_back(R"({"unit_id":5})");
    const Result<std::vector<PlayerCommand>> got = bot_reply_commands(answer(bad), 3, 10);
    ASSERT_TRUE(got.ok());
    EXPECT_TRUE(got->empty());
}

// Data is kept for any message type and read through data(), which looks the value up by its token
// index in doc.
TEST(BotProtocolMessage, DataKeptForOtherTypes) {
    Result<BotMessage> msg = parse_bot_message(R"({"type":"env","data":{"argv":["a.py"]}})");
    ASSERT_TRUE(msg.ok());
    // The moved message must still give its data, since doc moves with the index.
    const BotMessage moved = std::move(*msg);  // data stays readable after a move
    EXPECT_EQ(moved.type, "env");
    ASSERT_TRUE(moved.data().has_value());
    const std::optional<JsonValue> argv = moved.data()->find("argv");
    ASSERT_TRUE(argv.has_value());
    std::vector<std::string> args;
    ASSERT_TRUE(read_json(*argv, args).ok());
    EXPECT_EQ(args, std::vector<std::string>{"a.py"});
    // A null data reads as no data.
    EXPECT_FALSE(parse_bot_message(R"({"type":"x","data":null})")->data().has_value());
}

// A seat of 1,000 units (six-digit ids, as no 30-minute match passes) answering far past its cap
// at every step, with the longest orders the tick still acts on: what one answer adds to the
// recording, times the steps of a 30-minute match (43,200 ticks), stays within a replay file.
TEST(BotAnswerRecording, AnAnswerAtTheCapEveryStepFitsAThirtyMinuteReplay) {
    // 1000 units with six-digit ids from 900000; MATCH_TICKS is 30 * 60 * 24 = 43,200 ticks.
    constexpr uint32_t UNITS = 1000;
    constexpr uint32_t FIRST_ID = 900'000;
    constexpr uint32_t MATCH_TICKS = 30 * 60 * 24;
    GameState s = test::make_state(test::two_seat_map());
    std::string all_ids;
    for (uint32_t i = 0; i < UNITS; ++i) {
        // Every seventh unit is a Catapult, the rest Squares, all of seat 0 at one point.
        s.units.push_back(test::unit(FIRST_ID + i, i % 7 == 0 ? UnitType::Catapult : UnitType::Square, 0, {500.0f, 500.0f}));
        all_ids += (i > 0 ? "," : "") + std::to_string(FIRST_ID + i);
    }
    // Long coordinate texts that still lie within the float range, so no order is dropped for its
    // target.
    const std::string far = R"("x":-1.2345678e-30,"y":-2.3456789e-30)";
    const auto unit_action = [&](const char* type, uint32_t i) {
        return std::string(R"({"type":")") + type + R"(","unit_id":)" + std::to_string(FIRST_ID + i % UNITS) + "," + far + "}";
    };
    const auto group = [&](const char* type) { return std::string(R"({"type":")") + type + R"(","unit_ids":[)" + all_ids + "]," + far + "}"; };
    const struct {
        const char* name;
        std::function<std::string(uint32_t)> action;
    } answers[] = {
        {"patrols", [&](uint32_t i) { return unit_action("patrol", i); }},
        {"moves, then patrols", [&](uint32_t i) { return unit_action(i < 100 ? "attack_move" : "patrol", i); }},
        {"upgrades", [](uint32_t) { return std::string(R"({"type":"upgrade","building_id":3,"upgrade":"mining_rate"})"); }},
        {"group moves", [&](uint32_t) { return group("attack_move_group"); }},
        {"a group, then patrols", [&](uint32_t i) { return i == 0 ? group("move_group") : unit_action("patrol", i); }},
    };
    // 24 + 1000 + 8 = 1032 ids; each answer of 3000 actions is far past every cap.
    const size_t id_cap = bot_answer_cap(UNITS, 8);
    uint64_t most = 0;
    for (const auto& a : answers) {
        SCOPED_TRACE(a.name);
        std::string line = R"({"type":"actions","data":{"actions":[)";
        // Unit actions cycle through the 1000 units with i % UNITS; group actions each name all
        // 1000 ids, so the first group keeps 1000 and the second the last 32.
        for (uint32_t i = 0; i < 3 * UNITS; ++i) line += (i > 0 ? "," : "") + a.action(i);
        quill::test::capture_stderr();
        Result<std::vector<PlayerCommand>> answered = bot_reply_commands(line + "]}}", 0, id_cap);
        ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(answered.ok()) << answered.message();
        std::vector<PlayerCommand> batch = std::move(*answered);
        // A fresh copy of the state for each answer, so each recording holds exactly this answer's
        // frame.
        GameState step = s;
        step.start_recording();
        step.submit_commands(std::move(batch));
        ASSERT_EQ(step.recording->size(), 1u) << "the answer is recorded";
        // The largest frame over all answers is the per-step figure bounded below.
        most = std::max(most, step.recording_tally.frame_bytes);
    }
    // Commands are recorded once per computer step; checksums are added every
    // CHECKSUM_INTERVAL_TICKS at 34 bytes each, plus 64 KiB of slack, and the sum must stay below
    // MAX_REPLAY_BYTES.
    const uint64_t steps = MATCH_TICKS / COMPUTER_STEP_TICKS;
    const uint64_t checksums = (MATCH_TICKS / CHECKSUM_INTERVAL_TICKS) * 34;  // [43200,18446744073709551615],
    EXPECT_LT(most * steps + checksums + (64 << 10), MAX_REPLAY_BYTES) << most << " bytes of replay per step";

    // At the top of the cap, a seat of the largest army: a group order naming more ids than the
    // cap keeps still leaves an order a replay holds, so the recording goes on.
    const size_t top_cap = bot_answer_cap(MAX_ORDER_UNIT_IDS, 8);
    std::string many;
    for (size_t i = 0; i < MAX_ORDER_UNIT_IDS + 100; ++i) many += (i > 0 ? "," : "") + std::to_string(FIRST_ID + i);
    quill::test::capture_stderr();
    Result<std::vector<PlayerCommand>> at_top = bot_reply_commands(
        R"({"type":"actions","data":{"actions":[{"type":"halt_group","unit_ids":[)" + many + "]}]}}", 0, top_cap);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(at_top.ok()) << at_top.message();
    GameState step = s;
    step.start_recording();
    step.submit_commands(std::move(*at_top));
    // An empty given_up means the recording accepted the frame and was not abandoned.
    EXPECT_EQ(step.recording_tally.given_up, "") << "an answer at bot_answer_cap of the largest army gave the recording up";
    ASSERT_EQ(step.recording->size(), 1u) << "the answer is recorded";
}

}  // namespace
}  // namespace quill
