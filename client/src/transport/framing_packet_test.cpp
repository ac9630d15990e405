// The framing's packet layouts: worked examples and the packets that must not parse.
#include "transport/framing_packet.h"

#include <gtest/gtest.h>

#include "transport/transport_test_support.h"

namespace quill {
namespace {

TEST(FramePacket, AckOfThreeToFiveAndNineToTenIsWrittenAsTheExample) {
    // Sequences {3, 4, 5, 9, 10}: largest 10, first range length 1, one further range, gap 2, length 2.
    const std::vector<AckRange> ranges = {{3, 6}, {9, 11}};
    std::vector<uint8_t> out;
    EXPECT_EQ(write_ack_packet(out, 7, ranges, 1200), 2u);
    // Type 4, sequence 7, largest 10, first length 1, one further range, gap 2, length 2, each a
    // 1-byte varint.
    EXPECT_EQ(out, test::hex("04 07 0a 01 01 02 02"));
    FramePacket p;
    ASSERT_TRUE(read_frame_packet(out, p).ok());
    EXPECT_EQ(p.type, FramePacketType::Ack);
    EXPECT_EQ(p.sequence, 7u);
    // Reading returns the ranges newest first, the reverse of the stored order given to the
    // writer.
    EXPECT_EQ(p.ranges, (std::vector<AckRange>{{9, 11}, {3, 6}}));
}

TEST(FramePacket, AckKeepsTheNewestRangesWithin1200Bytes) {
    std::vector<AckRange> ranges;
    // Single-sequence ranges 100,000 apart: each further pair needs a 4-byte gap (99,999) and a
    // 1-byte length, so only about 237 pairs fit after the header.
    for (uint64_t i = 0; i < 500; ++i) ranges.push_back({i * 100000, i * 100000 + 1});
    std::vector<uint8_t> out;
    const size_t written = write_ack_packet(out, 1u << 20, ranges, 1200);
    EXPECT_LT(written, ranges.size());
    EXPECT_LE(out.size(), 1200u);
    FramePacket p;
    ASSERT_TRUE(read_frame_packet(out, p).ok());
    ASSERT_EQ(p.ranges.size(), written);
    // The newest stored range comes out first and the oldest one written comes out last.
    EXPECT_EQ(p.ranges.front(), ranges.back());
    EXPECT_EQ(p.ranges.back(), ranges[ranges.size() - written]);
}

TEST(FramePacket, SmallAndSlicePacketsRoundTrip) {
    const std::vector<uint8_t> a = {1, 2, 3}, b(300, 9);
    const std::vector<SmallMessageView> msgs = {{5, a}, {70, b}};
    std::vector<uint8_t> out;
    // A reliable packet with sequence 64 on channel 2; the second message's 300 bytes need a
    // 2-byte length varint.
    write_small_packet(out, true, 64, 2, msgs);
    // type, seq 64 (2 bytes), channel, count 2, id 5, len 3, bytes, id 70 (2 bytes), len 300 (2 bytes)...
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 13), test::hex("00 4040 02 0002 05 03 010203 4046"));
    FramePacket p;
    ASSERT_TRUE(read_frame_packet(out, p).ok());
    ASSERT_EQ(p.messages.size(), 2u);
    EXPECT_EQ(p.messages[1].id, 70u);
    EXPECT_EQ(p.messages[1].bytes.size(), 300u);

    out.clear();
    const std::vector<uint8_t> slice(1200, 7);
    // An unreliable slice with sequence 3 on channel 0, message 9, index 1 of 3, holding a full
    // 1,200-byte slice.
    write_slice_packet(out, false, 3, 0, {9, 1, 3, slice});
    // Type 3, sequence 3, channel 0, message 9, index 1, count 3, length 1,200 as the 2-byte
    // varint 44b0, then the first data byte.
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 9), test::hex("03 03 00 09 01 03 44b0 07"));
    ASSERT_TRUE(read_frame_packet(out, p).ok());
    EXPECT_EQ(p.slice.count, 3u);
    EXPECT_EQ(p.slice.bytes.size(), 1200u);
}

TEST(FramePacket, RefusesWhatDoesNotParse) {
    // The ack cases: largest 3 with first length 4, then a gap of 9 below start 9, then length 7
    // below end 6, then a further count of 65,535 with two bytes left.
    const struct { const char* name; const char* bytes; } cases[] = {
        {"empty", ""},
        {"type 5", "05 00"},
        {"type 255", "ff 00"},
        {"no sequence", "00"},
        {"small count beyond the bytes", "00 01 02 0005 00 00"},
        {"message longer than the packet", "01 01 00 0001 05 0102"},
        {"trailing byte", "01 01 00 0001 01 aa bb"},
        {"slice count 0", "02 01 02 00 00 00 01 aa"},
        {"slice count a million and one", "02 01 02 00 00 800f4241 01 aa"},
        {"slice index at the count", "02 01 02 00 03 03 01 aa"},
        {"empty slice", "03 01 00 00 00 02 00"},
        {"slice over 1,200 bytes", "03 01 00 00 00 02 44b1"},
        {"slice shorter than its length", "03 01 00 00 00 02 03 aabb"},
        {"ack first range below 0", "04 01 03 04 00"},
        {"ack gap below 0", "04 01 0a 01 01 09 00"},
        {"ack length below 0", "04 01 0a 01 01 02 07"},
        {"ack range count beyond the bytes", "04 01 0a 01 8000ffff 00 00"},
    };
    // One packet is reused for every case, relying on read_frame_packet clearing it before each
    // read.
    FramePacket p;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(read_frame_packet(test::hex(c.bytes), p).ok());
    }
    // The edges that do parse: a slice count of exactly a million, an ack reaching sequence 0.
    EXPECT_TRUE(read_frame_packet(test::hex("02 01 02 00 00 800f4240 01 aa"), p).ok());
    // Start 9, gap 2 gives end 6, and length 5 brings the start to exactly 0, which is still
    // allowed.
    EXPECT_TRUE(read_frame_packet(test::hex("04 01 0a 01 01 02 05"), p).ok());
    // ranges.back() is the oldest range read, the one reaching sequence 0.
    EXPECT_EQ(p.ranges.back(), (AckRange{0, 6}));
}

}  // namespace
}  // namespace quill
