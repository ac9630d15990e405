#include "core/bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

namespace quill {
namespace {

// A length a peer declared is checked whole against the bytes left: one past them, one that a
// 32-bit size_t would narrow to 1, and the largest all fail without moving the reader.
TEST(ByteReader, TakeFailsWithoutMovingPastTheBytesLeft) {
    const std::vector<uint8_t> data = {1, 2, 3, 4};
    for (const uint64_t n : {uint64_t{5}, (uint64_t{1} << 32) + 1, UINT64_MAX}) {
        SCOPED_TRACE(n);
        ByteReader r(data);
        uint8_t first = 0;
        ASSERT_TRUE(r.u8(first));
        std::span<const uint8_t> out;
        EXPECT_FALSE(r.take(n, out)) << "took " << n << " bytes with 3 left: a length is checked against the bytes left";
        EXPECT_EQ(r.position(), 1u);
        EXPECT_TRUE(out.empty());
    }
    ByteReader r(data);
    std::span<const uint8_t> out;
    ASSERT_TRUE(r.take(4, out));
    EXPECT_EQ(out.data(), data.data());
    EXPECT_EQ(r.remaining(), 0u);
}

}  // namespace
}  // namespace quill
