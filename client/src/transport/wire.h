// QUIC variable-length integers and big-endian fields of the transport framing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quill {

// Largest value a QUIC varint holds (2^62 - 1).
inline constexpr uint64_t VARINT_MAX = (uint64_t{1} << 62) - 1;

// Bytes of the shortest form of `v`: 1 below 64, 2 below 16,384, 4 below 2^30, else 8.
size_t varint_size(uint64_t v);

// Appends the shortest form of `v`; `v` must be at most VARINT_MAX.
void write_varint(std::vector<uint8_t>& out, uint64_t v);
void write_u16_be(std::vector<uint8_t>& out, uint16_t v);

// Reads framing fields; every read checks the bytes left and fails without moving past the end.
class WireReader {
public:
    explicit WireReader(std::span<const uint8_t> data) : data_(data) {}
    size_t remaining() const { return data_.size() - pos_; }

    bool u8(uint8_t& v);
    bool u16_be(uint16_t& v);
    // Any of the four lengths is read, also a longer form than the value needs.
    bool varint(uint64_t& v);
    bool take(uint64_t n, std::span<const uint8_t>& out);  // a declared count comes whole

private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
};

}  // namespace quill
