// Helpers shared by the transport's tests: hex bytes, SHA-256 and the worked connect token.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sodium.h>

#include "io/whole_file_test_support.h"

namespace quill::test {

// "4e45 5443" -> bytes; spaces are ignored.
inline std::vector<uint8_t> hex(std::string_view s) {
    std::vector<uint8_t> out;
    int hi = -1;
    for (const char c : s) {
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else continue;
        if (hi < 0) hi = v;
        else {
            out.push_back(static_cast<uint8_t>(hi << 4 | v));
            hi = -1;
        }
    }
    return out;
}

inline std::string to_hex(const uint8_t* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out.push_back(digits[p[i] >> 4]);
        out.push_back(digits[p[i] & 15]);
    }
    return out;
}

inline std::string sha256_hex(const std::vector<uint8_t>& bytes) {
    uint8_t digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bytes.data(), bytes.size());
    return to_hex(digest, sizeof digest);
}

// The token of the protocol description's worked example, as base64 text.
inline std::string worked_token_text() {
    return read_whole_file(std::string(QUILLROW_SOURCE_DIR) + "/client/src/transport/testdata/worked_token.b64");
}

// Keys of the worked example: client-to-server 20..3f, server-to-client 40..5f.
inline std::array<uint8_t, 32> key_from(uint8_t first) {
    std::array<uint8_t, 32> k{};
    for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>(first + i);
    return k;
}

inline constexpr uint64_t WORKED_PROTOCOL_ID = 0x1122334455667788ull;

}  // namespace quill::test
