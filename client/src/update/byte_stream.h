// Pull and push ends of a byte pipeline: archive bytes in, unpacked bytes out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "core/result.h"

namespace quill {

// Fills up to buf.size() bytes and returns how many; 0 means the input has ended.
using ReadFn = std::function<Result<size_t>(std::span<uint8_t> buf)>;
// Takes the next bytes of output; an error stops the pipeline with that text.
using WriteFn = std::function<Status(std::span<const uint8_t> bytes)>;

// Reads exactly buf.size() bytes at a byte offset, or fails.
using ReadAtFn = std::function<Status(uint64_t offset, std::span<uint8_t> buf)>;

// The size of the pieces every stage reads and writes: bounded memory, few system calls.
inline constexpr size_t STREAM_PIECE = size_t{64} << 10;

}  // namespace quill
