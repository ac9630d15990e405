// The update download and the whole update job of the version thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"
#include "update/update_cells.h"

namespace quill {

// A downloaded archive larger than this is refused (it could only fill the disk).
inline constexpr uint64_t MAX_UPDATE_ARCHIVE_BYTES = uint64_t{2} << 30;

// What the update job needs besides the cells: where the program is, and for tests a CA.
struct UpdateSetup {
    Result<std::filesystem::path> exe = Error{"unknown"};
    std::string updated_to;    // the version the relaunch that started this run installed, if any
    std::string test_ca_file;  // tests only: trust this CA instead of the system's
};

// Streams the address's body into `path` (created anew, never through a link) in pieces of
// at most 64 KiB, publishing the progress after each. Returns true when it failed; the
// message ("Download failed: {}", "Can't write update: {}", "Download read error: {}",
// "Write error during update") is already in the error cell.
bool download_to_file(const std::string& url, const std::filesystem::path& path, UpdateCells& cells,
                      const UpdateSetup& setup);

// Downloads the archive beside the program, unpacks it into the staging folder and stores
// the staged path in the ready cell, or the first failure in the error cell.
void download_update_macos(const std::string& url, UpdateCells& cells, const UpdateSetup& setup);

}  // namespace quill
