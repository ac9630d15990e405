// A small MessagePack reader that keeps what a value's encoding was, not only its value.
#include "io/msgpack.h"

#include <bit>
#include <cstring>

namespace quill::msgpack {

// Returns string literals, so the text stays valid for the program's life. The return after the
// switch covers a value outside the enum.
const char* fault_text(Fault f) {
    switch (f) {
    case Fault::None: return "no fault";
    case Fault::EndOfInput: return "unexpected end of input";
    case Fault::UnusedByte: return "the unused byte 0xc1";
    case Fault::TooDeep: return "more than 1023 arrays and maps open at once";
    }
    return "no fault";
}

// n is compared with remaining() before pos_ moves, so pos_ + n cannot run past size_ or overflow.
// On failure, pos_ and out stay as they were and fault_ becomes EndOfInput.
bool Reader::take(size_t n, std::span<const uint8_t>& out) {
    if (n > remaining()) {
        fault_ = Fault::EndOfInput;
        return false;
    }
    out = {data_ + pos_, n};
    pos_ += n;
    return true;
}

// Reads sizeof(T) bytes at pos_ as a big-endian unsigned number. memcpy avoids an unaligned load,
// and little-endian hosts swap the bytes. For example, the bytes 01 02 read as uint16_t give
// 0x0102, which is 258.
template <typename T>
bool Reader::big_endian(T& v) {
    if (remaining() < sizeof(T)) {
        fault_ = Fault::EndOfInput;
        return false;
    }
    if constexpr (sizeof(T) == 1) {
        v = data_[pos_];
    } else {
        std::memcpy(&v, data_ + pos_, sizeof(T));
        if constexpr (std::endian::native == std::endian::little) {
            if constexpr (sizeof(T) == 2) v = __builtin_bswap16(v);
            else if constexpr (sizeof(T) == 4) v = __builtin_bswap32(v);
            else v = __builtin_bswap64(v);
        }
    }
    pos_ += sizeof(T);
    return true;
}

// The depth is checked before open_ grows, so on TooDeep the nesting count is unchanged. Every
// count passed here is at most 32 bits, so the narrowing to uint32_t keeps it whole.
bool Reader::container(Head& h, Kind kind, uint64_t count) {
    if (open_ >= max_open_) {
        fault_ = Fault::TooDeep;
        return false;
    }
    open_ += 1;
    h.kind = kind;
    h.count = static_cast<uint32_t>(count);
    return true;
}

// Handles every first byte, the inline forms of read included. read falls through to it when their
// length or depth check fails, and that form then reports the proper fault here.
bool Reader::read_slow(Head& h) {
    if (pos_ >= size_) {
        fault_ = Fault::EndOfInput;
        return false;
    }
    const uint8_t b = data_[pos_++];
    if (b <= 0x7f) {
        h.kind = Kind::UInt;
        h.u = b;
        return true;
    }
    if (b >= 0xe0) {
        h.kind = Kind::Int;
        // Negative fixint: the byte read as int8_t gives -32 to -1, so 0xe0 is -32 and 0xff is -1.
        h.i = static_cast<int8_t>(b);
        return true;
    }
    if (b >= 0xa0 && b <= 0xbf) {
        h.kind = Kind::Str;
        // fixstr's length is the low five bits, so 0xa3 takes the next 3 bytes.
        return take(b & 0x1f, h.bytes);
    }
    if (b >= 0x90 && b <= 0x9f) return container(h, Kind::Array, b & 0x0f);
    if (b >= 0x80 && b <= 0x8f) return container(h, Kind::Map, b & 0x0f);
    switch (b) {
    case 0xc0: h.kind = Kind::Nil; return true;
    case 0xc2: h.kind = Kind::Bool; h.boolean = false; return true;
    case 0xc3: h.kind = Kind::Bool; h.boolean = true; return true;
    case 0xcc: { uint8_t v; h.kind = Kind::UInt; if (!big_endian(v)) return false; h.u = v; return true; }
    case 0xcd: { uint16_t v; h.kind = Kind::UInt; if (!big_endian(v)) return false; h.u = v; return true; }
    case 0xce: { uint32_t v; h.kind = Kind::UInt; if (!big_endian(v)) return false; h.u = v; return true; }
    case 0xcf: { uint64_t v; h.kind = Kind::UInt; if (!big_endian(v)) return false; h.u = v; return true; }
    // The byte is read unsigned and then reinterpreted, so 0xff gives -1. Kind stays Int even when
    // the value is not negative.
    case 0xd0: { uint8_t v; h.kind = Kind::Int; if (!big_endian(v)) return false; h.i = static_cast<int8_t>(v); return true; }
    case 0xd1: { uint16_t v; h.kind = Kind::Int; if (!big_endian(v)) return false; h.i = static_cast<int16_t>(v); return true; }
    case 0xd2: { uint32_t v; h.kind = Kind::Int; if (!big_endian(v)) return false; h.i = static_cast<int32_t>(v); return true; }
    case 0xd3: { uint64_t v; h.kind = Kind::Int; if (!big_endian(v)) return false; h.i = static_cast<int64_t>(v); return true; }
    case 0xca: { uint32_t v; h.kind = Kind::F32; if (!big_endian(v)) return false; h.f32 = std::bit_cast<float>(v); return true; }
    case 0xcb: { uint64_t v; h.kind = Kind::F64; if (!big_endian(v)) return false; h.f64 = std::bit_cast<double>(v); return true; }
    // str 8 and bin 8 differ only in kind. The length byte comes first and then the payload; &&
    // stops at the first one that runs out.
    case 0xd9: case 0xc4: {
        uint8_t n;
        h.kind = b == 0xd9 ? Kind::Str : Kind::Bin;
        return big_endian(n) && take(n, h.bytes);
    }
    case 0xda: case 0xc5: {
        uint16_t n;
        h.kind = b == 0xda ? Kind::Str : Kind::Bin;
        return big_endian(n) && take(n, h.bytes);
    }
    case 0xdb: case 0xc6: {
        uint32_t n;
        h.kind = b == 0xdb ? Kind::Str : Kind::Bin;
        return big_endian(n) && take(n, h.bytes);
    }
    case 0xdc: { uint16_t n; return big_endian(n) && container(h, Kind::Array, n); }
    case 0xdd: { uint32_t n; return big_endian(n) && container(h, Kind::Array, n); }
    case 0xde: { uint16_t n; return big_endian(n) && container(h, Kind::Map, n); }
    case 0xdf: { uint32_t n; return big_endian(n) && container(h, Kind::Map, n); }
    // Extensions: the type byte is part of the payload here; nothing reads it.
    case 0xd4: h.kind = Kind::Ext; return take(2, h.bytes);
    case 0xd5: h.kind = Kind::Ext; return take(3, h.bytes);
    case 0xd6: h.kind = Kind::Ext; return take(5, h.bytes);
    case 0xd7: h.kind = Kind::Ext; return take(9, h.bytes);
    case 0xd8: h.kind = Kind::Ext; return take(17, h.bytes);
    // n counts only the data, so n + 1 takes the type byte too. The size_t keeps a uint32_t n of
    // 0xffffffff from wrapping to 0.
    case 0xc7: { uint8_t n; h.kind = Kind::Ext; return big_endian(n) && take(size_t{n} + 1, h.bytes); }
    case 0xc8: { uint16_t n; h.kind = Kind::Ext; return big_endian(n) && take(size_t{n} + 1, h.bytes); }
    case 0xc9: { uint32_t n; h.kind = Kind::Ext; return big_endian(n) && take(size_t{n} + 1, h.bytes); }
    default: fault_ = Fault::UnusedByte; return false;  // 0xc1: never used
    }
}

// Iterative, so a deeply nested value costs one counter per level and no stack frames. Every
// value read takes at least one byte, so a huge declared count ends at the end of input.
bool Reader::skip_value() {
    // On failure open_ goes back to base, dropping every level the skipped value opened without
    // calling leave for each one.
    const uint32_t base = open_;
    // pending is the number of values still to read at the current level; it starts at 1 for the
    // value being skipped.
    uint64_t pending = 1;
    skip_stack_.clear();
    while (true) {
        // A finished level resumes its outer level's pending count and closes itself with leave().
        // With the stack empty and nothing pending, the whole value has been read. For example, 92
        // 01 91 02, which is [1,[2]], pushes 0 twice, reads four heads, then pops and leaves
        // twice.
        while (pending == 0) {
            if (skip_stack_.empty()) return true;
            pending = skip_stack_.back();
            skip_stack_.pop_back();
            leave();
        }
        pending -= 1;
        Head h;
        if (!read(h)) {
            open_ = base;
            return false;
        }
        if (h.kind == Kind::Array || h.kind == Kind::Map) {
            skip_stack_.push_back(pending);
            // A map entry is a key and a value, so 0x82 gives 4 values to read. The uint64_t keeps
            // a count of 2^32-1 from overflowing when doubled.
            pending = h.kind == Kind::Array ? uint64_t{h.count} : uint64_t{h.count} * 2;
        }
    }
}

}  // namespace quill::msgpack
