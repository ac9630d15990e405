// The headless runner's option table and the parser that walks it.
#include "headless_options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

namespace quill {

namespace {

// The value must be all digits and fill the whole text. For unsigned types from_chars rejects a
// leading '-', so "-1" fails; "12x" fails because ptr stops short of end. A value too large for
// Int gives result_out_of_range and fails too. Empty text is rejected explicitly. The error quotes
// the text as given, and `what` names the option.
template <typename Int>
Result<Int> parse_unsigned(std::string_view text, std::string_view what) {
    Int v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc{} || ptr != end)
        return Error{std::string(what) + " must be an unsigned integer, not \"" + std::string(text) + "\""};
    return v;
}

Status apply_seed(HeadlessOptions& o, std::string_view v) {
    Result<uint64_t> n = parse_unsigned<uint64_t>(v, "--seed");
    if (!n) return std::move(n).error();
    o.seed = *n;
    return {};
}

// The check is on the parsed number, but the message quotes the text as typed.
Status apply_seats(HeadlessOptions& o, std::string_view v) {
    Result<uint32_t> n = parse_unsigned<uint32_t>(v, "--seats");
    if (!n) return std::move(n).error();
    if (*n < 2 || *n > 8) return Error{"--seats must be 2 to 8, not " + std::string(v)};
    o.seats = *n;
    return {};
}

// An unknown name gets an error listing every preset in ALL_SCENARIO_PRESETS order, joined with ",
// ".
Status apply_preset(HeadlessOptions& o, std::string_view v) {
    const std::optional<ScenarioPreset> p = scenario_preset_from_name(v);
    if (!p) {
        std::string names;
        for (const ScenarioPreset q : ALL_SCENARIO_PRESETS)
            names += (names.empty() ? "" : ", ") + std::string(scenario_preset_name(q));
        return Error{"--preset must be one of " + names + ", not \"" + std::string(v) + "\""};
    }
    o.preset = *p;
    return {};
}

// Zero is accepted.
Status apply_ticks(HeadlessOptions& o, std::string_view v) {
    Result<uint32_t> n = parse_unsigned<uint32_t>(v, "--ticks");
    if (!n) return std::move(n).error();
    o.ticks = *n;
    return {};
}

// Only emptiness is checked; whether the file exists is not checked here.
Status apply_commands(HeadlessOptions& o, std::string_view v) {
    if (v.empty()) return Error{"--commands needs a file name"};
    o.commands_path = std::string(v);
    return {};
}

// "0,2,5": seats 0 to 7, each once; kept ascending, the order in which they are asked for orders.
Status apply_ai(HeadlessOptions& o, std::string_view v) {
    // An empty part, as in "0," or "", fails the unsigned parse. The range is checked on the
    // uint32_t before the cast to PlayerId. Duplicates are found by a linear search. Checking
    // seats against --seats is left to parse_headless_args, since --seats may come later.
    std::vector<PlayerId> seats;
    size_t from = 0;
    while (true) {
        const size_t comma = v.find(',', from);
        const std::string_view part = v.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
        Result<uint32_t> n = parse_unsigned<uint32_t>(part, "--ai seat");
        if (!n) return std::move(n).error();
        if (*n > 7) return Error{"--ai seat must be 0 to 7, not " + std::string(part)};
        if (std::find(seats.begin(), seats.end(), *n) != seats.end())
            return Error{"--ai names seat " + std::string(part) + " twice"};
        seats.push_back(static_cast<PlayerId>(*n));
        if (comma == std::string_view::npos) break;
        from = comma + 1;
    }
    std::sort(seats.begin(), seats.end());
    o.ai_seats = std::move(seats);
    return {};
}

Status apply_bots(HeadlessOptions& o, std::string_view v) {
    Result<std::vector<HeadlessBotSeat>> seats = parse_bot_seats(v);
    if (!seats) return std::move(seats).error();
    o.bots = std::move(*seats);
    return {};
}

// The value is bounded to 1 through HEADLESS_MAX_BOT_WAIT in seconds, so a zero wait is refused.
Status apply_bot_wait(HeadlessOptions& o, std::string_view v) {
    Result<uint32_t> n = parse_unsigned<uint32_t>(v, "--bot-wait");
    if (!n) return std::move(n).error();
    if (*n < 1 || *n > HEADLESS_MAX_BOT_WAIT.count())
        return Error{"--bot-wait must be 1 to " + std::to_string(HEADLESS_MAX_BOT_WAIT.count()) + " seconds, not " +
                     std::string(v)};
    o.bot_wait = std::chrono::seconds(*n);
    return {};
}

Status apply_replay_out(HeadlessOptions& o, std::string_view v) {
    if (v.empty()) return Error{"--replay-out needs a file name"};
    o.replay_out_path = std::string(v);
    return {};
}

Status apply_verify(HeadlessOptions& o, std::string_view v) {
    if (v.empty()) return Error{"--verify needs a file name"};
    o.verify_path = std::string(v);
    return {};
}

Status apply_spectator_frame(HeadlessOptions& o, std::string_view v) {
    if (v.empty()) return Error{"--spectator-frame needs a file name"};
    o.spectator_frame_path = std::string(v);
    return {};
}

// --help has an empty value name, so it takes no value and the parser passes it an empty view.
Status apply_help(HeadlessOptions& o, std::string_view) {
    o.help = true;
    return {};
}

// Each entry gives the option name, its value name, help text and apply function. An empty value
// name marks an option that takes no value, both for parse_headless_args and for headless_usage.
// Usage lists the options in this order.
constexpr HeadlessOptionSpec SPECS[] = {
    {"--seed", "N", "match seed, unsigned 64-bit (default 1)", apply_seed},
    {"--seats", "N", "seats, 2 to 8 (default 2)", apply_seats},
    {"--preset", "NAME", "Standard, Symmetric, ResourceFarm, StarHunt, MicroCombat or StressTest",
     apply_preset},
    {"--ticks", "N", "ticks to run unless the match ends first (default 2400)", apply_ticks},
    {"--commands", "FILE", "JSON lines {\"tick\":T,\"commands\":[...]} submitted before tick T",
     apply_commands},
    {"--ai", "SEAT[,SEAT...]", "seats played by the built-in AI, asked every 3rd tick", apply_ai},
    {"--bot", "SEAT=SCRIPT[,...]",
     "Python bot seats, stepped every 3rd tick; each answer is awaited (up to --bot-wait) so runs "
     "repeat, and used once. The SDK comes from QUILLROW_SDK_PATH",
     apply_bots},
    {"--bot-wait", "SECONDS",
     "the longest a step waits for a bot's answer, 1 to 3600 (default 10); a later answer is used at a "
     "later step",
     apply_bot_wait},
    {"--replay-out", "FILE", "save the run as a replay file, as the game saves one", apply_replay_out},
    {"--verify", "FILE",
     "load a replay, re-simulate it and compare every recorded checksum (exit 0 verified, 1 diverged, "
     "2 unreadable)",
     apply_verify},
    {"--spectator-frame", "FILE",
     "decode the file as one spectator feed message: its JSON on one line (exit 0), \"rejected: "
     "<reason>\" (exit 1), or exit 2 when the file cannot be read",
     apply_spectator_frame},
    {"--help", "", "this text", apply_help},
};

}  // namespace

