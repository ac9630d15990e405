/*
 * Checks the MessagePack Reader against byte streams built by the test Writer, which can force any
 * encoding. The tests cover the head each encoding yields (its Kind and value), the payload text
 * of str, bin and ext, container counts and the open-container tally, and the Fault reported on
 * truncated input and on byte 0xc1. They also cover skip_value, both under the nesting limit and
 * against a declared count far beyond the input. Each case reads with a fresh Reader, so no state
 * carries from one case to the next.
 */
#include "io/msgpack.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "io/msgpack_test_writer.h"

namespace quill::msgpack {
namespace {

using msgpack_test::Writer;

// Every encoding keeps its family: the reader must say which one the writer chose.
TEST(MsgpackReader, KeepsTheEncodingFamilyOfEveryHead) {
    // Only the field matching the kind is compared: u for UInt, i for Int, neither for Nil.
    struct Want {
        Kind kind;
        uint64_t u = 0;
        int64_t i = 0;
    };
    // The int 8 holding 0 and int 64 positive cases check that a signed encoding stays Int even
    // when its value would fit an unsigned one.
    const struct { const char* name; Writer w; Want want; } cases[] = {
        {"positive fixint", Writer().fixint(127), {Kind::UInt, 127}},
        {"uint 8", Writer().u8(0), {Kind::UInt, 0}},
        {"uint 16", Writer().u16(65535), {Kind::UInt, 65535}},
        {"uint 32", Writer().u32(0x89abcdefu), {Kind::UInt, 0x89abcdefu}},
        {"uint 64", Writer().u64(UINT64_MAX), {Kind::UInt, UINT64_MAX}},
        {"negative fixint", Writer().fixint(-32), {Kind::Int, 0, -32}},
        {"int 8 holding 0", Writer().i8(0), {Kind::Int, 0, 0}},
        {"int 8", Writer().i8(-128), {Kind::Int, 0, -128}},
        {"int 16", Writer().i16(-32768), {Kind::Int, 0, -32768}},
        {"int 32", Writer().i32(INT32_MIN), {Kind::Int, 0, INT32_MIN}},
        {"int 64", Writer().i64(INT64_MIN), {Kind::Int, 0, INT64_MIN}},
        {"int 64 positive", Writer().i64(INT64_MAX), {Kind::Int, 0, INT64_MAX}},
        {"nil", Writer().nil(), {Kind::Nil}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reader r(c.w.bytes);
        Head h;
        ASSERT_TRUE(r.read(h));
        EXPECT_EQ(h.kind, c.want.kind);
        if (h.kind == Kind::UInt) {
            EXPECT_EQ(h.u, c.want.u);
        }
        if (h.kind == Kind::Int) {
            EXPECT_EQ(h.i, c.want.i);
        }
        // Nothing left after one read means the head consumed its whole encoding, value bytes
        // included.
        EXPECT_EQ(r.remaining(), 0u);
    }
}

TEST(MsgpackReader, ReadsFloatsTextBinExtAndContainerCounts) {
    Writer w;
    w.boolean(true).f32(-1.5f).f64(0.1).str("hi").str8("a").str16("bc").str32("").bin(std::string("\x00\xff", 2));
    w.bin16("x").bin32("yz").fixext1(3, 9).ext8(-2, "abc").array16(2).array32(0).map16(1).map32(0);
    Reader r(w.bytes);
    Head h;
    ASSERT_TRUE(r.read(h));
    EXPECT_EQ(h.kind, Kind::Bool);
    EXPECT_TRUE(h.boolean);
    ASSERT_TRUE(r.read(h));
    EXPECT_EQ(h.kind, Kind::F32);
    EXPECT_EQ(h.f32, -1.5f);
    ASSERT_TRUE(r.read(h));
    EXPECT_EQ(h.kind, Kind::F64);
    // Compared as bits, so the test demands the exact double written, not merely an equal one.
    EXPECT_EQ(std::bit_cast<uint64_t>(h.f64), std::bit_cast<uint64_t>(0.1));
    // For ext, text() is expected to hold the type byte followed by the data: fixext1(3, 9) gives
    // \x03\x09, and ext8(-2, "abc") gives the type as byte 0xfe, then abc.
    const struct { Kind kind; std::string bytes; } payloads[] = {
        {Kind::Str, "hi"}, {Kind::Str, "a"}, {Kind::Str, "bc"}, {Kind::Str, ""}, {Kind::Bin, std::string("\x00\xff", 2)},
        {Kind::Bin, "x"}, {Kind::Bin, "yz"}, {Kind::Ext, "\x03\x09"}, {Kind::Ext, "\xfe" "abc"},
    };
    for (const auto& p : payloads) {
        SCOPED_TRACE(p.bytes);
        ASSERT_TRUE(r.read(h));
        EXPECT_EQ(h.kind, p.kind);
        EXPECT_EQ(std::string(h.text()), p.bytes);
    }
    const struct { Kind kind; uint32_t count; } containers[] = {
        {Kind::Array, 2}, {Kind::Array, 0}, {Kind::Map, 1}, {Kind::Map, 0},
    };
    for (const auto& c : containers) {
        ASSERT_TRUE(r.read(h));
        EXPECT_EQ(h.kind, c.kind);
        EXPECT_EQ(h.count, c.count);
    }
    // The four container heads were read but none of their elements, so all four count as open,
    // the empty ones included.
    EXPECT_EQ(r.open_containers(), 4u);
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(MsgpackReader, FailsOnTruncationAndTheUnusedByte) {
    // The bin 32 case declares 4294967295 payload bytes with only one present; the read must stop
    // with EndOfInput rather than trust the length.
    const struct { const char* name; std::vector<uint8_t> bytes; Fault want; } cases[] = {
        {"empty", {}, Fault::EndOfInput},
        {"uint 32 short", {0xce, 1, 2, 3}, Fault::EndOfInput},
        {"float 64 short", {0xcb, 0, 0}, Fault::EndOfInput},
        {"str 8 without length", {0xd9}, Fault::EndOfInput},
        {"fixstr longer than the rest", {0xa3, 'a', 'b'}, Fault::EndOfInput},
        {"bin 32 of 2^32 - 1", {0xc6, 0xff, 0xff, 0xff, 0xff, 0}, Fault::EndOfInput},
        {"ext 8 without its type", {0xc7, 0x00}, Fault::EndOfInput},
        {"map 32 header short", {0xdf, 0, 0}, Fault::EndOfInput},
        {"0xc1", {0xc1}, Fault::UnusedByte},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reader r(c.bytes);
        Head h;
        EXPECT_FALSE(r.read(h));
        EXPECT_EQ(r.fault(), c.want);
    }
}

TEST(MsgpackReader, SkipsWholeValuesUnderTheNestingLimit) {
    Writer w;
    // A map holding an array, inside which a map holds an empty array: four levels at the deepest
    // point.
    w.map(2).str("a").array(3).nil().map(1).uint(1).array(0).fixext1(1, 2).bin("zz").array(1).array(1).uint(4);
    w.uint(99);  // the value after the skipped one
    Reader r(w.bytes, 4);  // map > array > map > array
    // Skipping consumes the whole map and leaves no container open, so the next read lands on 99.
    ASSERT_TRUE(r.skip_value());
    EXPECT_EQ(r.open_containers(), 0u);
    Head h;
    ASSERT_TRUE(r.read(h));
    EXPECT_EQ(h.u, 99u);

    // Three levels fit under a limit of 3; a fourth does not, skipped or read.
    const auto nested = [](int depth) {
        Writer n;
        for (int i = 0; i < depth; ++i) n.array(1);
        n.nil();
        return n.bytes;
    };
    // nested(3) is three one-element arrays around nil: 91 91 91 c0.
    const std::vector<uint8_t> three = nested(3), four = nested(4);
    EXPECT_TRUE(Reader(three, 3).skip_value());
    Reader deep(four, 3);
    EXPECT_FALSE(deep.skip_value());
    EXPECT_EQ(deep.fault(), Fault::TooDeep);
    Reader inside(four, 3);
    ASSERT_TRUE(inside.read(h));  // one level open: three more would make four
    EXPECT_FALSE(inside.skip_value());
    EXPECT_EQ(inside.fault(), Fault::TooDeep);
}

TEST(MsgpackReader, SkipOfAHugeDeclaredCountEndsAtTheEndOfInput) {
    // 0xdd is the array 32 head; its count is 2^32 - 1, with only two one-byte items after it.
    const std::vector<uint8_t> bytes = {0xdd, 0xff, 0xff, 0xff, 0xff, 0x01, 0x02};
    Reader r(bytes);
    EXPECT_FALSE(r.skip_value()) << "a skip of 2^32 - 1 declared items past the end of input must fail there";
    EXPECT_EQ(r.fault(), Fault::EndOfInput);
    // The reader ends at the last byte, showing that the skip stopped at the end of input instead
    // of running on through the declared count.
    EXPECT_EQ(r.position(), bytes.size());
}

}  // namespace
}  // namespace quill::msgpack
