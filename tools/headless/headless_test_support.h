// Test helper for the headless runner: what a whole run prints.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "headless_options.h"
#include "headless_run.h"

namespace quill::headless_test {

// The options a command line of these words gives.
inline Result<HeadlessOptions> parse(std::vector<std::string_view> args) { return parse_headless_args(args); }

// The text a run of these options prints, with no commands file.
inline std::string run_text(const HeadlessOptions& options) {
    std::ostringstream out;
    run_headless(options, {}, out);
    return out.str();
}

}  // namespace quill::headless_test
