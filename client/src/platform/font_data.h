// The built-in font's bytes (DejaVu Sans), linked into the binary at build time.
#pragma once

#include <cstdint>
#include <span>

namespace quill {

std::span<const uint8_t> builtin_font_data();

}  // namespace quill
