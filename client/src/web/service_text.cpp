// Texts from services as the screens keep them: cut to a display length far above honest use.
#include "web/service_text.h"

#include <algorithm>

namespace quill {

std::string service_text(std::string_view text) {
    std::string out;
    out.reserve(std::min(text.size(), MAX_SERVICE_TEXT_CHARS * 4));
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b & 0xC0u) == 0x80u) {  // inside a character
            out += text[i];
            continue;
        }
        if (++chars > MAX_SERVICE_TEXT_CHARS) break;
        // A line break, a tab or another control character draws as nothing: the words on
        // either side of it stay apart.
        const bool c1 = b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (b < 0x20 || b == 0x7F || c1) {
            out += ' ';
            if (c1) ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

}  // namespace quill
