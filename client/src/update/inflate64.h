// Our own inflater for raw Deflate and Deflate64 streams (zip methods 8 and 9).
//
// zlib has no Deflate64; the two formats differ only in the window (64 KiB), length code 285
// (3 + 16 extra bits instead of 258) and distance codes 30 and 31, so one decoder serves both.
#pragma once

#include <cstdint>

#include "core/result.h"
#include "update/byte_stream.h"

namespace quill {

enum class InflateMode : uint8_t { Deflate, Deflate64 };

// Decodes one raw stream (no zlib or gzip wrapper) read from `in` and writes its bytes to `out`
// in pieces, up to and including the final block. Bytes after the final block are not read
// on purpose but may have been pulled into the input buffer. Malformed or truncated data, and
// any error of `in` or `out`, fail with a text; the decoder holds about 320 KiB whatever the
// input says.
Status inflate_stream(InflateMode mode, const ReadFn& in, const WriteFn& out);

}  // namespace quill
