// The lines a bot process and the game exchange, and how a reply becomes commands.
#include "ai/bot_protocol.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <variant>

#include "core/bytes.h"
#include "core/diagnostics.h"

namespace quill {
namespace {

// The position of a value inside its document, so a message can keep "data" unread.
struct JsonRef {
    uint32_t index = 0;
};

Status read_json(JsonValue v, JsonRef& out) {
    out.index = v.index();
    return {};
}

// Code points with the Unicode White_Space property.
bool is_white_space(uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

size_t utf8_length(uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    return 2;
}

// The code point starting at s[i]; s is valid UTF-8.
uint32_t decode_at(std::string_view s, size_t i, size_t len) {
    const auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(s[i + k])); };
    switch (len) {
        case 1: return b(0);
        case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
        case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
}

// Trims white space at both ends of valid UTF-8 text.
std::string_view trim_white_space(std::string_view s) {
    while (!s.empty()) {
        const size_t len = utf8_length(static_cast<uint8_t>(s[0]));
        if (!is_white_space(decode_at(s, 0, len))) break;
        s.remove_prefix(len);
    }
    while (!s.empty()) {
        size_t start = s.size() - 1;
        while (start > 0 && (static_cast<uint8_t>(s[start]) & 0xC0) == 0x80) --start;
        if (!is_white_space(decode_at(s, start, s.size() - start))) break;
        s.remove_suffix(s.size() - start);
    }
    return s;
}

// A coordinate as any JSON number, rounded to f32 and kept even when that gives an infinity:
// the order carrying it is dropped on its own, with a warning, instead of the whole reply.
Status read_coordinate(JsonValue v, std::optional<float>& out) {
    if (v.is_null()) {
        out.reset();
        return {};
    }
    if (!v.is_number()) return json_invalid_type(v, "f32");
    out = v.number_as_f32();
    return {};
}

std::optional<UpgradeType> upgrade_from_name(std::string_view name) {
    if (name == "spawn_rate") return UpgradeType::SpawnRate;
    if (name == "weapon_damage") return UpgradeType::WeaponDamage;
    if (name == "armor") return UpgradeType::Armor;
    if (name == "move_speed") return UpgradeType::MoveSpeed;
    if (name == "mining_rate") return UpgradeType::MiningRate;
    return std::nullopt;  // the aura upgrade has no name: bots cannot order it
}

}  // namespace

std::optional<JsonValue> BotMessage::data() const {
    if (!data_index.has_value()) return std::nullopt;
    return JsonValue(&doc, *data_index);
}

namespace {

using IdList = std::optional<std::vector<uint32_t>>;

Status read_id_list(JsonValue v, IdList& out) { return read_json(v, out); }

// A list of ids read element by element as the answer streams past (AnswerReader): here only
// present, absent or of the wrong type, its ids handed over afterwards.
Status read_streamed_id_list(JsonValue v, IdList& out) {
    if (v.is_null()) {
        out.reset();
        return {};
    }
    if (!v.is_array()) return json_invalid_type(v, "a sequence");
    out.emplace();
    return {};
}

// Read only: bots send these, the game never writes them. `read_ids` reads "unit_ids".
constexpr auto bot_action_fields(Status (*read_ids)(JsonValue, IdList&)) {
    return [read_ids](auto& f, auto& a) {
        f.field("type", a.type)
            .optional_field("unit_id", a.unit_id)
            .optional_field_with("unit_ids", a.unit_ids, read_ids)
            .optional_field("building_id", a.building_id)
            .optional_field_with("x", a.x, read_coordinate)
            .optional_field_with("y", a.y, read_coordinate)
            .optional_field("target_id", a.target_id)
            .optional_field("on", a.on)
            .optional_field("upgrade", a.upgrade);
    };
}
constexpr std::array<std::string_view, 9> BOT_ACTION_FIELD_NAMES = {
    "type", "unit_id", "unit_ids", "building_id", "x", "y", "target_id", "on", "upgrade"};

// A message's "type", and its "data" left unread in the document (none when null).
Status read_envelope(JsonValue root, std::string& type, std::optional<JsonRef>& data) {
    RecordReader r(root, "struct BotMessage");
    r.field("type", type).optional_field("data", data);
    return r.finish();
}

// The data of an "actions" reply, with its list of actions left unread in the document.
struct ActionsData {
    JsonRef actions;
};
constexpr auto BOT_ACTIONS_FIELDS = [](auto& f, auto& a) { f.field("actions", a.actions); };

}  // namespace

Status read_json(JsonValue v, BotAction& out) {
    return read_json_record(v, "struct BotAction", out, bot_action_fields(read_id_list));
}

Result<BotMessage> parse_bot_message(std::string_view line) {
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(line.data()), line.size());
    if (!is_valid_utf8(bytes)) return Error{"reply is not valid UTF-8"};
    JsonParseOptions options;
    options.max_key_bytes = BOT_MESSAGE_MAX_KEY_BYTES;
    Result<JsonDocument> doc = parse_json(trim_white_space(line), options);
    if (!doc) return std::move(doc).error();

