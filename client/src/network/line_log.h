// Where the network client's diagnostic lines go: standard error, or a test's list.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace quill {

// Receives one line without its newline.
using LineLog = std::function<void(const std::string&)>;

// Writes each line and a newline to standard error at once (unbuffered), so the lines of a
// process that is killed are not lost.
inline LineLog stderr_line_log() {
    return [](const std::string& line) {
        std::fputs(line.c_str(), stderr);
        std::fputc('\n', stderr);
    };
}

}  // namespace quill
