// The command line: an optional start seed, or --connect with a token anywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quill {

struct CliStart {
    std::optional<uint64_t> start_seed;
};
struct CliConnect {
    std::string token;
};
struct CliUsageError {
    std::string message;  // the whole usage line, with its newline
};
using CliAction = std::variant<CliStart, CliConnect, CliUsageError>;

// Decimal u64 with an optional leading '+': at least one digit and nothing else.
std::optional<uint64_t> parse_start_seed(std::string_view text);

// args[0] is the program path as the process received it. The first "--connect" (the
// program path included in the search) wins and everything else is ignored; otherwise
// only the second argument counts.
CliAction parse_command_line(const std::vector<std::string>& args);

// The connect token holds session keys: once the arguments have been copied, its bytes are
// zeroed in the process's own argument strings, so process listings never show it. Blanks the
// argument parse_command_line takes as the token; does nothing without one.
void blank_connect_token_argument(int argc, char** argv);

}  // namespace quill