    BotMessage msg;
    std::optional<JsonRef> data;
    if (Status s = read_envelope(doc->root(), msg.type, data); !s) return std::move(s).error();
    if (data.has_value()) msg.data_index = data->index;
    msg.doc = std::move(*doc);
    return msg;
}

std::optional<Command> bot_action_to_command(const BotAction& a) {
    const std::string_view t = a.type;
    const bool point = a.x.has_value() && a.y.has_value();
    const auto target = [&] { return Position{*a.x, *a.y}; };
    if (t == "move" && a.unit_id && point) return Command::MoveUnit{*a.unit_id, target()};
    if (t == "halt" && a.unit_id) return Command::HaltUnit{*a.unit_id};
    if (t == "attack" && a.unit_id && a.target_id) return Command::AttackUnit{*a.unit_id, *a.target_id};
    if (t == "patrol" && a.unit_id && point) return Command::Patrol{*a.unit_id, target()};
    if (t == "attack_move" && a.unit_id && point) return Command::AttackMove{*a.unit_id, target()};
    if (t == "toggle_spawn" && a.building_id && a.on) return Command::ToggleSpawn{*a.building_id, *a.on};
    if (t == "upgrade" && a.building_id && a.upgrade) {
        const std::optional<UpgradeType> u = upgrade_from_name(*a.upgrade);
        if (!u) return std::nullopt;
        return Command::Upgrade{*a.building_id, *u};
    }
    if (t == "move_group" && a.unit_ids && point) return Command::MoveGroup{*a.unit_ids, target()};
    if (t == "halt_group" && a.unit_ids) return Command::HaltGroup{*a.unit_ids};
    if (t == "attack_move_group" && a.unit_ids && point) return Command::AttackMoveGroup{*a.unit_ids, target()};
    return std::nullopt;
}

size_t bot_answer_cap(size_t own_units, size_t own_buildings) {
    const size_t entities = std::min(own_units + own_buildings, MAX_ORDER_UNIT_IDS);
    return std::min(BOT_ANSWER_BASE_IDS + BOT_ANSWER_IDS_PER_ENTITY * entities, MAX_ORDER_UNIT_IDS);
}

namespace {

// What one answer lost, for its one warning line.
struct AnswerCuts {
    size_t orders = 0;  // orders the answer gave (valid and within the map's numbers)
    size_t ids = 0;     // unit ids their lists named
    size_t orders_kept = 0;
    size_t ids_kept = 0;
    size_t moves_kept = 0;  // kept orders that draw on the tick's order budget
    size_t beyond_range = 0;  // orders dropped for a target past the f32 range
    std::string first_beyond;  // the first of them, described
};

void report_cuts(const AnswerCuts& cuts, PlayerId seat, size_t id_cap, BotReplyCuts* said) {
    const bool first_beyond = said == nullptr || said->beyond_range == 0;
    const bool cut = cuts.orders_kept < cuts.orders || cuts.ids_kept < cuts.ids;
    const bool first_cut = said == nullptr || said->answers_cut == 0;
    if (said != nullptr) {
        said->beyond_range += cuts.beyond_range;
        said->answers_cut += cut ? 1 : 0;
    }
    if (cuts.beyond_range > 0 && first_beyond) {
        // Kept, such an order would make the match's replay unreadable.
        diag_printf("[bot] seat %u: dropped %zu order%s whose target is beyond the map's number range (first: %s)\n",
                    static_cast<unsigned>(seat), cuts.beyond_range, cuts.beyond_range == 1 ? "" : "s",
                    cuts.first_beyond.c_str());
    }
    if (cut && first_cut) {
        diag_printf("[bot] seat %u: took %zu of the %zu orders of one answer and %zu of the %zu unit ids they list "
                    "(at most %zu orders, %u of them move or attack orders, and %zu unit ids: %zu plus %zu per unit "
                    "and building of the seat); dropped the rest\n",
                    static_cast<unsigned>(seat), cuts.orders_kept, cuts.orders, cuts.ids_kept, cuts.ids,
                    BOT_ANSWER_MAX_ORDERS, ORDER_BUDGET_PER_TICK, id_cap, BOT_ANSWER_BASE_IDS, BOT_ANSWER_IDS_PER_ENTITY);
    }
}

}  // namespace

