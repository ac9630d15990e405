// Removing and flushing a whole folder tree, however deep, without following links.
//
// Both walk with an explicit stack and descriptors relative to the folder at hand: no path is
// ever longer than one name and no recursion grows with depth, so a 30,000-deep chain of
// folders is handled like a shallow one. Two descriptors are open at a time; the walk climbs
// back through "..", checking it lands on the folder it came from.
#pragma once

#include <filesystem>
#include <functional>

#include "core/result.h"

namespace quill {

// Flushes one open file or folder to the disk, returning 0, or -1 with errno set, as fsync
// does. The swap's flushes all go through one, so a test can see their order.
using FsyncFn = std::function<int(int fd)>;

// The real flush: fsync, or on macOS F_FULLFSYNC (its fsync stops at the drive's cache).
int flush_to_disk(int fd);

// Removes `path` with everything in it; a link is removed, never followed. A missing path is
// success. Fails with "{name}: {system error}" for the first entry that cannot be removed, or
// when a folder is moved away while it is being emptied.
Status remove_tree(const std::filesystem::path& path);

// Flushes every regular file and folder inside `root`, each folder after what it holds, then
// `root` itself. Links are not followed. A file system that cannot flush a kind of file
// (EINVAL, ENOTSUP) is not a failure; any other error is, with "{name}: {system error}".
Status flush_tree(const std::filesystem::path& root, const FsyncFn& sync);

// Flushes one folder's own entries (after a rename in it), as flush_tree does.
Status flush_folder(const std::filesystem::path& folder, const FsyncFn& sync);

}  // namespace quill
