// Swapping a staged update in place of the installed program, and starting the new one.
#include "update/swap_install.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>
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

// The folder holding the swapped names, flushed so the new names are on disk. Both copies
// are whole on disk already, so a failure is reported and the install goes on: a power loss
// may then only undo the renames.
void flush_names(SwapAttempt& a, const fs::path& folder, const FsyncFn& sync) {
    if (Status s = flush_folder(folder, sync); !s) {
        a.lines.push_back("Update: can't flush " + s.message() + "; a power loss now may undo the renames\n");
    }
}

// A failure that another attempt cannot mend unless `may_pass`.
SwapAttempt& stop(SwapAttempt& a, const std::string& tag, const std::string& reason, bool may_pass) {
    a.lines.push_back("Update failed" + (tag.empty() ? std::string() : " (" + tag + ")") + ": " + reason + "\n");
    a.failure = tag.empty() ? reason : tag + ": " + reason;
    a.may_pass = may_pass;
    return a;
}

// Puts the previous bundle back at `bundle` and removes the new one, which did not start.
Status restore_bundle(const fs::path& bundle, const fs::path& previous, SwapMethod method) {
    const ExchangeResult ex = exchange_paths(previous, bundle, method);
    if (ex.outcome == Exchanged::Failed) return Error{errno_text(ex.error)};
    if (ex.outcome == Exchanged::Done) {
        remove_leftover(previous);  // the new bundle, now at the previous copy's name
        return {};
    }
    if (Status s = remove_tree(bundle); !s) return s;
    if (const int err = rename_path(previous, bundle); err != 0) return Error{errno_text(err)};
    return {};
}

}  // namespace

SwapAttempt swap_bundle(const fs::path& bundle, const fs::path& staging, SwapMethod method, const FsyncFn& sync) {
    SwapAttempt a;
    const fs::path previous = previous_bundle_path(bundle);
    remove_leftover(previous);
    if (!is_regular_no_follow(staging / BUNDLE_EXECUTABLE)) return stop(a, "", "new exe not found in staging", false);
    // The key bindings live beside the program, inside the bundle that is about to go.
    const fs::path bindings = fs::path("Contents/MacOS") / KEY_BINDINGS_FILE;
    if (is_regular_no_follow(bundle / bindings) && !exists_no_follow(staging / bindings)) {
        std::error_code ec;
        fs::copy_file(bundle / bindings, staging / bindings, fs::copy_options::none, ec);  // best effort
    }

    // A copy whose flush failed may be incomplete on disk: never swapped in.
    if (Status flushed = flush_tree(staging, sync); !flushed) {
        remove_leftover(staging);
        return stop(a, "flush", flushed.message(), false);
    }

    const ExchangeResult ex = exchange_paths(staging, bundle, method);
    if (ex.outcome == Exchanged::Failed) return stop(a, "rename old", errno_text(ex.error), true);
    if (ex.outcome == Exchanged::Done) {
        flush_names(a, folder_holding(bundle), sync);
        // The old bundle now sits at the staging path; it waits as the previous copy.
        a.previous = rename_path(staging, previous) == 0 ? previous : staging;
    } else {
        if (const int err = rename_path(bundle, previous); err != 0) return stop(a, "rename old", errno_text(err), true);
        if (const int err = rename_path(staging, bundle); err != 0) {
            const int back = rename_path(previous, bundle);
            stop(a, "rename new", errno_text(err), back == 0);
            if (back != 0) {
                // Another attempt would begin by removing the previous copy, now the only one.
                a.lines.push_back("Update failed (restore old): " + errno_text(back) + "\n");
                a.failure += "; the previous version is kept as " + previous.string();
            }
            return a;
        }
        flush_names(a, folder_holding(bundle), sync);
        a.previous = previous;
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
        remove_leftover(staging);
        return stop(a, "", "new exe not found in staging", false);
    }
    make_executable(staged_exe);  // before the flush, so the mode is on disk with the rest
    if (Status flushed = flush_tree(staging, sync); !flushed) {
        remove_leftover(staging);
        return stop(a, "flush", flushed.message(), false);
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
        remove_leftover(staging);
        return stop(a, "rename old exe", errno_text(ex.error), false);
    }
    if (ex.outcome == Exchanged::Done) {
        // The old program, kept as the previous copy (in staging, should that rename fail).
        a.previous = rename_path(staged_exe, previous) == 0 ? previous : staged_exe;
    } else {
        if (const int err = rename_path(exe, previous); err != 0) {
            remove_leftover(staging);
            return stop(a, "rename old exe", errno_text(err), false);
        }
        if (const int err = rename_path(staged_exe, exe); err != 0) {
            rename_path(previous, exe);
            remove_leftover(staging);
            return stop(a, "rename new exe", errno_text(err), false);
        }
        a.previous = previous;
    }
    flush_names(a, dir, sync);
    if (*a.previous == previous) remove_leftover(staging);
    a.relaunch = exe;
    return a;
}

