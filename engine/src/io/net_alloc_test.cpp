// Counts heap allocations: a client message is built with exactly one, and a hostile spectator
// frame never makes the decoder reserve more than its bytes could hold.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "io/msgpack_test_writer.h"
#include "io/net.h"
#include "io/spectator_frame.h"

namespace {
thread_local bool counting = false;
thread_local int allocations = 0;
thread_local std::size_t largest = 0;

void count(std::size_t n) {
    if (!counting) return;
    ++allocations;
    if (n > largest) largest = n;
}
}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUILL_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUILL_SANITIZER_ALLOCATOR 1
#endif
#endif

#if defined(QUILL_SANITIZER_ALLOCATOR)
// AddressSanitizer and ThreadSanitizer bring their own operator new and delete (ASan checks that
// they pair up); their allocator calls this hook for every allocation instead.
extern "C" void __sanitizer_malloc_hook(const volatile void*, std::size_t n) { count(n); }
#else
// GCC sees the replaced operator new inlined into std::allocator and takes the matching
// std::free for a mismatch; both sides here are malloc and free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
    count(n);
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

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

// Declared counts and lengths far beyond the message: the decoder sets aside no more elements
// than the bytes left could hold, a few times the message's size for the widest records.
TEST(DecodeSpectatorFrame, NeverReservesBeyondTheBytesLeft) {
    using msgpack_test::Writer;
    const auto frame_with_entities = [](auto entities) {
        Writer w;
        w.array(6).uint(7);
        entities(w);
        w.array(0).array(0).uint(99).uint(2);
        return w.bytes;
    };
    const std::vector<uint8_t> cases[] = {
        // A list of records given as 60,000 bytes: rejected at its first element.
        frame_with_entities([](Writer& w) { w.bin(std::string(60000, '\x01')); }),
        // 2^32 - 1 entities declared, 1,000 short ones present.
        frame_with_entities([](Writer& w) {
            w.array32(0xffffffffu);
            for (int i = 0; i < 1000; ++i) w.array(11);
        }),
        // 2^32 - 1 bankrolls declared, 20,000 bytes present.
        [] {
            Writer w;
            w.array(14).uint(7).array(0).array(0).array(0).uint(99).uint(2);
            w.array(0).array(0).array(0).array(0).uint(0).nil().array(0).array32(0xffffffffu);
            for (int i = 0; i < 20000; ++i) w.uint(1);
            return w.bytes;
        }(),
    };
    for (const std::vector<uint8_t>& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        largest = 0;
        counting = true;
        const bool rejected = std::holds_alternative<DecodeError>(decode_spectator_frame(bytes));
        counting = false;
        EXPECT_TRUE(rejected);
        EXPECT_LE(largest, 8 * bytes.size());
    }
}

}  // namespace
}  // namespace quill
