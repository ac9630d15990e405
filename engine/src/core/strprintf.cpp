// printf-style formatting into a std::string of any length.
#include "core/strprintf.h"

#include <cstdarg>
#include <cstdio>

namespace quill {

std::string vstrprintf(const char* format, va_list args) {
    char buf[256];
    va_list again;
    va_copy(again, args);  // a va_list is read once: the second pass needs its own
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    if (n < 0 || static_cast<size_t>(n) < sizeof buf) {
        va_end(again);
        return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, again);
    va_end(again);
    big.resize(static_cast<size_t>(n));
    return big;
}

std::string strprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vstrprintf(format, args);
    va_end(args);
    return text;
}

}  // namespace quill
