// QUIC variable-length integers and big-endian fields of the transport framing.
#include "transport/wire.h"

namespace quill {

// The top two bits of the first byte give the length, which leaves 6, 14, 30 or 62 value bits,
// hence these thresholds.
size_t varint_size(uint64_t v) {
    if (v < (uint64_t{1} << 6)) return 1;
    if (v < (uint64_t{1} << 14)) return 2;
    if (v < (uint64_t{1} << 30)) return 4;
    return 8;
}

void write_varint(std::vector<uint8_t>& out, uint64_t v) {
    const size_t n = varint_size(v);
    // Length prefixes 00, 01, 10 and 11 select 1, 2, 4 and 8 bytes.
    const uint8_t length_bits = n == 1 ? 0x00 : n == 2 ? 0x40 : n == 4 ? 0x80 : 0xc0;
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
        // Big-endian, with the prefix ORed into the masked first byte: 16384 takes 4 bytes 00 00
        // 40 00, and the first becomes 0x80, giving 80004000.
        if (i == 0) b = static_cast<uint8_t>((b & 0x3f) | length_bits);
        out.push_back(b);
    }
}

void write_u16_be(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

bool WireReader::u8(uint8_t& v) {
    if (remaining() < 1) return false;
    v = data_[pos_++];
    return true;
}

bool WireReader::u16_be(uint16_t& v) {
    if (remaining() < 2) return false;
    v = static_cast<uint16_t>(data_[pos_] << 8 | data_[pos_ + 1]);
    pos_ += 2;
    return true;
}

bool WireReader::varint(uint64_t& v) {
    if (remaining() < 1) return false;
    // Maps the prefix 0..3 to 1, 2, 4 or 8 bytes.
    const size_t n = size_t{1} << (data_[pos_] >> 6);
    if (remaining() < n) return false;
    uint64_t acc = data_[pos_] & 0x3f;
    for (size_t i = 1; i < n; ++i) acc = acc << 8 | data_[pos_ + i];
    pos_ += n;
    v = acc;
    return true;
}

bool WireReader::take(uint64_t n, std::span<const uint8_t>& out) {
    // Compares at 64 bits before narrowing, so a huge count cannot wrap to a small size_t.
    if (n > remaining()) return false;
    out = data_.subspan(pos_, static_cast<size_t>(n));
    pos_ += n;
    return true;
}

}  // namespace quill
