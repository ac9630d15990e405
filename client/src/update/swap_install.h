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

// One attempt: the lines it printed (each ending in "\n") and, when the new program is in
// place, the program to start.
struct SwapAttempt {
    std::vector<std::string> lines;
    std::optional<std::filesystem::path> relaunch;
};

// Swaps the staged bundle ("B.app.new") in for the bundle. Every staged file and folder is
// flushed to disk first (through `sync`), then both names are exchanged in one step where the
// file system can (so the bundle path is never missing, whenever the process is killed);
// elsewhere by two renames with a rollback. Then the folder holding both is flushed, so after
// a power loss the bundle is the old one or the whole new one. The key-bindings file moves
// into the new bundle unless it brings its own. A staged bundle without its program is never
// swapped; one that cannot be flushed is removed unswapped.
// Failure lines: "Update failed (rename old): {}", "Update failed (rename new): {}",
// "Update failed (flush): {}", "Update failed: new exe not found in staging".
SwapAttempt swap_bundle(const std::filesystem::path& bundle, const std::filesystem::path& staging,
                        SwapMethod method = SwapMethod::Exchange, const FsyncFn& sync = flush_to_disk);

// Swaps the staged "quillrow.exe" (and "sdk" and "bots" folders) into the program's folder,
// keeping the previous program as "*.old.exe"; the staging folder is removed after any outcome.
// As for a bundle, the staged files are flushed before the first move and the program's folder
// after the last. Failure lines: "Update failed: new exe not found in staging",
// "Update failed (flush): {}", "Update failed (swap {}): {}", "Update failed (rename old exe): {}",
// "Update failed (rename new exe): {}".
SwapAttempt swap_install_folder(const std::filesystem::path& exe, const std::filesystem::path& staging,
                                SwapMethod method = SwapMethod::Exchange, const FsyncFn& sync = flush_to_disk);

// The swap for these paths, bundle or not.
SwapAttempt swap_update(const UpdatePaths& paths, const std::filesystem::path& staging);

// Starts `program` with `args` after its own path, in this environment; the process id, or
// none when it could not be started.
std::optional<pid_t> start_program(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace quill
