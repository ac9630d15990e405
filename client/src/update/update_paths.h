// Where an update goes, all derived from the running program's path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"

namespace quill {

inline constexpr const char* UPDATE_ARCHIVE_NAME = "QuillrowRTS-update.zip";
inline constexpr const char* BUNDLE_EXECUTABLE = "Contents/MacOS/quillrow-rts";
inline constexpr const char* FOLDER_EXECUTABLE = "quillrow.exe";
inline constexpr const char* FOLDER_STAGING_NAME = "_update_staging";
inline constexpr const char* KEY_BINDINGS_FILE = "quillrow_config.json";
// Set by a relaunch for the new program: the advertised version it was installed as, which
// that program must never install again.
inline constexpr const char* UPDATED_TO_VARIABLE = "QUILLROW_UPDATED_TO";

// The nearest of the executable's own path and its parents whose extension is exactly "app".
std::optional<std::filesystem::path> app_bundle_dir(const std::filesystem::path& exe);

// "B.app" -> "B.app.new" / "B.app.old".
std::filesystem::path staged_bundle_path(const std::filesystem::path& bundle);
std::filesystem::path previous_bundle_path(const std::filesystem::path& bundle);
// The executable's previous copy: its extension replaced by "old.exe".
std::filesystem::path previous_executable_path(const std::filesystem::path& exe);
// The folder holding `p`: its parent, or "." for a bare name.
std::filesystem::path folder_holding(const std::filesystem::path& p);

struct UpdatePaths {
    std::filesystem::path exe;
    std::optional<std::filesystem::path> bundle;  // none: a plain install folder
    std::filesystem::path install_dir;            // the bundle's parent, or the executable's folder
    std::filesystem::path archive;
    std::filesystem::path staging;
    // What the staged update must hold to be swapped in: the bundle executable or "quillrow.exe".
    std::filesystem::path staged_program() const;
};

// The paths for an executable; fails with "Can't find parent .app dir" (a bundle at the root)
// or "Can't find install dir" (an executable path without a folder).
Result<UpdatePaths> update_paths(const std::filesystem::path& exe);

// The running executable's path as the system tells it now (absolute), or an error text.
Result<std::filesystem::path> current_executable_path();

// The path taken once at start-up: the system's answer follows renames, so after a swap it
// would name the previous copy. Taken on the first call; later calls return the same.
const Result<std::filesystem::path>& startup_executable_path();

}  // namespace quill
