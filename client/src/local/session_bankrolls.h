// The local lobby seats' chips, which the main loop keeps from one local match to the next.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quill {

// Chips of each lobby seat carried from one local match to the next; absent until a
// lobby creates it.
struct SessionBankrolls {
    std::array<uint32_t, 8> chips{};
    std::size_t seat_count = 0;
};

}  // namespace quill
