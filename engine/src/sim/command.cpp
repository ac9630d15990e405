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

constexpr std::array<std::string_view, COMMAND_VARIANT_COUNT> COMMAND_NAMES = {
    "MoveUnit",  "AttackMove", "AttackUnit", "HaltUnit",        "ToggleSpawn",
    "Upgrade",   "Patrol",     "AttackMoveGroup", "MoveGroup", "HaltGroup",
    "SetStance", "SetSpacing", "EliminatePlayer", "AttackGround", "SetSpawnType",
};
static_assert(std::variant_size_v<Command::Variant> == COMMAND_VARIANT_COUNT);

template <typename T, typename... U>
constexpr bool is_one_of = (std::is_same_v<T, U> || ...);

// Fields of each variant in declaration order: the one list serves writing and reading.
template <typename C, typename Visit>
void fields(C& c, Visit&& f) {
    using T = std::remove_const_t<C>;
    using K = Command;
    if constexpr (is_one_of<T, K::MoveUnit, K::AttackMove, K::Patrol>) {
        f("unit_id", c.unit_id);
        f("target", c.target);
    } else if constexpr (std::is_same_v<T, K::AttackUnit>) {
        f("unit_id", c.unit_id);
        f("target_id", c.target_id);
    } else if constexpr (std::is_same_v<T, K::HaltUnit>) {
        f("unit_id", c.unit_id);
    } else if constexpr (std::is_same_v<T, K::ToggleSpawn>) {
        f("building_id", c.building_id);
        f("on", c.on);
    } else if constexpr (std::is_same_v<T, K::Upgrade>) {
        f("building_id", c.building_id);
        f("upgrade", c.upgrade);
    } else if constexpr (is_one_of<T, K::AttackMoveGroup, K::MoveGroup, K::AttackGround>) {
        f("unit_ids", c.unit_ids);
        f("target", c.target);
    } else if constexpr (std::is_same_v<T, K::HaltGroup>) {
        f("unit_ids", c.unit_ids);
    } else if constexpr (std::is_same_v<T, K::SetStance>) {
        f("unit_id", c.unit_id);
        f("stance", c.stance);
    } else if constexpr (std::is_same_v<T, K::SetSpacing>) {
        f("unit_id", c.unit_id);
        f("spacing", c.spacing);
    } else if constexpr (std::is_same_v<T, K::EliminatePlayer>) {
        f("player", c.player);
    } else {
        static_assert(std::is_same_v<T, K::SetSpawnType>);
        f("building_id", c.building_id);
        f("unit_type", c.unit_type);
    }
}

struct FieldRegistrar {
    RecordReader& r;
    template <typename T>
    void operator()(std::string_view name, T& out) { r.field(name, out); }
    // A missing unit_type of SetSpawnType reads as absent, like null.
    template <typename T>
    void operator()(std::string_view name, std::optional<T>& out) { r.optional_field(name, out); }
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

template <size_t I>
Status read_alternative(JsonValue payload, Command& out) {
    using T = std::variant_alternative_t<I, Command::Variant>;
    T value{};
    RecordReader r(payload, VariantRecordName<I>::TEXT);
    fields(value, FieldRegistrar{r});
    if (Status s = r.finish(); !s) return s;
    out.variant.template emplace<I>(std::move(value));
    return {};
}

using AlternativeReader = Status (*)(JsonValue, Command&);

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
            if constexpr (requires { v.target; }) {
                return std::isfinite(v.target.x) && std::isfinite(v.target.y);
            } else {
                return true;
            }
        },
        c.variant);
}

std::string_view command_name(const Command& c) { return COMMAND_NAMES[c.index()]; }

void write_json(JsonWriter& w, const Command& c) {
    w.begin_object();
    w.key(command_name(c));
    w.begin_object();
    std::visit(
        [&w](const auto& alt) {
            fields(alt, [&w](std::string_view name, const auto& value) { w.field(name, value); });
        },
        c.variant);
    w.end_object();
    w.end_object();
}

Status read_json(JsonValue v, Command& out) {
    return read_json_variant(v, COMMAND_NAMES, "Command", [&out](size_t index, JsonValue payload) {
        return ALTERNATIVE_READERS[index](payload, out);
    });
}

void write_json(JsonWriter& w, const PlayerCommand& c) {
    w.begin_object();
    w.field("player", c.player);
    w.field("command", c.command);
    w.end_object();
}

Status read_json(JsonValue v, PlayerCommand& out) {
    RecordReader r(v, "struct PlayerCommand");
    r.field("player", out.player).field("command", out.command);
    return r.finish();
}

}  // namespace quill
