// A small MessagePack reader that keeps what a value's encoding was, not only its value.
//
// The spectator feed's rules depend on encoding facts a plain value reader throws away: whether
// an integer came in an unsigned or a signed encoding (int 8 holding 0 is not uint 8 holding 0),
// and whether text came as str or bin. The reader hands out one value head at a time; arrays and
// maps open a nesting level that the caller closes with leave() once it has read their contents.
// Every length is checked against the bytes left before anything is taken, and nothing here
// allocates except the fixed-size nesting stack of skip_value.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quill::msgpack {

enum class Kind : uint8_t {
    Nil,
    Bool,
    UInt,   // positive fixint, uint 8, 16, 32, 64
    Int,    // negative fixint, int 8, 16, 32, 64 (whatever the sign of the value)
    F32,
    F64,
    Str,
    Bin,
    Ext,
    Array,
    Map,
};

// One value's head. For Str, Bin and Ext the payload has been taken as well (`bytes`); for
// Array and Map `count` is the number of elements or entries that follow. Only the member that
// belongs to `kind` is set.
struct Head {
    Kind kind = Kind::Nil;
    bool boolean;
    uint64_t u;  // UInt
    int64_t i;   // Int
    float f32;
    double f64;
    uint32_t count;
    std::span<const uint8_t> bytes;

    std::string_view text() const { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }
};

// Arrays and maps that may be open at once, the value being read included.
inline constexpr uint32_t MAX_OPEN_CONTAINERS = 1023;

// Why the last read failed.
enum class Fault : uint8_t { None, EndOfInput, UnusedByte, TooDeep };
const char* fault_text(Fault f);

class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes, uint32_t max_open = MAX_OPEN_CONTAINERS)
        : data_(bytes.data()), size_(bytes.size()), max_open_(max_open) {}

    // Reads the next head. False at the end of input, on a length running past it, on the
    // unused byte 0xc1, or when an array or map would exceed the nesting limit.
    bool read(Head& h) {
        // The forms a frame is mostly made of, inline; everything else out of line.
        if (pos_ < size_) {
            const uint8_t b = data_[pos_];
            if (b <= 0x7f) {
                pos_ += 1;
                h.kind = Kind::UInt;
                h.u = b;
                return true;
            }
            if ((b & 0xe0) == 0xa0 && size_ - pos_ > (b & 0x1fu)) {
                h.kind = Kind::Str;
                h.bytes = {data_ + pos_ + 1, size_t{b & 0x1fu}};
                pos_ += 1 + (b & 0x1fu);
                return true;
            }
            if (b == 0xca && size_ - pos_ >= 5) {
                h.kind = Kind::F32;
                h.f32 = std::bit_cast<float>(load_be32(data_ + pos_ + 1));
                pos_ += 5;
                return true;
            }
            if ((b & 0xf0) == 0x90 && open_ < max_open_) {
                pos_ += 1;
                open_ += 1;
                h.kind = Kind::Array;
                h.count = b & 0x0fu;
                return true;
            }
        }
        return read_slow(h);
    }
    // Closes the innermost open array or map.
    void leave() { open_ -= 1; }
    // Reads one whole value of any kind, nested values included, under the same nesting limit.
    bool skip_value();

    Fault fault() const { return fault_; }
    size_t position() const { return pos_; }
    size_t remaining() const { return size_ - pos_; }
    uint32_t open_containers() const { return open_; }

private:
    static uint32_t load_be32(const uint8_t* p) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return std::endian::native == std::endian::little ? __builtin_bswap32(v) : v;
    }
    bool read_slow(Head& h);
    bool take(size_t n, std::span<const uint8_t>& out);
    template <typename T>
    bool big_endian(T& v);
    bool container(Head& h, Kind kind, uint64_t count);

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    uint32_t open_ = 0;
    uint32_t max_open_;
    Fault fault_ = Fault::None;
    std::vector<uint64_t> skip_stack_;  // values still to skip at each outer level
};

}  // namespace quill::msgpack
