// Where the running program lives on disk.
#include "io/executable_dir.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace quill {

std::optional<std::filesystem::path> executable_dir() {
    std::error_code ec;
#if defined(__APPLE__)
    // macOS has no /proc; dyld knows the path, possibly through symlinks.
    uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::string buf(size, '\0');
    if (_NSGetExecutablePath(buf.data(), &size) != 0) return std::nullopt;
    buf.resize(std::strlen(buf.c_str()));
    std::filesystem::path exe = std::filesystem::canonical(buf, ec);
#else
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
#endif
    if (ec || exe.empty() || !exe.has_parent_path()) return std::nullopt;
    return exe.parent_path();
}

}  // namespace quill
