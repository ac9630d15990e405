// Writing JSON: compact or pretty text, integers exact, floats in their shortest round-trip form.
#include "core/json_writer.h"

#include <charconv>
#include <cmath>
#include <string>

namespace quill {

// ---------------------------------------------------------------------------------------------
// Number texts

namespace {

// Lays out the shortest round-trip digits the way ryu's pretty printer does, so whole values
// keep a ".0" and only far-out magnitudes take an exponent.
template <typename F>
std::string format_shortest(F v, int max_kk, int min_kk) {
    // Without a precision argument, std::to_chars gives the shortest digits that read back as the
    // same value, as d.ddde±XX; the rest only rearranges them. For 830.5f the text is "8.305e+02".
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    std::string out;
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    // This check comes after the sign is moved to out, so -0.0 prints "-0.0".
    if (v == F(0)) return out + "0.0";
    const size_t e_pos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_pos)) {
        if (c != '.') digits += c;
    }
    int exp10 = 0;
    std::string_view exp_text = sci.substr(e_pos + 1);
    // std::from_chars rejects a leading '+', so it is dropped; a '-' stays and is parsed with the
    // exponent.
    if (exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp10);

    const int length = static_cast<int>(digits.size());
    const int kk = exp10 + 1;  // 10^(kk-1) <= |v| < 10^kk
    const int k = kk - length;
    // For a whole value that fits, write all the digits, then k zeros, then ".0": 2500.0f has
    // digits "25", kk 4 and k 2, giving "2500.0". 1e13f has kk 14 > 13 and takes the exponent
    // branch.
    if (k >= 0 && kk <= max_kk) {
        out += digits;
        out.append(static_cast<size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= max_kk) {
        out += digits.substr(0, static_cast<size_t>(kk));
        out += '.';
        out += digits.substr(static_cast<size_t>(kk));
    } else if (kk > min_kk && kk <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-kk), '0');
        out += digits;
    } else {
        out += digits[0];
        if (length > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(kk - 1);
    }
    return out;
}

}  // namespace

// f32 stays plain for kk from -5 through 13, and f64 for kk from -4 through 16.
std::string format_f32(float v) { return format_shortest(v, 13, -6); }
std::string format_f64(double v) { return format_shortest(v, 16, -5); }

// ---------------------------------------------------------------------------------------------
// Writer

void JsonWriter::newline_indent(size_t depth) {
    out_ += '\n';
    out_.append(depth * 2, ' ');
}

// Writes the separator before a value or key: nothing after a key or at top level. Otherwise it
// writes a comma unless the level is still empty, then in pretty mode a line break indented to the
// current depth.
void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (stack_.empty()) return;
    Level& level = stack_.back();
    if (!level.empty) out_ += ',';
    if (pretty_) newline_indent(stack_.size());
    level.empty = false;
}

void JsonWriter::open(char c, bool object) {
    before_value();
    out_ += c;
    stack_.push_back(Level{object, true});
}

void JsonWriter::close(char c) {
    // An empty container closes on the same line, so pretty output still gives "{}" and "[]".
    const bool empty = stack_.empty() || stack_.back().empty;
    // Popping before indenting puts the closing bracket at its opener's depth: an array whose
    // items sit at 4 spaces closes at 2.
    if (!stack_.empty()) stack_.pop_back();
    if (pretty_ && !empty) newline_indent(stack_.size());
    out_ += c;
}

void JsonWriter::begin_object() { open('{', true); }
void JsonWriter::end_object() { close('}'); }
void JsonWriter::begin_array() { open('[', false); }
void JsonWriter::end_array() { close(']'); }

// The separator goes before the key, and after_key_ then makes the next value skip it.
void JsonWriter::key(std::string_view name) {
    before_value();
    append_quoted(name);
    out_ += pretty_ ? ": " : ":";
    after_key_ = true;
}

void JsonWriter::write_null() {
    before_value();
    out_ += "null";
}

void JsonWriter::write_bool(bool v) {
    before_value();
    out_ += v ? "true" : "false";
}

void JsonWriter::write_u64(uint64_t v) {
    before_value();
    // 24 bytes hold the 20 digits of the largest u64 and the 20 characters of the smallest i64.
    char buf[24];
    out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void JsonWriter::write_i64(int64_t v) {
    before_value();
    char buf[24];
    out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void JsonWriter::write_f32(float v) {
    before_value();
    out_ += std::isfinite(v) ? format_f32(v) : "null";
}

void JsonWriter::write_f64(double v) {
    before_value();
    out_ += std::isfinite(v) ? format_f64(v) : "null";
}

void JsonWriter::write_string(std::string_view v) {
    before_value();
    append_quoted(v);
}

void JsonWriter::append_quoted(std::string_view v) {
    constexpr std::string_view HEX = "0123456789abcdef";
    std::string& o = out_;
    o += '"';
    for (char ch : v) {
        // Read as unsigned, bytes of 0x80 and above stay positive and so do not fall into the c <
        // 0x20 escape. UTF-8 sequences and DEL pass through unchanged.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': o += "\\\""; break;
            case '\\': o += "\\\\"; break;
            case '\b': o += "\\b"; break;
            case '\f': o += "\\f"; break;
            case '\n': o += "\\n"; break;
            case '\r': o += "\\r"; break;
            case '\t': o += "\\t"; break;
            default:
                if (c < 0x20) {
                    o += "\\u00";
                    o += HEX[c >> 4];
                    o += HEX[c & 0xf];
                } else {
                    o += ch;
                }
        }
    }
    o += '"';
}

void write_json(JsonWriter& w, bool v) { w.write_bool(v); }
// Unsigned types widen to u64 and signed ones to i64, so each value prints exactly.
void write_json(JsonWriter& w, uint8_t v) { w.write_u64(v); }
void write_json(JsonWriter& w, uint16_t v) { w.write_u64(v); }
void write_json(JsonWriter& w, uint32_t v) { w.write_u64(v); }
void write_json(JsonWriter& w, uint64_t v) { w.write_u64(v); }
void write_json(JsonWriter& w, int32_t v) { w.write_i64(v); }
void write_json(JsonWriter& w, int64_t v) { w.write_i64(v); }
void write_json(JsonWriter& w, float v) { w.write_f32(v); }
void write_json(JsonWriter& w, double v) { w.write_f64(v); }
void write_json(JsonWriter& w, std::string_view v) { w.write_string(v); }
void write_json(JsonWriter& w, const std::string& v) { w.write_string(v); }
void write_json(JsonWriter& w, const char* v) { w.write_string(v); }

}  // namespace quill
