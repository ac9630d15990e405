// Unpacking a downloaded update archive into its staging folder.
#pragma once

#include <cstdint>
#include <filesystem>

#include "core/result.h"
#include "update/zip_archive.h"

namespace quill {

// Bounds on what an archive may make us write: its declared sizes must fit both, and it may
// create no more files and folders (those its deeper names imply included) than it may hold
// entries.
inline constexpr uint64_t MAX_UNPACKED_BYTES = uint64_t{4} << 30;
inline constexpr uint64_t MIN_FREE_AFTER_UNPACK = uint64_t{64} << 20;
inline constexpr uint64_t MAX_UNPACKED_ITEMS = MAX_ZIP_ENTRIES;

// What unpacking an archive would create in staging, counted before anything is written.
// Entries that would be skipped (unsafe names, links) count for nothing.
struct UnpackTotals {
    uint64_t files = 0;
    uint64_t folders = 0;     // distinct: named by a folder entry or implied by a deeper name
    uint64_t bytes = 0;       // the files' declared sizes
    uint64_t disk_bytes = 0;  // each file in whole blocks (one at least), one block per folder
};

// The totals for `dir` on a file system of `block_bytes` blocks. Fails with "Invalid zip: the
// update unpacks to more than 4096 MiB" or "... more than 100000 files and folders".
Result<UnpackTotals> unpack_totals(const ZipDirectory& dir, bool bundle, uint64_t block_bytes);

struct UnpackJob {
    std::filesystem::path archive;
    std::filesystem::path staging;
    bool bundle = false;  // the archive holds the bundle folder itself: its name is dropped
};

// Removes the staging folder (whatever its depth), checks the totals against the limits and
// the free space where it goes, then unpacks every entry in archive order: names that are not
// safe relative paths (checked again after the bundle's folder name is dropped) are skipped,
// folders are created, files written through no link and never past their declared size,
// then checked against it and their CRC-32. Permissions (bundle only) are masked to 0777.
// Links and other special entries are skipped. Then the staged program must be there as a
// regular file that this system could start (`runnable_here`); it is made 0755 and the archive
// deleted.
//
// Fails with the text shown after "Update failed: ": "Can't open zip: {}", "Invalid zip: {}",
// "Zip entry error: {}", "Extract write error: {}" or "Extract copy error: {}"; a staging
// folder that cannot be removed fails ("Extract write error: can't clear {}: {}") rather than
// have its leftovers join the update. A failure leaves the archive and whatever was staged so
// far.
Status unpack_update(const UnpackJob& job);

}  // namespace quill
