// Reading a whole file from outside with a size limit that holds before anything is read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/json.h"
#include "core/result.h"

namespace quill {

// The file's bytes. A regular file larger than max_bytes is refused by its size, before it is
// read; anything else (a pipe, a device such as /dev/zero) is read a piece at a time and refused
// once past max_bytes, holding max_bytes and one piece at most, so no input can grow memory
// without bound. Errors name
// the path: "PATH is larger than N MiB" (the same text for both checks), or the system's reason.
Result<std::string> read_file_at_most(const std::string& path, uint64_t max_bytes);

// A file the program reads by itself (settings, caches), where nobody hands it a pipe: opened
// without blocking, so a FIFO in its place never stalls us, and read only when it is a regular
// file of at most max_bytes. Anything else fails ("PATH is not a regular file", the size text
// above, or the system's reason) and the caller falls back as it would for a missing file.
Result<std::string> read_regular_file_at_most(const std::string& path, uint64_t max_bytes);

// The file's text for parse_json_stream, under the limit and with the errors of
// read_file_at_most. A regular file is read in pieces and never held whole (an error text's
// position is worked out by reading it again from the start); anything else is read whole first.
Result<std::unique_ptr<JsonTextSource>> open_json_text(const std::string& path, uint64_t max_bytes);

// "256 MiB", "1 KiB", "300 bytes": a limit as the error texts print it.
std::string byte_limit_text(uint64_t bytes);

}  // namespace quill