std::span<const HeadlessOptionSpec> headless_option_specs() { return SPECS; }

// Each argument must match an option name exactly, and its value is the next argument whatever it
// looks like: "--commands --seed" sets the commands path to "--seed". Each option may appear once.
// Fields not set keep the defaults of HeadlessOptions.
Result<HeadlessOptions> parse_headless_args(std::span<const std::string_view> args) {
    HeadlessOptions options;
    std::vector<std::string_view> seen;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const HeadlessOptionSpec* spec = nullptr;
        // The search keeps the last match, which is the only match because the names are distinct.
        for (const HeadlessOptionSpec& s : SPECS)
            if (s.name == arg) spec = &s;
        if (spec == nullptr) return Error{"unknown argument \"" + std::string(arg) + "\""};
        for (const std::string_view name : seen)
            if (name == spec->name) return Error{std::string(arg) + " given twice"};
        seen.push_back(spec->name);
        std::string_view value;
        if (!spec->value_name.empty()) {
            // An option that needs a value but comes last fails here, before its apply runs.
            if (i + 1 >= args.size())
                return Error{std::string(arg) + " needs a value " + std::string(spec->value_name)};
            value = args[++i];
        }
        if (Status s = spec->apply(options, value); !s) return std::move(s).error();
    }
    // These checks run only after every option is read, so option order does not matter. Each AI
    // seat and each bot seat must be below the seat count, and no seat may be both.
    for (const PlayerId seat : options.ai_seats)
        if (seat >= options.seats)
            return Error{"--ai seat " + std::to_string(seat) + " is not below --seats " + std::to_string(options.seats)};
    for (const HeadlessBotSeat& b : options.bots)
        if (b.seat >= options.seats)
            return Error{"--bot seat " + std::to_string(b.seat) + " is not in a match of " +
                         std::to_string(options.seats) + " seats"};
    for (const HeadlessBotSeat& b : options.bots)
        for (const PlayerId seat : options.ai_seats)
            if (b.seat == seat) return Error{"seat " + std::to_string(seat) + " is given to both --ai and --bot"};
    return options;
}

// The first line lists every option in brackets. Then each option gets its own line: name and
// value name, padded, then its help text.
std::string headless_usage() {
    std::string usage = "usage: quillrow-headless";
    for (const HeadlessOptionSpec& s : SPECS) {
        usage += " [" + std::string(s.name);
        if (!s.value_name.empty()) usage += " " + std::string(s.value_name);
        usage += "]";
    }
    usage += "\n";
    for (const HeadlessOptionSpec& s : SPECS) {
        std::string head = "  " + std::string(s.name);
        if (!s.value_name.empty()) head += " " + std::string(s.value_name);
        // The head is padded to 20 columns, and always gets at least one space. "  --seed N" (10
        // characters) becomes 20, while "  --bot SEAT=SCRIPT[,...]" (25) becomes 26.
        head.resize(std::max<size_t>(head.size() + 1, 20), ' ');
        usage += head + std::string(s.help) + "\n";
    }
    return usage;
}

}  // namespace quill
