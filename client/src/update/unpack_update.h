// Unpacking a downloaded update archive into its staging folder.
#pragma once

#include <cstdint>
#include <filesystem>

#include "core/result.h"

namespace quill {

// Bounds on what an archive may make us write: its declared sizes must fit both.
inline constexpr uint64_t MAX_UNPACKED_BYTES = uint64_t{4} << 30;
inline constexpr uint64_t MIN_FREE_AFTER_UNPACK = uint64_t{64} << 20;
inline constexpr uint64_t MAX_UNPACKED_FILES = 100'000;

struct UnpackJob {
    std::filesystem::path archive;
    std::filesystem::path staging;
    bool bundle = false;  // the archive holds the bundle folder itself: its name is dropped
};

// Removes the staging folder, then unpacks every entry in archive order: names that are not
// safe relative paths (checked again after the bundle's folder name is dropped) are skipped,
// folders are created, files written through no link and never past their declared size,
// then checked against it and their CRC-32. Permissions (bundle only) are masked to 0777.
// Links and other special entries are skipped. Then the staged program must be there as a
// regular file; it is made 0755 and the archive deleted.
//
// Fails with the text shown after "Update failed: ": "Can't open zip: {}", "Invalid zip: {}",
// "Zip entry error: {}", "Extract write error: {}" or "Extract copy error: {}". A failure
// leaves the archive and whatever was staged so far.
Status unpack_update(const UnpackJob& job);

}  // namespace quill
