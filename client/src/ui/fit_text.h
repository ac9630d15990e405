// Texts cut to the width of their box, measured with the font the window draws them in.
#pragma once

#include <string>
#include <string_view>

#include "platform/text.h"

namespace quill {

inline constexpr std::string_view ELLIPSIS = "...";

// The text when it fits `max_width` at `size`; else its longest prefix of whole characters that
// fits together with "...", followed by "..." (just "..." when no prefix fits). Measures
// O(log n) prefixes, so an outsized text from a service costs little.
std::string fit_text(TextCache& tc, std::string_view text, float size, float max_width);

// `text` cut as fit_text does to what `tail` leaves of `max_width`, then `tail` whole: a
// service's reason gives way before the status or countdown said after it.
std::string fit_text_before(TextCache& tc, std::string_view text, std::string_view tail, float size,
                            float max_width);

}  // namespace quill
