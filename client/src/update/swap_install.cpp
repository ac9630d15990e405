// Swapping a staged update in place of the installed program, and starting the new one.
#include "update/swap_install.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "update/unique_fd.h"

#if defined(__APPLE__)
#include <sys/stdio.h>
#endif

extern char** environ;

namespace quill {
namespace {

namespace fs = std::filesystem;

enum class Exchanged : uint8_t { Done, Unsupported, Failed };

struct ExchangeResult {
    Exchanged outcome = Exchanged::Unsupported;
    int error = 0;
};

// Makes `a` and `b` trade places in one step (both must exist).
ExchangeResult exchange_paths(const fs::path& a, const fs::path& b, SwapMethod method) {
    if (method == SwapMethod::TwoRenames) return {};
#if defined(__APPLE__)
    if (::renamex_np(a.c_str(), b.c_str(), RENAME_SWAP) == 0) return {Exchanged::Done, 0};
#elif defined(__linux__)
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return {Exchanged::Done, 0};
#else
    errno = ENOTSUP;
#endif
    const int err = errno;
    if (err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP) return {Exchanged::Unsupported, err};
    return {Exchanged::Failed, err};
}

int rename_path(const fs::path& from, const fs::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool exists_no_follow(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

bool is_regular_no_follow(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(p, ec));
}

void remove_leftover(const fs::path& p) {
    (void)remove_tree(p);  // failures ignored: a leftover is removed next time
}

void make_executable(const fs::path& p) {
    UniqueFd fd(::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fd.valid()) ::fchmod(fd.get(), 0755);
}

}  // namespace

SwapAttempt swap_bundle(const fs::path& bundle, const fs::path& staging, SwapMethod method, const FsyncFn& sync) {
    SwapAttempt a;
    const fs::path previous = previous_bundle_path(bundle);
    remove_leftover(previous);
    if (!is_regular_no_follow(staging / BUNDLE_EXECUTABLE)) {
        a.lines.push_back("Update failed: new exe not found in staging\n");
        return a;
    }
    // The key bindings live beside the program, inside the bundle that is about to go.
    const fs::path bindings = fs::path("Contents/MacOS") / KEY_BINDINGS_FILE;
    if (is_regular_no_follow(bundle / bindings) && !exists_no_follow(staging / bindings)) {
        std::error_code ec;
        fs::copy_file(bundle / bindings, staging / bindings, fs::copy_options::none, ec);  // best effort
    }

    // A copy whose flush failed may be incomplete on disk: never swapped in.
    if (Status flushed = flush_tree(staging, sync); !flushed) {
        a.lines.push_back("Update failed (flush): " + flushed.message() + "\n");
        remove_leftover(staging);
        return a;
    }

    const ExchangeResult ex = exchange_paths(staging, bundle, method);
    if (ex.outcome == Exchanged::Failed) {
        a.lines.push_back("Update failed (rename old): " + errno_text(ex.error) + "\n");
        return a;
    }
    if (ex.outcome == Exchanged::Done) {
        (void)flush_folder(folder_holding(bundle), sync);  // the new bundle's name, on disk
        rename_path(staging, previous);  // the old bundle now sits at the staging path
        remove_leftover(previous);
        remove_leftover(staging);
    } else {
        if (const int err = rename_path(bundle, previous); err != 0) {
            a.lines.push_back("Update failed (rename old): " + errno_text(err) + "\n");
            return a;
        }
        if (const int err = rename_path(staging, bundle); err != 0) {
            rename_path(previous, bundle);
            a.lines.push_back("Update failed (rename new): " + errno_text(err) + "\n");
            return a;
        }
        (void)flush_folder(folder_holding(bundle), sync);
        remove_leftover(previous);
    }
    a.relaunch = bundle / BUNDLE_EXECUTABLE;
    return a;
}

SwapAttempt swap_install_folder(const fs::path& exe, const fs::path& staging, SwapMethod method, const FsyncFn& sync) {
    SwapAttempt a;
    const fs::path dir = folder_holding(exe);
    const fs::path staged_exe = staging / FOLDER_EXECUTABLE;
    const fs::path previous = previous_executable_path(exe);
    // Checked before anything moves, so an update without its program changes nothing.
    if (!is_regular_no_follow(staged_exe)) {
        a.lines.push_back("Update failed: new exe not found in staging\n");
        remove_leftover(staging);
        return a;
    }
    make_executable(staged_exe);  // before the flush, so the mode is on disk with the rest
    if (Status flushed = flush_tree(staging, sync); !flushed) {
        a.lines.push_back("Update failed (flush): " + flushed.message() + "\n");
        remove_leftover(staging);
        return a;
    }
    for (const char* name : {"sdk", "bots"}) {
        const fs::path from = staging / name;
        const fs::path to = dir / name;
        if (!exists_no_follow(from)) continue;
        int err = 0;
        if (!exists_no_follow(to)) {
            err = rename_path(from, to);
        } else {
            const ExchangeResult ex = exchange_paths(from, to, method);
            if (ex.outcome == Exchanged::Done) {
                remove_leftover(from);  // the old folder
            } else if (ex.outcome == Exchanged::Failed) {
                err = ex.error;
            } else {
                // Moved aside rather than removed first, so a failed rename can put it back.
                const fs::path aside = staging / (std::string(name) + ".old");
                remove_leftover(aside);
                err = rename_path(to, aside);
                if (err == 0) {
                    err = rename_path(from, to);
                    if (err != 0) rename_path(aside, to);
                }
            }
        }
        if (err != 0) a.lines.push_back(std::string("Update failed (swap ") + name + "): " + errno_text(err) + "\n");
    }

    remove_leftover(previous);
    const ExchangeResult ex = exchange_paths(staged_exe, exe, method);
    if (ex.outcome == Exchanged::Failed) {
        a.lines.push_back("Update failed (rename old exe): " + errno_text(ex.error) + "\n");
        remove_leftover(staging);
        return a;
    }
    if (ex.outcome == Exchanged::Done) {
        rename_path(staged_exe, previous);  // the old program, kept as the previous copy
    } else {
        if (const int err = rename_path(exe, previous); err != 0) {
            a.lines.push_back("Update failed (rename old exe): " + errno_text(err) + "\n");
            remove_leftover(staging);
            return a;
        }
        if (const int err = rename_path(staged_exe, exe); err != 0) {
            rename_path(previous, exe);
            a.lines.push_back("Update failed (rename new exe): " + errno_text(err) + "\n");
            remove_leftover(staging);
            return a;
        }
    }
    (void)flush_folder(dir, sync);  // the new names, on disk
    remove_leftover(staging);
    a.relaunch = exe;
    return a;
}

SwapAttempt swap_update(const UpdatePaths& paths, const fs::path& staging) {
    if (paths.bundle) return swap_bundle(*paths.bundle, staging);
    return swap_install_folder(paths.exe, staging);
}

std::optional<pid_t> start_program(const fs::path& program, const std::vector<std::string>& args) {
    std::vector<std::string> owned;
    owned.reserve(args.size() + 1);
    owned.push_back(program.string());
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : owned) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
    return pid;
}

}  // namespace quill
