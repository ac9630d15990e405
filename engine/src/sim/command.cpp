// Orders a seat gives to a match, and their JSON form inside replay files.
#include "sim/command.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <type_traits>
#include <utility>

#include "core/json.h"

namespace quill {

namespace {

// The order must match Command::Variant's alternatives. The same index names a command when
// writing and picks its reader when reading, so any mismatch would read and write the wrong
// alternative.
constexpr std::array<std::string_view, COMMAND_VARIANT_COUNT> COMMAND_NAMES = {
    "MoveUnit",  "AttackMove", "AttackUnit", "HaltUnit",        "ToggleSpawn",
    "Upgrade",   "Patrol",     "AttackMoveGroup", "MoveGroup", "HaltGroup",
    "SetStance", "SetSpacing", "EliminatePlayer", "AttackGround", "SetSpawnType",
};
// Keeps the name table and the variant the same length.
static_assert(std::variant_size_v<Command::Variant> == COMMAND_VARIANT_COUNT);

// True when T is any of the listed types, folded with ||.
template <typename T, typename... U>
constexpr bool is_one_of = (std::is_same_v<T, U> || ...);

// The length is checked before any element is read, so an over-long array is refused without
// converting its ids. 65536 ids pass, 65537 fail. A non-array goes straight to read_json, which
// reports it.
Status read_unit_ids(JsonValue v, std::vector<uint32_t>& out) {
    if (v.is_array() && v.size() > MAX_ORDER_UNIT_IDS)
        return json_invalid_length(v, v.size(), "at most " + std::to_string(MAX_ORDER_UNIT_IDS) + " unit ids");
    return read_json(v, out);
}

// Fields of each variant in declaration order: the one description serves writing (a
// JsonFieldWriter) and reading (a RecordReader). A missing unit_type of SetSpawnType reads as
// absent, like null.
template <typename Fields, typename C>
void variant_fields(Fields& f, C& c) {
    using T = std::remove_const_t<C>;
    using K = Command;
    // Each branch lists one alternative's fields. The final static_assert makes a new alternative
    // without its own branch fail to compile instead of falling through to SetSpawnType.
    if constexpr (is_one_of<T, K::MoveUnit, K::AttackMove, K::Patrol>) {
        f.field("unit_id", c.unit_id).field("target", c.target);
    } else if constexpr (std::is_same_v<T, K::AttackUnit>) {
        f.field("unit_id", c.unit_id).field("target_id", c.target_id);
    } else if constexpr (std::is_same_v<T, K::HaltUnit>) {
        f.field("unit_id", c.unit_id);
    } else if constexpr (std::is_same_v<T, K::ToggleSpawn>) {
        f.field("building_id", c.building_id).field("on", c.on);
    } else if constexpr (std::is_same_v<T, K::Upgrade>) {
        f.field("building_id", c.building_id).field("upgrade", c.upgrade);
    } else if constexpr (is_one_of<T, K::AttackMoveGroup, K::MoveGroup, K::AttackGround>) {
        f.field_with("unit_ids", c.unit_ids, read_unit_ids).field("target", c.target);
    } else if constexpr (std::is_same_v<T, K::HaltGroup>) {
        f.field_with("unit_ids", c.unit_ids, read_unit_ids);
    } else if constexpr (std::is_same_v<T, K::SetStance>) {
        f.field("unit_id", c.unit_id).field("stance", c.stance);
    } else if constexpr (std::is_same_v<T, K::SetSpacing>) {
        f.field("unit_id", c.unit_id).field("spacing", c.spacing);
    } else if constexpr (std::is_same_v<T, K::EliminatePlayer>) {
        f.field("player", c.player);
    } else {
        static_assert(std::is_same_v<T, K::SetSpawnType>);
        f.field("building_id", c.building_id).optional_field("unit_type", c.unit_type);
    }
}

// Wraps the template in a lambda so that it can be passed as a value to the record reader and
// writer.
constexpr auto VARIANT_FIELDS = [](auto& f, auto& c) { variant_fields(f, c); };

constexpr auto PLAYER_COMMAND_FIELDS = [](auto& f, auto& c) {
    f.field("player", c.player).field("command", c.command);
};

// A submitted batch: the tick counter it was submitted at, then its commands.
struct CommandBatchRef {
    // References let the record reader fill the caller's tick and list directly.
    uint32_t& tick;
    std::vector<PlayerCommand>& commands;
};
struct ConstCommandBatchRef {
    const uint32_t& tick;
    const std::vector<PlayerCommand>& commands;
};
constexpr auto COMMAND_BATCH_FIELDS = [](auto& f, auto& b) {
    f.field("tick", b.tick).field("commands", b.commands);
};

// "struct variant Command::<name>", put together at compile time so reading a command
// does not build the text that only an error would show.
template <size_t I>
struct VariantRecordName {
    static constexpr std::string_view PREFIX = "struct variant Command::";
    static constexpr auto CHARS = [] {
        std::array<char, PREFIX.size() + COMMAND_NAMES[I].size()> chars{};
        std::copy(PREFIX.begin(), PREFIX.end(), chars.begin());
        std::copy(COMMAND_NAMES[I].begin(), COMMAND_NAMES[I].end(), chars.begin() + PREFIX.size());
        return chars;
    }();
    static constexpr std::string_view TEXT{CHARS.data(), CHARS.size()};
};

// Reads into a fresh value and emplaces it only on success, so on failure out keeps its earlier
// alternative.
template <size_t I>
Status read_alternative(JsonValue payload, Command& out) {
    using T = std::variant_alternative_t<I, Command::Variant>;
    T value{};
    if (Status s = read_json_record(payload, VariantRecordName<I>::TEXT, value, VARIANT_FIELDS); !s) return s;
    out.variant.template emplace<I>(std::move(value));
    return {};
}

using AlternativeReader = Status (*)(JsonValue, Command&);

// Builds one reader per tag, so a runtime index from read_json_variant can select the matching
// alternative.
template <size_t... I>
constexpr std::array<AlternativeReader, sizeof...(I)> make_readers(std::index_sequence<I...>) {
    return {&read_alternative<I>...};
}

constexpr std::array<AlternativeReader, COMMAND_VARIANT_COUNT> ALTERNATIVE_READERS =
    make_readers(std::make_index_sequence<COMMAND_VARIANT_COUNT>{});

}  // namespace

bool has_finite_target(const Command& c) {
    return std::visit(
        [](const auto& v) {
            // Only alternatives with a target member are checked; the rest count as finite.
            if constexpr (requires { v.target; }) {
                return std::isfinite(v.target.x) && std::isfinite(v.target.y);
            } else {
                return true;
            }
        },
        c.variant);
}

namespace {

// The id list of a group order, with the constness of the command it is taken from.
template <typename C>
auto* unit_ids_in(C& c) {
    using List = std::conditional_t<std::is_const_v<C>, const std::vector<uint32_t>, std::vector<uint32_t>>;
    return std::visit(
        [](auto& v) -> List* {
            // The alternatives with a unit_ids member are AttackMoveGroup, MoveGroup, HaltGroup
            // and AttackGround.
            if constexpr (requires { v.unit_ids; }) return &v.unit_ids;
            return nullptr;
        },
        c.variant);
}

}  // namespace

std::vector<uint32_t>* unit_ids_of(Command& c) { return unit_ids_in(c); }

const std::vector<uint32_t>* unit_ids_of(const Command& c) { return unit_ids_in(c); }

std::string_view command_name(const Command& c) { return COMMAND_NAMES[c.index()]; }

// Writes {"Name":{fields}}, keyed by the name at the command's tag.
void write_json(JsonWriter& w, const Command& c) {
    w.begin_object();
    w.key(command_name(c));
    std::visit([&w](const auto& alt) { write_json_record(w, alt, VARIANT_FIELDS); }, c.variant);
    w.end_object();
}

Status read_json(JsonValue v, Command& out) {
    // read_json_variant matches the key against COMMAND_NAMES and passes its index, which selects
    // the reader.
    return read_json_variant(v, COMMAND_NAMES, "Command", [&out](size_t index, JsonValue payload) {
        return ALTERNATIVE_READERS[index](payload, out);
    });
}

void write_json(JsonWriter& w, const PlayerCommand& c) { write_json_record(w, c, PLAYER_COMMAND_FIELDS); }

Status read_json(JsonValue v, PlayerCommand& out) {
    return read_json_record(v, "struct PlayerCommand", out, PLAYER_COMMAND_FIELDS);
}

void write_command_batch(JsonWriter& w, uint32_t tick, const std::vector<PlayerCommand>& commands) {
    write_json_record(w, ConstCommandBatchRef{tick, commands}, COMMAND_BATCH_FIELDS);
}

// Both the object form and the array form come from the same field list, in the order tick, then
// commands.
Status read_command_batch(JsonValue v, uint32_t& tick, std::vector<PlayerCommand>& commands) {
    CommandBatchRef batch{tick, commands};
    return read_json_record(v, "struct ReplayFrame", batch, COMMAND_BATCH_FIELDS);
}

}  // namespace quill
