// Test helper for the headless runner: what a whole run prints.
#pragma once

#include <sstream>
#include <string>

#include "headless_options.h"
#include "headless_run.h"

namespace quill::headless_test {

// The text a run of these options prints, with no commands file.
inline std::string run_text(const HeadlessOptions& options) {
    std::ostringstream out;
    run_headless(options, {}, out);
    return out.str();
}

}  // namespace quill::headless_test
