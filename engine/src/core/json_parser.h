// The parser behind parse_json and parse_json_stream, for them alone: reads one value and what
// follows it from a cursor into a document, streaming and dropping as a handler's roles say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/json_document.h"
#include "core/json_lexer.h"
#include "core/json_stream.h"
#include "core/result.h"

namespace quill {

struct JsonParseRun {
    uint32_t max_depth = 127;
    JsonStreamHandler* handler = nullptr;  // none: every value is kept
    size_t max_values = SIZE_MAX;          // held at once; one more is an error
    size_t reserve = 0;                    // tokens allocated up front
    size_t max_key_bytes = SIZE_MAX;       // longer keys keep only their first max_key_bytes + 1
    size_t max_string_bytes = SIZE_MAX;    // the same for string values
    std::string_view text;                 // a text in memory, read again to place an error
};

// The document, or why there is none.
Result<JsonDocument> run_json_parser(TextCursor& cursor, const JsonParseRun& run);

}  // namespace quill
