// Little-endian byte reader and writer for the compact binary wire form.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

// Appends fixed-width little-endian values; the caller reserves the exact size first.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}
    void u8(uint8_t v) { out_.push_back(v); }
    void boolean(bool v) { out_.push_back(v ? 1 : 0); }
    void u16(uint16_t v) { put(v, 2); }
    void u32(uint32_t v) { put(v, 4); }
    void i32(int32_t v) { put(static_cast<uint32_t>(v), 4); }
    void u64(uint64_t v) { put(v, 8); }
    void f32(float v) { put(std::bit_cast<uint32_t>(v), 4); }
    void bytes(std::span<const uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
    void string(std::string_view s) {
        u64(s.size());
        out_.insert(out_.end(), s.begin(), s.end());
    }

private:
    void put(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    std::vector<uint8_t>& out_;
};

// Reads fixed-width little-endian values; every read checks the bytes left and
// reports failure instead of reading past the end.
class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}
    size_t remaining() const { return data_.size() - pos_; }
    size_t position() const { return pos_; }

    bool u8(uint8_t& v) { return get(v); }
    bool u16(uint16_t& v) { return get(v); }
    bool u32(uint32_t& v) { return get(v); }
    bool u64(uint64_t& v) { return get(v); }
    bool i32(int32_t& v) {
        uint32_t u = 0;
        if (!get(u)) return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool f32(float& v) {
        uint32_t u = 0;
        if (!get(u)) return false;
        v = std::bit_cast<float>(u);
        return true;
    }
    // Takes n raw bytes; fails without moving when fewer are left. A count a peer declared
    // comes whole, so no narrowing to size_t can make it small.
    bool take(uint64_t n, std::span<const uint8_t>& out) {
        if (n > remaining()) return false;
        out = data_.subspan(pos_, static_cast<size_t>(n));
        pos_ += n;
        return true;
    }

private:
    template <typename T>
    bool get(T& v) {
        if (remaining() < sizeof(T)) return false;
        uint64_t acc = 0;
        for (size_t i = 0; i < sizeof(T); ++i) acc |= static_cast<uint64_t>(data_[pos_ + i]) << (8 * i);
        pos_ += sizeof(T);
        v = static_cast<T>(acc);
        return true;
    }
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
};

// Strict UTF-8 check: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::span<const uint8_t> s);

// The same check of text held as chars.
inline bool is_valid_utf8(std::string_view s) {
    return is_valid_utf8(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

// The text with each byte that does not start a valid UTF-8 sequence as U+FFFD.
std::string utf8_lossy(std::string_view s);

// The text as it may appear on a terminal line, so outside text cannot pass for a line of the
// game's own: as utf8_lossy, and control characters (line breaks, escapes, C1 codes) as '?'.
std::string printable_text(std::string_view s);

}  // namespace quill