void report_reply_cuts(const BotReplyCuts& cuts, PlayerId seat) {
    if (cuts.answers_cut > 0) {
        diag_printf("[bot] seat %u: %llu answer%s cut to the cap in all\n", static_cast<unsigned>(seat),
                    static_cast<unsigned long long>(cuts.answers_cut), cuts.answers_cut == 1 ? "" : "s");
    }
    if (cuts.beyond_range > 0) {
        diag_printf("[bot] seat %u: %llu order%s dropped in all for a target beyond the map's number range\n",
                    static_cast<unsigned>(seat), static_cast<unsigned long long>(cuts.beyond_range),
                    cuts.beyond_range == 1 ? "" : "s");
    }
}

namespace {

// Reads an answer as it streams past: each action of its list is converted and cut to the cap
// as soon as it is complete, and each unit id of an action's list is checked and counted, kept
// only while the cap has room for it. Whether the message is an "actions" message, and its data
// a record of one list, shows only at its end: until then the orders are only candidates.
class AnswerReader final : public JsonStreamHandler {
public:
    AnswerReader(PlayerId seat, size_t id_cap) : seat_(seat), id_cap_(id_cap) {}

    JsonRole role(JsonRole parent, const JsonPlace& place) override {
        const auto is = [&](std::string_view key, size_t index) {
            return place.in_object ? place.key == key : place.index == index;
        };
        switch (parent.id) {
            case NONE: return {JsonRoleKind::Keep, MESSAGE};
            case MESSAGE:
                if (is("type", 0)) return {JsonRoleKind::Keep, OTHER};
                if (is("data", 1)) return {JsonRoleKind::Keep, DATA};
                return {JsonRoleKind::Drop, OTHER};
            case DATA:
                if (is("actions", 0)) return {JsonRoleKind::Stream, ACTIONS};
                return {JsonRoleKind::Drop, OTHER};
            case ACTIONS: return {place.in_object ? JsonRoleKind::Drop : JsonRoleKind::Keep, ACTION};
            case ACTION: {
                const std::string_view field = action_field_at(place);
                if (field == "unit_ids") {
                    // A fresh list: the room the cap leaves it is known now, before its action ends.
                    ids_ = StreamedIds{};
                    ids_.room = id_cap_ - cuts_.ids_kept;
                    return {JsonRoleKind::Stream, UNIT_IDS};
                }
                if (field == "type" || field == "upgrade") return {JsonRoleKind::Keep, OTHER};
                return {JsonRoleKind::Drop, OTHER};
            }
            default: return {JsonRoleKind::Drop, OTHER};
        }
    }

    Status element(JsonRole array, JsonValue e) override {
        if (array.id == UNIT_IDS) {
            uint32_t id = 0;
            if (ids_.bad || !read_json(e, id)) {
                ids_.bad = true;
                return {};
            }
            ids_.listed += 1;
            if (ids_.kept.size() < ids_.room) ids_.kept.push_back(id);
            return {};
        }
        // A malformed action empties the batch, but the rest of the line is still read: a
        // message that is not JSON is told apart.
        if (!broken_ && !take(e)) broken_ = true;
        return {};
    }

    bool broken() const { return broken_; }
    const AnswerCuts& cuts() const { return cuts_; }
    std::vector<PlayerCommand> take_commands() {
        cuts_.orders_kept = out_.size();
        return std::move(out_);
    }

private:
    enum : uint8_t { NONE, MESSAGE, DATA, ACTIONS, ACTION, UNIT_IDS, OTHER };

    // The ids of the list being read: all of them checked and counted, the first `room` kept.
    struct StreamedIds {
        std::vector<uint32_t> kept;
        size_t listed = 0;
        size_t room = 0;
        bool bad = false;  // an element that is no id: the action is malformed
    };

