// Streaming a long JSON text: pieces in, long arrays handed over one element at a time.
#include "core/json_stream.h"

#include <algorithm>
#include <string>

#include "core/json_parser.h"

namespace quill {

Result<JsonDocument> parse_json_stream(JsonTextSource& source, JsonStreamHandler& handler, JsonStreamOptions options) {
    TextCursor cursor(&source);
    JsonParseRun run;
    run.max_depth = options.max_depth;
    run.handler = &handler;
    run.max_values = options.max_values;
    run.reserve = std::min<size_t>(options.max_values, 4096);
    run.max_key_bytes = options.max_key_bytes;
    run.max_string_bytes = options.max_string_bytes;
    return run_json_parser(cursor, run);
}

Result<std::string_view> JsonTextInMemory::next_piece() {
    if (given_) return std::string_view();
    given_ = true;
    return text_;
}

JsonTextPosition JsonTextInMemory::position(uint32_t offset) { return json_text_position(text_, offset); }

}  // namespace quill
