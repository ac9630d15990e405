// Whether a staged program is of a kind this system can start at all.
#include "update/program_format.h"

#include <array>

namespace quill {

bool runnable_here(std::string_view head) {
    if (head.starts_with("#!")) return true;
#if defined(__APPLE__)
    constexpr std::array<std::string_view, 6> MAGICS = {
        std::string_view("\xce\xfa\xed\xfe", 4), std::string_view("\xcf\xfa\xed\xfe", 4),  // Mach-O, little-endian
        std::string_view("\xfe\xed\xfa\xce", 4), std::string_view("\xfe\xed\xfa\xcf", 4),  // Mach-O, big-endian
        std::string_view("\xca\xfe\xba\xbe", 4), std::string_view("\xca\xfe\xba\xbf", 4),  // universal
    };
#else
    constexpr std::array<std::string_view, 1> MAGICS = {std::string_view("\x7f" "ELF", 4)};
#endif
    for (std::string_view magic : MAGICS) {
        if (head.starts_with(magic)) return true;
    }
    return false;
}

}  // namespace quill
