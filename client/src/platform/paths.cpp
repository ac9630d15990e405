// Where the running program lives on disk.
#include "platform/paths.h"

#include <system_error>

namespace quill {

std::optional<std::filesystem::path> executable_path() {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || p.empty()) return std::nullopt;
    return p;
}

}  // namespace quill
