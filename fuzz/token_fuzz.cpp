// Feeds arbitrary text through the tolerant base64 decoder into the connect token reader, and
// arbitrary 2,048-byte blocks straight into the reader: any input gives a token or an error.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "transport/base64.h"
#include "transport/connect_token.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto decoded = quill::base64_decode(text);
    // Four characters give at most three bytes.
    if (decoded.size() > size / 4 * 3 + 2) __builtin_trap();
    const auto token = quill::read_connect_token(decoded);
    if (token.ok() && (token->servers.empty() || token->servers.size() > 32)) __builtin_trap();
    if (size >= quill::CONNECT_TOKEN_BYTES) {
        const auto raw = quill::read_connect_token(std::span<const uint8_t>(data, quill::CONNECT_TOKEN_BYTES));
        if (raw.ok() && raw->create_timestamp > raw->expire_timestamp) __builtin_trap();
    }
    return 0;
}
