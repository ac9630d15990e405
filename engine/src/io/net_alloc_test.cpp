// Counts heap allocations: a client message is built with exactly one, and a hostile spectator
// frame never makes the decoder reserve more than its bytes could hold.
#include <gtest/gtest.h>

#include "core/heap_watch_test_fixture.h"
#include "io/msgpack_test_writer.h"
#include "io/net.h"
#include "io/spectator_frame.h"

namespace quill {
namespace {

TEST(ClientMessageEncoding, MakesExactlyOneAllocation) {
    const ClientMessage cases[] = {
        cmsg::Leave{}, cmsg::MoveUnits{{1, 2, 3, 4, 5}, 1.0f, 2.0f, true}, cmsg::MulliganReroll{{0, 1}},
    };
    for (const auto& msg : cases) {
        SCOPED_TRACE(msg.index());
        std::vector<uint8_t> bytes;
        const HeapFigures f = heap_figures_of([&] { bytes = encode_client_message(msg); });
        EXPECT_EQ(f.allocations, 1u);
        EXPECT_FALSE(bytes.empty());
    }
}

// A declared count far past the message reserves for no more elements than bytes are left, and
// for 1 MiB at most however many are: an element takes a byte or more on the wire, dozens in memory.
TEST(GameStateMessageDecoding, ReservesNoMoreThanTheBytesLeftAndAtMostOneMebibyte) {
    const auto entities_declared = [](size_t padding) {
        std::vector<uint8_t> b(8 + 1, 0);  // tick, delta
        b.insert(b.end(), 8, 0xff);        // 2^64 - 1 entities
        b.insert(b.end(), 4 + 1, 0);       // the first one's id and owner
        b.insert(b.end(), 4, 0xff);        // and a kind that does not exist: it ends there
        b.insert(b.end(), padding, 0);
        return b;
    };
    const struct { const char* name; size_t padding; size_t largest; } cases[] = {
        {"109 bytes left", 100, 109 * sizeof(EntityState)},
        {"2 MiB left", size_t{2} << 20, size_t{1} << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = entities_declared(c.padding);
        bool rejected = false;
        const HeapFigures f = heap_figures_of([&] { rejected = std::holds_alternative<DecodeError>(decode_game_state_message(bytes)); });
        EXPECT_TRUE(rejected);
        EXPECT_LE(f.largest, c.largest + 4096);  // what the allocator rounds up to, a page at most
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
        // 20,000 entities declared (within the frame's memory budget), 1,000 short ones present.
        frame_with_entities([](Writer& w) {
            w.array32(20000);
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
        bool rejected = false;
        const HeapFigures f = heap_figures_of([&] { rejected = std::holds_alternative<DecodeError>(decode_spectator_frame(bytes)); });
        EXPECT_TRUE(rejected);
        EXPECT_LE(f.largest, 8 * bytes.size());
    }
}

}  // namespace
}  // namespace quill