SwapAttempt install_update(const UpdatePaths& paths, const fs::path& staging, const Relaunch& relaunch,
                           SwapMethod method, const FsyncFn& sync) {
    SwapAttempt a = paths.bundle ? swap_bundle(*paths.bundle, staging, method, sync)
                                 : swap_install_folder(paths.exe, staging, method, sync);
    if (!a.relaunch) return a;
    const Result<pid_t> pid =
        start_program(*a.relaunch, relaunch.args, {std::string(UPDATED_TO_VARIABLE) + "=" + relaunch.installed_version});
    if (pid) {
        a.started = *pid;
        // A bundle's previous copy goes now; an install folder keeps its previous program
        // until the next update, as it always has.
        if (paths.bundle) remove_leftover(*a.previous);
        remove_leftover(staging);
        return a;
    }
    a.relaunch.reset();
    const std::string why = pid.message();
    stop(a, "start new exe", why, false);
    Status restored;
    if (paths.bundle) {
        restored = restore_bundle(*paths.bundle, *a.previous, method);
    } else if (const int err = rename_path(*a.previous, paths.exe); err != 0) {
        restored = Error{errno_text(err)};
    }
    if (!restored) {
        // The previous copy stays where it waits; nothing more is removed.
        a.lines.push_back("Update failed (restore old): " + restored.message() + "\n");
        a.failure = "the new version does not start (" + why + ") and the previous one could not be put back (" +
                    restored.message() + "); it is kept as " + a.previous->string();
        return a;
    }
    flush_names(a, paths.bundle ? folder_holding(*paths.bundle) : folder_holding(paths.exe), sync);
    remove_leftover(staging);
    a.failure = "the new version does not start (" + why + "); the previous version is back in place";
    return a;
}

std::vector<std::string> environment_with(const char* const* base, const std::vector<std::string>& extra) {
    std::vector<std::string> out;
    for (const char* const* e = base; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const std::string& x) {
            const size_t eq = x.find('=');
            return eq != std::string::npos && entry.starts_with(std::string_view(x).substr(0, eq + 1));
        });
        if (!replaced) out.emplace_back(entry);
    }
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

Result<pid_t> start_program(const fs::path& program, const std::vector<std::string>& args,
                            const std::vector<std::string>& extra_env) {
    std::vector<std::string> owned;
    owned.reserve(args.size() + 1);
    owned.push_back(program.string());
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : owned) argv.push_back(s.data());
    argv.push_back(nullptr);

    std::vector<std::string> env = environment_with(environ, extra_env);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    // posix_spawn reports a failed exec (a file of no known format, a missing interpreter) as
    // its result, with the child already gone.
    pid_t pid = -1;
    if (const int err = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()); err != 0) {
        return Error{errno_text(err)};
    }
    return pid;
}

}  // namespace quill
