// A parsed JSON text: its values, where they lie in the text, and parse_json.
#include "core/json_document.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "core/json_parser.h"

namespace quill {

namespace {

// f64 to f32 with the IEEE rounding, also beyond the f32 range (a plain cast there is undefined).
float f64_to_f32(double d) {
    constexpr double overflow = 0x1.ffffffp127;  // halfway between FLT_MAX and 2^128
    if (d >= overflow) return std::numeric_limits<float>::infinity();
    if (d <= -overflow) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// The brackets, commas and colons of a text, plus one. Counted in blocks of a fixed length,
// which compilers turn into vector code.
size_t token_bound(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    auto opens = [](unsigned char c) { return static_cast<uint32_t>((c == ',') | (c == ':') | (c == '[') | (c == '{')); };
    size_t bound = 1;
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        uint32_t block = 0;
        for (size_t j = 0; j < 64; ++j) block += opens(p[i + j]);
        bound += block;
    }
    for (; i < n; ++i) bound += opens(p[i]);
    return bound;
}

}  // namespace

JsonTextPosition json_text_position(std::string_view text, uint32_t offset) {
    const std::string_view read = text.substr(0, std::min<size_t>(offset, text.size()));
    uint32_t lines = 0;
    size_t line_start = 0;
    for (size_t at = read.find('\n'); at != std::string_view::npos; at = read.find('\n', at + 1)) {
        lines += 1;
        line_start = at + 1;
    }
    return {lines + 1, static_cast<uint32_t>(offset - line_start)};
}

std::string json_at_text(uint32_t line, uint32_t column) {
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

Result<JsonDocument> parse_json(std::string_view text, JsonParseOptions options) {
    if (text.size() > std::min(options.max_bytes, MAX_TEXT_BYTES)) {
        return Error{"JSON text too large (" + std::to_string(text.size()) + " bytes)"};
    }
    // Every value or key follows a bracket, a comma or a colon (or is the root): counting them
    // bounds the tokens, so the list is allocated once instead of regrown and copied.
    const size_t bound = token_bound(text);
    TextCursor cursor(text);
    JsonParseRun run;
    run.max_depth = options.max_depth;
    run.max_values = options.max_values;
    run.max_key_bytes = options.max_key_bytes;
    run.reserve = std::min({bound, options.max_values, size_t{1} << 24});
    run.text = text;
    return run_json_parser(cursor, run);
}

float JsonValue::number_as_f32() const {
    const JsonDocument::Token& t = doc_->token(index_);
    switch (t.kind) {
        case JsonKind::Int: return static_cast<float>(t.num.i);   // rounded directly, not through f64
        case JsonKind::UInt: return static_cast<float>(t.num.u);
        case JsonKind::Float: return f64_to_f32(t.num.d);
        default: return 0.0f;
    }
}

double JsonValue::number_as_f64() const {
    const JsonDocument::Token& t = doc_->token(index_);
    switch (t.kind) {
        case JsonKind::Int: return static_cast<double>(t.num.i);
        case JsonKind::UInt: return static_cast<double>(t.num.u);
        case JsonKind::Float: return t.num.d;
        default: return 0.0;
    }
}

std::optional<JsonValue> JsonValue::find(std::string_view key) const {
    std::optional<JsonValue> found;
    for (const JsonMember m : members()) {
        if (m.key != key) continue;
        if (found) return std::nullopt;
        found = m.value;
    }
    return found;
}

JsonTextPosition JsonDocument::position_of(uint32_t offset) const {
    if (source_ != nullptr) return source_->position(offset);
    // The last line that starts at or before the offset; line 1 when none is marked.
    const auto after = std::upper_bound(line_marks_.begin(), line_marks_.end(), offset,
                                        [](uint32_t o, const LineMark& m) { return o < m.start; });
    if (after == line_marks_.begin()) return {1, offset};
    const LineMark& m = *(after - 1);
    return {m.line, offset - m.start};
}
uint32_t JsonDocument::line_at(uint32_t index) const { return position_of(tokens_[index].offset).line; }
uint32_t JsonDocument::column_at(uint32_t index) const { return position_of(tokens_[index].offset).column; }

uint32_t JsonValue::line() const { return doc_->line_at(index_); }
uint32_t JsonValue::column() const { return doc_->column_at(index_); }

}  // namespace quill
