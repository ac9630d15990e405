// Texts from services as the screens keep them: cut to a display length far above honest use.
#include "web/service_text.h"

namespace quill {

std::string service_text(std::string_view text) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool starts_character = (static_cast<unsigned char>(text[i]) & 0xC0u) != 0x80u;
        if (starts_character && ++chars > MAX_SERVICE_TEXT_CHARS) return std::string(text.substr(0, i));
    }
    return std::string(text);
}

}  // namespace quill
