// Counts heap allocations around one encode: a client message is built with exactly one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "io/net.h"

namespace {
thread_local bool counting = false;
thread_local int allocations = 0;
}  // namespace

void* operator new(std::size_t n) {
    if (counting) ++allocations;
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace quill {
namespace {

TEST(ClientMessageEncoding, MakesExactlyOneAllocation) {
    const ClientMessage cases[] = {
        cmsg::Leave{}, cmsg::MoveUnits{{1, 2, 3, 4, 5}, 1.0f, 2.0f, true}, cmsg::MulliganReroll{{0, 1}},
    };
    for (const auto& msg : cases) {
        SCOPED_TRACE(msg.index());
        allocations = 0;
        counting = true;
        const std::vector<uint8_t> bytes = encode_client_message(msg);
        counting = false;
        EXPECT_EQ(allocations, 1);
        EXPECT_FALSE(bytes.empty());
    }
}

}  // namespace
}  // namespace quill