    // The BotAction field a member or element stands for; empty for none.
    static std::string_view action_field_at(const JsonPlace& place) {
        if (!place.in_object) return place.index < BOT_ACTION_FIELD_NAMES.size() ? BOT_ACTION_FIELD_NAMES[place.index] : "";
        for (std::string_view name : BOT_ACTION_FIELD_NAMES) {
            if (name == place.key) return name;
        }
        return {};
    }

    // One complete action: its order kept while the cap has room. False: malformed.
    bool take(JsonValue e) {
        BotAction a;
        if (!read_json_record(e, "struct BotAction", a, bot_action_fields(read_streamed_id_list))) return false;
        if (a.unit_ids.has_value()) {
            if (ids_.bad) return false;
            *a.unit_ids = std::move(ids_.kept);
        }
        std::optional<Command> c = bot_action_to_command(a);
        if (!c.has_value()) return true;
        if (!has_finite_target(*c)) {
            if (cuts_.beyond_range++ == 0) {
                char where[96];
                std::snprintf(where, sizeof where, "\"%.16s\" to (%g, %g)", a.type.c_str(),
                              static_cast<double>(a.x.value_or(0.0f)), static_cast<double>(a.y.value_or(0.0f)));
                cuts_.first_beyond = where;
            }
            return true;
        }
        std::vector<uint32_t>* ids = unit_ids_of(*c);
        // The list as sent, though only the ids the cap had room for were kept.
        const size_t listed = ids != nullptr ? ids_.listed : 0;
        cuts_.orders += 1;
        cuts_.ids += listed;
        if (out_.size() == BOT_ANSWER_MAX_ORDERS) return true;
        // The tick that applies the answer acts on no more of these.
        const bool move = is_order_command(*c);
        if (move && cuts_.moves_kept == ORDER_BUDGET_PER_TICK) return true;
        if (ids != nullptr) {
            // The list holds no more than the room the cap left it (`element`); an order whose
            // units were all cut orders nothing.
            if (ids->empty() && listed != 0) return true;
            cuts_.ids_kept += ids->size();
        }
        cuts_.moves_kept += move ? 1 : 0;
        out_.push_back(PlayerCommand{seat_, std::move(*c)});
        return true;
    }

    PlayerId seat_;
    size_t id_cap_;
    std::vector<PlayerCommand> out_;
    AnswerCuts cuts_;
    StreamedIds ids_;
    bool broken_ = false;
};

}  // namespace

Result<std::vector<PlayerCommand>> bot_reply_commands(std::string_view line, PlayerId seat, size_t id_cap,
                                                      BotReplyCuts* said) {
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(line.data()), line.size());
    if (!is_valid_utf8(bytes)) return Error{"reply is not valid UTF-8"};
    AnswerReader reader(seat, id_cap);
    JsonTextInMemory source(trim_white_space(line));
    JsonStreamOptions options;
    options.max_values = BOT_ANSWER_MAX_HELD_VALUES;
    options.max_key_bytes = BOT_MESSAGE_MAX_KEY_BYTES;
    options.max_string_bytes = BOT_MESSAGE_MAX_KEY_BYTES;
    Result<JsonDocument> doc = parse_json_stream(source, reader, options);
    if (!doc) return std::move(doc).error();

    std::string type;
    std::optional<JsonRef> data;
    if (Status s = read_envelope(doc->root(), type, data); !s) return std::move(s).error();
    if (type != "actions" || !data.has_value()) return std::vector<PlayerCommand>{};
    ActionsData listed;
    if (!read_json_record(JsonValue(&*doc, data->index), "struct BotActions", listed, BOT_ACTIONS_FIELDS))
        return std::vector<PlayerCommand>{};
    if (!JsonValue(&*doc, listed.actions.index).is_array() || reader.broken()) return std::vector<PlayerCommand>{};
    std::vector<PlayerCommand> out = reader.take_commands();
    report_cuts(reader.cuts(), seat, id_cap, said);
    return out;
}

std::string bot_init_line(PlayerId seat) {
    return R"({"data":{"num_games":1,"player_id":)" + std::to_string(seat) +
           R"(,"world_height":2500.0,"world_width":2500.0},"type":"init"})";
}

std::string bot_tick_line(std::string_view obs_json) {
    std::string line;
    line.reserve(obs_json.size() + 24);
    line += R"({"type":"tick","data":)";
    line += obs_json;
    line += '}';
    return line;
}

}  // namespace quill
