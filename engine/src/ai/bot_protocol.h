// The lines a bot process and the game exchange: init and tick lines out, replies in, and how
// a reply becomes the seat's commands.
//
// Replies are read leniently: a line that is not a JSON message, a message of another type, or
// actions data that does not read as a list of action records give an empty batch (so one
// malformed action empties the whole batch); an action of an unknown type, an upgrade it cannot
// name, or one missing a field its type needs only drops itself. Every command is issued for the
// bot's own seat, whatever the bot claims. An answer is read as it streams past, one action and
// one unit id at a time, so reading it holds the orders its cap keeps and little more.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "sim/apply_command.h"
#include "sim/command.h"

namespace quill {

// One action object of a reply. Fields its type does not use are ignored; keys not listed here
// are skipped. Read from an object or from an array of the nine fields in this order.
struct BotAction {
    std::string type;
    std::optional<uint32_t> unit_id;
    std::optional<std::vector<uint32_t>> unit_ids;
    std::optional<uint32_t> building_id;
    std::optional<float> x;  // JSON integers and decimals both read
    std::optional<float> y;
    std::optional<uint32_t> target_id;
    std::optional<bool> on;
    std::optional<std::string> upgrade;
    friend bool operator==(const BotAction&, const BotAction&) = default;
};

// One line of a bot: its "type" and, when present and not null, its "data" (any JSON value, kept
// inside the parsed line, so the line's document is held whole: answers are read by
// bot_reply_commands instead).
struct BotMessage {
    std::string type;
    JsonDocument doc;
    std::optional<uint32_t> data_index;  // token of "data" in doc

    std::optional<JsonValue> data() const;
};

Status read_json(JsonValue v, BotAction& out);

// No key of a reply is this long: a longer one is unknown, held only as its first
// BOT_MESSAGE_MAX_KEY_BYTES + 1 bytes while the line is read. No string an answer's reader
// compares is either: an answer's strings are held only as far.
inline constexpr size_t BOT_MESSAGE_MAX_KEY_BYTES = 256;

// Values an answer holds at once outside its list of actions and their id lists (the message's
// and its data's members, the fields of the action being read): a few dozen in any answer that
// means something. One more makes the answer malformed.
inline constexpr size_t BOT_ANSWER_MAX_HELD_VALUES = 4096;

// Reads one reply line, trimmed of white space at both ends, as a BotMessage. Not JSON (invalid
// UTF-8 included), no string "type", or a repeated field: an error.
Result<BotMessage> parse_bot_message(std::string_view line);

// The command an action asks for, or none (unknown type, unknown upgrade name, missing field).
std::optional<Command> bot_action_to_command(const BotAction& action);

// What one answer may give a seat. The answer is carried out in one tick, which acts on at most
// ORDER_BUDGET_PER_TICK move and attack orders of a seat; group orders carry a whole army, so a
// few dozen orders say all a tick can use, and every one of them is recorded for the replay. So:
// at most BOT_ANSWER_MAX_ORDERS orders, ORDER_BUDGET_PER_TICK of them move and attack orders,
// whose id lists name at most bot_answer_cap unit ids together. A seat answering so every step
// records at most about 7 KB plus 7 bytes per unit id (below a million) a step: a replay's
// 256 MiB holds a whole 30-minute match (43,200 ticks) of a seat of 1,000 units doing it.
inline constexpr size_t BOT_ANSWER_MAX_ORDERS = 64;
inline constexpr size_t BOT_ANSWER_BASE_IDS = ORDER_BUDGET_PER_TICK;
inline constexpr size_t BOT_ANSWER_IDS_PER_ENTITY = 1;
// BOT_ANSWER_BASE_IDS plus BOT_ANSWER_IDS_PER_ENTITY for each of the seat's own units and
// buildings, at most MAX_ORDER_UNIT_IDS.
size_t bot_answer_cap(size_t own_units, size_t own_buildings);

// The batch an answer line gives the seat: the actions of an "actions" message whose data is
// {"actions":[...]} or [[...]], read one at a time as the line streams past and converted in
// order; empty for any other message. The line is trimmed of white space at both ends; one that
// parse_bot_message refuses, or that holds more than BOT_ANSWER_MAX_HELD_VALUES at once, is an
// error. Orders past BOT_ANSWER_MAX_ORDERS are dropped, and so are move and attack orders past
// ORDER_BUDGET_PER_TICK, and unit ids past `id_cap` in all the kept orders' lists together (a
// group order keeps the ids before the cut; one left with none is dropped); an answer that loses
// any prints one "[bot]" line saying how much. Every caller passes the cap of the observation
// answered (bot_answer_cap). With `said`, the record of a bot's earlier answers, each kind of
// line is printed for the bot's first such answer only and counted there (report_reply_cuts says
// the counts when the bot ends), so a bot at its cap does not print a line at every step.
struct BotReplyCuts {
    uint64_t answers_cut = 0;   // answers that lost orders or ids to the cap
    uint64_t beyond_range = 0;  // orders dropped for a target beyond the map's number range
};
// Only the kept orders are held while the line is read: a group order's ids past the cap are
// checked and counted, never gathered.
Result<std::vector<PlayerCommand>> bot_reply_commands(std::string_view line, PlayerId seat, size_t id_cap,
                                                      BotReplyCuts* said = nullptr);

// "[bot] seat N: ..." lines with the counts of a bot's cut answers; nothing when none was cut.
void report_reply_cuts(const BotReplyCuts& cuts, PlayerId seat);

// {"data":{"num_games":1,"player_id":P,"world_height":2500.0,"world_width":2500.0},"type":"init"}
// without the line break.
std::string bot_init_line(PlayerId seat);

// {"type":"tick","data":OBS} without the line break; obs_json is an observation's JSON text.
std::string bot_tick_line(std::string_view obs_json);

}  // namespace quill
