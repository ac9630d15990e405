// Where the network client's diagnostic lines go: standard error, or a test's list.
#pragma once

#include <functional>
#include <string>

#include "core/diagnostics.h"

namespace quill {

// Receives one line without its newline.
using LineLog = std::function<void(const std::string&)>;

// Writes each line and a newline to standard error at once when it takes them (so the lines of
// a process that is killed are not lost), never waiting on it (core/diagnostics.h).
inline LineLog stderr_line_log() {
    return [](const std::string& line) { diag_line(line); };
}

}  // namespace quill
