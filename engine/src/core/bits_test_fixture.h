// A float's bits, for tests that compare floats exactly.
#pragma once

#include <bit>
#include <cstdint>

namespace quill::test {

inline uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

}  // namespace quill::test
