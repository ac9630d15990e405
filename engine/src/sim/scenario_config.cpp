// Scenario options: variant names and the JSON form that replay files carry.
#include "sim/scenario_config.h"

#include <iterator>
#include <string>

namespace quill {

namespace {

// Order must match the WinCondition enumerators, because the enum value is used as the index in
// both directions.
constexpr std::string_view WIN_CONDITION_NAMES[] = {"DestroyMilitaryBuildings", "EliminateAllUnits",
                                                    "Never"};

}  // namespace

std::string_view win_condition_name(WinCondition w) {
    const size_t i = static_cast<size_t>(w);
    // A value outside the enum falls back to the first name, so it is written as
    // "DestroyMilitaryBuildings".
    return i < std::size(WIN_CONDITION_NAMES) ? WIN_CONDITION_NAMES[i] : WIN_CONDITION_NAMES[0];
}

void write_json(JsonWriter& w, WinCondition v) { w.write_string(win_condition_name(v)); }

Status read_json(JsonValue v, WinCondition& out) {
    // Gives the position of the matched name in the table, which is cast back to the enum.
    Result<size_t> i = read_json_enum(v, WIN_CONDITION_NAMES, "WinCondition");
    if (!i) return std::move(i).error();
    out = static_cast<WinCondition>(*i);
    return {};
}

namespace {

// A single field list drives both writing and reading, so key names and order cannot drift apart;
// `f` is either the writer or the reader.
constexpr auto SCENARIO_CONFIG_FIELDS = [](auto& f, auto& c) {
    f.field("win_condition", c.win_condition)
        .optional_field("starting_resources", c.starting_resources)
        .field("starting_units_per_player", c.starting_units_per_player);
};

}  // namespace

void write_json(JsonWriter& w, const ScenarioConfig& c) { write_json_record(w, c, SCENARIO_CONFIG_FIELDS); }

Status read_json(JsonValue v, ScenarioConfig& out) {
    if (Status s = read_json_record(v, "struct ScenarioConfig", out, SCENARIO_CONFIG_FIELDS); !s) return s;
    // Checked after the whole record is read, so the error is reported at the record's value; a
    // record that failed to read returns before this check.
    if (out.starting_units_per_player > MAX_STARTING_UNITS_PER_PLAYER) {
        return json_error(v, "invalid value for `starting_units_per_player`: " +
                                 std::to_string(out.starting_units_per_player) + " is above the limit of " +
                                 std::to_string(MAX_STARTING_UNITS_PER_PLAYER));
    }
    return {};
}

}  // namespace quill
