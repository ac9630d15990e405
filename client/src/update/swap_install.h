// Swapping a staged update in place of the installed program, and starting the new one.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "update/folder_tree.h"
#include "update/update_paths.h"

namespace quill {

// How two paths trade places: in one step where the file system can (falling back to two
// renames where it cannot), or always by two renames (for tests of that path).
enum class SwapMethod : uint8_t { Exchange, TwoRenames };

// One attempt: the lines it printed (each ending in "\n"), and either the new program in
// place (with the previous copy kept until it has started) or why it stopped.
struct SwapAttempt {
    std::vector<std::string> lines;
    std::optional<std::filesystem::path> relaunch;  // the new program, in place
    std::optional<std::filesystem::path> previous;  // where the previous copy waits meanwhile
    std::string failure;                            // why it stopped, as shown after "Update failed: "
    bool may_pass = false;                          // the staged update is intact: another attempt may work
    std::optional<pid_t> started;                   // install_update: the new program's process
};

// Swaps the staged bundle ("B.app.new") in for the bundle. Every staged file and folder is
// flushed to disk first (through `sync`), then both names are exchanged in one step where the
// file system can (so the bundle path is never missing, whenever the process is killed);
// elsewhere by two renames with a rollback. Then the folder holding both is flushed (a failure
// is reported, "Update: can't flush {}; ...": both bundles are whole on disk, so a power loss
// may only bring back the old one). The old bundle is kept as "B.app.old" until the new
// program has started. The key-bindings file moves into the new bundle unless it brings its
// own. A staged bundle without its program is never swapped; one that cannot be flushed is
// removed unswapped.
// Failure lines: "Update failed (rename old): {}", "Update failed (rename new): {}" (with
// "Update failed (restore old): {}" when the old bundle could not be put back),
// "Update failed (flush): {}", "Update failed: new exe not found in staging". Only a refused
// rename whose rollback held may pass.
SwapAttempt swap_bundle(const std::filesystem::path& bundle, const std::filesystem::path& staging,
                        SwapMethod method = SwapMethod::Exchange, const FsyncFn& sync = flush_to_disk);

// Swaps the staged "quillrow.exe" (and "sdk" and "bots" folders) into the program's folder,
// keeping the previous program as "*.old.exe"; the staging folder is removed after any outcome,
// so no failure may pass. As for a bundle, the staged files are flushed before the first move
// and the program's folder after the last. Failure lines: "Update failed: new exe not found in
// staging", "Update failed (flush): {}", "Update failed (swap {}): {}", "Update failed (rename
// old exe): {}", "Update failed (rename new exe): {}".
SwapAttempt swap_install_folder(const std::filesystem::path& exe, const std::filesystem::path& staging,
                                SwapMethod method = SwapMethod::Exchange, const FsyncFn& sync = flush_to_disk);

// How the new program is started: the arguments after its path, and the advertised version
// it was installed as (for UPDATED_TO_VARIABLE).
struct Relaunch {
    std::vector<std::string> args;
    std::string installed_version;
};

// The whole install: the swap for these paths (bundle or not), then the new program started.
// Once it has started, a bundle's previous copy is removed (an install folder keeps its
// previous program until the next update). When it cannot start (its format, its
// interpreter, its permissions), the previous copy is put back in its place, the new one
// removed, and the attempt fails for good with "Update failed (start new exe): {}" (and
// "Update failed (restore old): {}" when even that failed; the previous copy then stays as
// the ".old" copy). The "sdk" and "bots" folders of an install without a bundle stay new.
SwapAttempt install_update(const UpdatePaths& paths, const std::filesystem::path& staging, const Relaunch& relaunch,
                           SwapMethod method = SwapMethod::Exchange, const FsyncFn& sync = flush_to_disk);

// The environment `base` (as `environ`: "NAME=value" entries up to a null) with `extra`
// entries added, each replacing any entry of the same name.
std::vector<std::string> environment_with(const char* const* base, const std::vector<std::string>& extra);

// Starts `program` with `args` after its own path, in this environment with `extra_env`
// ("NAME=value" entries, replacing any of the same name) added. The process id, or the
// system's reason when it could not be started (posix_spawn reports a failed exec).
Result<pid_t> start_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                            const std::vector<std::string>& extra_env = {});

}  // namespace quill
