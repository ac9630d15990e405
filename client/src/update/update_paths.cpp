// Where an update goes, all derived from the running program's path.
#include "update/update_paths.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <vector>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace quill {
namespace {

// Replaces only the last extension, so "/A/B.app" becomes "/A/B.app.new" and "quillrow.exe"
// becomes "quillrow.old.exe"; a name with no extension just gains `ext`.
std::filesystem::path with_extension(const std::filesystem::path& p, const char* ext) {
    std::filesystem::path out = p;
    out.replace_extension(ext);
    return out;
}

}  // namespace

// Walks from `exe` itself up through its parents and returns the nearest one whose last extension
// is ".app", e.g. "/A/B.app/Contents/MacOS/x" gives "/A/B.app".
std::optional<std::filesystem::path> app_bundle_dir(const std::filesystem::path& exe) {
    for (std::filesystem::path p = exe; !p.empty(); p = p.parent_path()) {
        if (p.extension() == ".app") return p;
        // The root is its own parent, so without this check the loop would never end on absolute
        // paths; relative paths end when the parent becomes empty.
        if (p == p.parent_path()) break;  // the root
    }
    return std::nullopt;
}

std::filesystem::path staged_bundle_path(const std::filesystem::path& bundle) { return with_extension(bundle, ".app.new"); }

std::filesystem::path previous_bundle_path(const std::filesystem::path& bundle) { return with_extension(bundle, ".app.old"); }

std::filesystem::path previous_executable_path(const std::filesystem::path& exe) { return with_extension(exe, ".old.exe"); }

// A bare name such as "u.zip" has no parent, so the current folder stands in.
std::filesystem::path folder_holding(const std::filesystem::path& p) {
    return p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
}

std::filesystem::path UpdatePaths::staged_program() const {
    return staging / (bundle ? BUNDLE_EXECUTABLE : FOLDER_EXECUTABLE);
}

Result<UpdatePaths> update_paths(const std::filesystem::path& exe) {
    UpdatePaths p;
    p.exe = exe;
    p.bundle = app_bundle_dir(exe);
    if (p.bundle) {
        // A bundle with no parent, or one that is the root, leaves no folder to install into.
        if (!p.bundle->has_parent_path() || p.bundle->parent_path() == *p.bundle) {
            return Error{"Can't find parent .app dir"};
        }
        p.install_dir = p.bundle->parent_path();
        p.staging = staged_bundle_path(*p.bundle);
    } else {
        if (!exe.has_parent_path() || exe.parent_path() == exe) return Error{"Can't find install dir"};
        p.install_dir = exe.parent_path();
        // Without a bundle, staging sits inside the install folder rather than beside it.
        p.staging = p.install_dir / FOLDER_STAGING_NAME;
    }
    p.archive = p.install_dir / UPDATE_ARCHIVE_NAME;
    return p;
}

Result<std::filesystem::path> current_executable_path() {
    std::error_code ec;
#if defined(__APPLE__)
    uint32_t size = 0;
    // With a zero-sized buffer this call fails but stores the size needed, which the second call
    // then fills.
    _NSGetExecutablePath(nullptr, &size);
    std::string buf(size, '\0');
    if (_NSGetExecutablePath(buf.data(), &size) != 0) return Error{"the executable path is too long"};
    // The reported size can exceed the path, so the string is cut at its first NUL.
    buf.resize(std::strlen(buf.c_str()));
    std::filesystem::path exe = std::filesystem::canonical(buf, ec);
#else
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
#endif
    if (ec) return Error{ec.message()};
    if (exe.empty() || !exe.is_absolute()) return Error{"the system gave no absolute executable path"};
    return exe;
}

const Result<std::filesystem::path>& startup_executable_path() {
    // Process-wide and set once, like the update cells.
    static const Result<std::filesystem::path> path = current_executable_path();
    return path;
}

}  // namespace quill
