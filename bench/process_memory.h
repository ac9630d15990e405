// This process's resident memory as the kernel reports it, for benchmarks that measure a peak.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace quill {

// A field of /proc/self/status such as "VmRSS" or "VmHWM" (after writing 5 to
// /proc/self/clear_refs, the peak from then on), in KiB; 0 when it is missing.
inline int64_t status_kib(std::string_view field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.size() > field.size() && line.starts_with(field) && line[field.size()] == ':')
            return std::stoll(line.substr(field.size() + 1));
    }
    return 0;
}

}  // namespace quill
