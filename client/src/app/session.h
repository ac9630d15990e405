// What the main loop keeps for the whole run besides the screen: account and bankrolls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quill {

// The signed-in account's identity; the balance and the bearer token are kept beside it.
struct SignedInUser {
    std::string user_id;
    std::string display_name;
};

// Chips of each lobby seat carried from one local match to the next; absent until a
// lobby creates it.
struct SessionBankrolls {
    std::array<uint32_t, 8> chips{};
    std::size_t seat_count = 0;
};

}  // namespace quill
