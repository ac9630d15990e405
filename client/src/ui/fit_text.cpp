// Texts cut to the width of their box, measured with the font the window draws them in.
#include "ui/fit_text.h"

#include <algorithm>
#include <vector>

namespace quill {

std::string fit_text(TextCache& tc, std::string_view text, float size, float max_width) {
    if (measure_text(tc, text, size).width <= max_width) return std::string(text);
    const float dots = measure_text(tc, ELLIPSIS, size).width;
    // Byte offsets where each prefix of whole characters ends.
    std::vector<size_t> ends;
    for (size_t i = 1; i <= text.size(); ++i) {
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0u) != 0x80u) ends.push_back(i);
    }
    // Prefix widths grow with their length: the longest that fits is found by halving.
    size_t lo = 0;            // characters known to fit (0 always does: nothing is drawn)
    size_t hi = ends.size();  // characters known not to fit (the whole text)
    while (hi - lo > 1) {
        const size_t mid = lo + (hi - lo) / 2;
        if (measure_text(tc, text.substr(0, ends[mid - 1]), size).width + dots <= max_width) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    std::string out(text.substr(0, lo == 0 ? 0 : ends[lo - 1]));
    out += ELLIPSIS;
    return out;
}

std::string fit_text_before(TextCache& tc, std::string_view text, std::string_view tail, float size,
                            float max_width) {
    const float left = std::max(0.0f, max_width - measure_text(tc, tail, size).width);
    std::string out = fit_text(tc, text, size, left);
    out += tail;
    return out;
}

}  // namespace quill
