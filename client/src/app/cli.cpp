// The command line: an optional start seed, or --connect with a token anywhere.
#include "app/cli.h"

#include <algorithm>
#include <cstring>

namespace quill {

std::optional<uint64_t> parse_start_seed(std::string_view text) {
    // Only one leading '+' is dropped; a second one stays and fails the digit check.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return std::nullopt;
        const auto digit = static_cast<uint64_t>(ch - '0');
        // The check runs before the multiply: value × 10 + digit fits only if value ≤ (UINT64_MAX
        // − digit) / 10. For "…616", the last step has value 1844674407370955161 against a limit
        // of 1844674407370955160, so it is rejected; for "…615" the limit is …161 and the value
        // passes.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;  // would overflow
        value = value * 10 + digit;
    }
    return value;
}

CliAction parse_command_line(const std::vector<std::string>& args) {
    const std::string program = args.empty() ? std::string("quillrow-rts") : args.front();
    // The search starts at args[0], so a program path spelled "--connect" counts as the flag.
    const auto connect = std::find(args.begin(), args.end(), "--connect");
    if (connect != args.end()) {
        if (connect + 1 != args.end()) return CliConnect{*(connect + 1)};
        return CliUsageError{"Usage: " + program + " --connect <base64-token>\n"};
    }
    // Only args[1] is read as a seed; any later arguments are ignored.
    if (args.size() < 2) return CliStart{};
    const std::optional<uint64_t> seed = parse_start_seed(args[1]);
    if (!seed) return CliUsageError{"Usage: " + program + " [seed | --connect <token>]\n"};
    return CliStart{seed};
}

void blank_connect_token_argument(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--connect") != 0) continue;
        // The length comes from strlen, so the terminator stays and the string keeps its storage,
        // now all NUL. Only the argument after the first "--connect" is blanked, matching the
        // token parse_command_line picks.
        if (i + 1 < argc) std::memset(argv[i + 1], 0, std::strlen(argv[i + 1]));
        return;
    }
}

}  // namespace quill
