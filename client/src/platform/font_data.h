// The built-in fonts' bytes (DejaVu Sans and DejaVu Sans Mono), linked into the binary at build time.
#pragma once

#include <cstdint>
#include <span>

namespace quill {

std::span<const uint8_t> builtin_font_data();
// Every glyph one advance wide: for text whose columns line up with runs of spaces.
std::span<const uint8_t> builtin_mono_font_data();

}  // namespace quill
