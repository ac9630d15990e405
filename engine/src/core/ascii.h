// ASCII case folding for protocol words (URL schemes, host names), the same in every locale.
#pragma once

#include <string>
#include <string_view>

namespace quill {

// s with A-Z turned into a-z; every other byte as it was.
inline std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace quill
