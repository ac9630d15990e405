// Command-line options of the headless match runner, parsed from one table of option specs.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "sim/entity.h"
#include "headless_bots.h"
#include "sim/scenario_preset.h"

namespace quill {

struct HeadlessOptions {
    uint64_t seed = 1;
    uint32_t seats = 2;
    ScenarioPreset preset = ScenarioPreset::Standard;
    uint32_t ticks = 2400;
    std::optional<std::string> commands_path;  // JSON lines of replay frames
    std::vector<PlayerId> ai_seats;             // played by the built-in AI; ascending, each once
    std::vector<HeadlessBotSeat> bots;           // Python bot seats
    std::chrono::milliseconds bot_wait = HEADLESS_BOT_WAIT;  // per step, for a bot's answer
    std::optional<std::string> replay_out_path;  // save the run as a replay file
    std::optional<std::string> verify_path;      // re-simulate a replay file instead of playing
    std::optional<std::string> spectator_frame_path;  // decode one spectator feed message instead of playing
    bool help = false;
};

// One accepted option. `value_name` is empty for a flag without a value. `apply` checks and
// stores the value (empty for flags) and returns an error text on a bad one.
struct HeadlessOptionSpec {
    std::string_view name;
    std::string_view value_name;
    std::string_view help;
    Status (*apply)(HeadlessOptions& options, std::string_view value);
};

// Every option, in the order the usage text lists them. Add new options here.
std::span<const HeadlessOptionSpec> headless_option_specs();

// Parses the arguments after the program name. Each option at most once; errors are one line.
Result<HeadlessOptions> parse_headless_args(std::span<const std::string_view> args);

// "usage: quillrow-headless [--seed N] ..." followed by one line per option.
std::string headless_usage();

}  // namespace quill
