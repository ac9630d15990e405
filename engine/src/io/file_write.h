// Writing a whole file through a temporary one, so a reader never sees half of it and a failed
// write says why and leaves nothing behind.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quill {

// The temporary file write_file_whole writes `path` through: "PATH.tmp".
std::string temporary_path_of(const std::string& path);

// Writes `text` to temporary_path_of(path) (created or emptied), then renames it over `path`.
// Errors give the system's reason: "cannot write PATH.tmp: No space left on device", "cannot
// replace PATH: ...". When `cancel` turns true between pieces of `written_between_looks` bytes,
// the write ends with `cancelled`. The temporary file is removed on every failure.
Status write_file_whole(const std::string& path, std::string_view text, const std::atomic<bool>* cancel = nullptr,
                        const char* cancelled = "cancelled", size_t written_between_looks = size_t{4} << 20);

}  // namespace quill
