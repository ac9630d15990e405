// The tolerant base64 decoder for connect tokens pasted by people and scripts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

// Never fails: trims Unicode white space at both ends, drops every '=', maps bytes outside the
// standard alphabet (also '-', '_' and bytes of multi-byte characters) to 0 and decodes groups of
// four; a last group of three gives two bytes, of two one byte, of one nothing.
std::vector<uint8_t> base64_decode(std::string_view text);

// Standard base64 with '=' padding (for tests and tools that mint tokens).
std::string base64_encode(const std::vector<uint8_t>& bytes);

}  // namespace quill
