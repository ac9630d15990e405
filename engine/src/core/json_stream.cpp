// Streaming a long JSON text: pieces in, long arrays handed over one element at a time.
#include "core/json_stream.h"

#include <algorithm>
#include <string>

#include "core/json_parser.h"

namespace quill {

Result<JsonDocument> parse_json_stream(JsonTextSource& source, JsonStreamHandler& handler, JsonStreamOptions options) {
    TextCursor cursor(&source);
    return run_json_parser(cursor, JsonParseRun{options.max_depth, &handler, options.max_values,
                                                std::min<size_t>(options.max_values, 4096), {}});
}

Result<std::string_view> JsonTextInMemory::next_piece() {
    if (given_) return std::string_view();
    given_ = true;
    return text_;
}

JsonTextPosition JsonTextInMemory::position(uint32_t offset) {
    const std::string_view read = text_.substr(0, std::min<size_t>(offset, text_.size()));
    uint32_t lines = 0;
    size_t line_start = 0;
    for (size_t at = read.find('\n'); at != std::string_view::npos; at = read.find('\n', at + 1)) {
        lines += 1;
        line_start = at + 1;
    }
    return {lines + 1, static_cast<uint32_t>(offset - line_start)};
}

}  // namespace quill
