// Texts from services as the screens keep them: cut to a display length far above honest use.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quill {

// Characters a text from a service keeps (a display name, a match's phase, an error message):
// a screen draws every character it is given, so a hostile answer of megabytes would cost
// every frame. Texts sent back to a service (ids, tokens, addresses) are never cut.
inline constexpr size_t MAX_SERVICE_TEXT_CHARS = 256;

// The first MAX_SERVICE_TEXT_CHARS characters of UTF-8 `text`, never cut inside a character,
// each control character (C0, DEL, C1: a line break, a tab) made a space.
std::string service_text(std::string_view text);

}  // namespace quill
