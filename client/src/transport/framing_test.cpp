// The framing's channels: packing, slicing, budget, resends, ordered release and the failure table.
#include "transport/framing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "core/stuck_test_fixture.h"
#include "transport/transport_test_support.h"
#include "transport/wire.h"

namespace quill {
namespace {

using Bytes = std::vector<uint8_t>;

// Runs one send pass at `now` and copies each packet's bytes out of the local batch, so the result
// stays valid after `b` goes out of scope.
std::vector<Bytes> pass(Framing& f, double now) {
    PacketBatch b;
    f.build_send_pass(now, b);
    std::vector<Bytes> out;
    for (size_t i = 0; i < b.size(); ++i) out.emplace_back(b.packet(i).begin(), b.packet(i).end());
    return out;
}

// Removes packets whose first byte is the Ack type, because a pass can carry acks beside data and
// the tests count only data packets. Each packet is assumed to have at least one byte.
std::vector<Bytes> without_acks(std::vector<Bytes> packets) {
    std::erase_if(packets, [](const Bytes& p) { return p[0] == static_cast<uint8_t>(FramePacketType::Ack); });
    return packets;
}

// Gives a fixed byte pattern where byte i is seed + 31 * i, wrapped to 8 bits (seed 1 gives 1, 32,
// 63, 94, ...). Different seeds keep equal-length messages apart when results are compared.
Bytes message(size_t n, uint8_t seed) {
    Bytes m(n);
    for (size_t i = 0; i < n; ++i) m[i] = static_cast<uint8_t>(seed + i * 31);
    return m;
}

// Builds one raw slice packet by hand with an n-byte body, so receive-side tests can feed
// process_packet slices the sender would never make.
Bytes slice_packet(bool reliable, uint64_t seq, uint8_t channel, uint64_t id, uint64_t index, uint64_t count, size_t n) {
    Bytes out;
    const Bytes body = message(n, 1);
    write_slice_packet(out, reliable, seq, channel, {id, index, count, body});
    return out;
}

// The views point into `msgs`, which stays alive until write_small_packet has copied them into
// `out`. An empty list gives a reliable packet that carries only its sequence number.
Bytes small_reliable(uint64_t seq, uint8_t channel, std::vector<std::pair<uint64_t, Bytes>> msgs) {
    std::vector<SmallMessageView> views;
    for (const auto& [id, b] : msgs) views.push_back({id, b});
    Bytes out;
    write_small_packet(out, true, seq, channel, views);
    return out;
}

// Collects every message the channel has released, in release order, stopping when receive_message
// returns nothing.
std::vector<Bytes> drain(Framing& f, uint8_t channel) {
    std::vector<Bytes> out;
    while (auto m = f.receive_message(channel)) out.push_back(std::move(*m));
    return out;
}

// Checks the slicing threshold: 1,200 bytes still travel as one small message, while 1,201 bytes
// become a two-slice set.
TEST(Framing, A1200ByteMessageGoesWholeAnd1201BytesAsTwoSlices) {
    Framing f(match_channels());
    ASSERT_TRUE(f.send_message(1, message(1200, 1)));
    auto packets = without_acks(pass(f, 0.0));
    ASSERT_EQ(packets.size(), 1u);
    FramePacket p;
    ASSERT_TRUE(read_frame_packet(packets[0], p).ok());
    EXPECT_EQ(p.type, FramePacketType::SmallReliable);  // a lone message is taken although 1,203 > 1,200
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_EQ(p.messages[0].bytes.size(), 1200u);

    ASSERT_TRUE(f.send_message(1, message(1201, 2)));
    packets = without_acks(pass(f, 0.0));
    ASSERT_EQ(packets.size(), 2u);
    std::vector<size_t> sizes;
    for (const Bytes& b : packets) {
        ASSERT_TRUE(read_frame_packet(b, p).ok());
        EXPECT_EQ(p.type, FramePacketType::ReliableSlice);
        EXPECT_EQ(p.slice.count, 2u);
        sizes.push_back(p.slice.bytes.size());
    }
    // Slices follow in index order: a full 1,200-byte slice, then the 1-byte remainder.
    EXPECT_EQ(sizes, (std::vector<size_t>{1200, 1}));
}

TEST(Framing, PacksSmallMessagesUpTo1200BytesOfContent) {
    Framing f(match_channels());
    // 100-byte messages: content 1 (id) + 1... ids grow past 63, so sizes vary: count what fits.
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(f.send_message(1, message(100, static_cast<uint8_t>(i))));
    // 30 messages of about 100 bytes total about 3,000 bytes, far below the per-pass budget, so
    // one pass sends them all.
    const auto packets = without_acks(pass(f, 0.0));
    size_t messages = 0;
    uint64_t expected_seq = 0;
    for (const Bytes& b : packets) {
        FramePacket p;
        ASSERT_TRUE(read_frame_packet(b, p).ok());
        // Data packets carry consecutive sequence numbers starting from 0, with no gaps between
        // the packed packets.
        EXPECT_EQ(p.sequence, expected_seq++);
        size_t content = 0;
        // Uses the framing's own per-message cost for that id and size, so the 1,200-byte bound is
        // checked the way the packer counts it.
        for (const auto& m : p.messages) content += small_message_content(true, m.id, m.bytes.size());
        EXPECT_LE(content, PACKET_CONTENT_BYTES);
        messages += p.messages.size();
    }
    EXPECT_EQ(messages, 30u);
    EXPECT_EQ(packets.size(), 3u);  // 11 x 102 + 11 x 102 + 8 x 102 or so: never 2, never 30
}

TEST(Framing, APassSpendsAtMost60000BytesAndTheRestFollows) {
    Framing f(match_channels());
    // 100,000 bytes make 84 slices: 83 full ones of 1,200 and a last one of 400. Only the first 50
    // fit one pass's budget.
    ASSERT_TRUE(f.send_message(1, message(100000, 3)));
    size_t first = 0;
    for (const Bytes& b : without_acks(pass(f, 0.0))) {
        FramePacket p;
        ASSERT_TRUE(read_frame_packet(b, p).ok());
        first += p.slice.bytes.size();
    }
    EXPECT_EQ(first, 60000u);  // 50 slices of 1,200
    // A later pass gets a fresh budget: the remaining 34 slices are 33 x 1,200 + 400 = 40,000
    // bytes.
    EXPECT_EQ(without_acks(pass(f, 0.01)).size(), 34u);  // the remaining 40,000 bytes
}

TEST(Framing, ResendsOnTheTransportClockUntilAcknowledged) {
    Framing client(match_channels());
    Framing server(match_channels());
    ASSERT_TRUE(client.send_message(1, message(10, 4)));
    // The server never sees this first packet, which stands for a lost datagram.
    ASSERT_EQ(without_acks(pass(client, 0.0)).size(), 1u);
    // At 0.099 s the resend interval has not yet passed, so nothing is resent.
    EXPECT_EQ(without_acks(pass(client, 0.099)).size(), 0u);
    // At exactly 0.1 s the message is resent, so the interval is reached with equality, not only
    // past it.
    const auto resent = without_acks(pass(client, 0.100));
    ASSERT_EQ(resent.size(), 1u);
    // The server acknowledges the resend; nothing goes out again.
    ASSERT_TRUE(server.process_packet(resent[0], 0.1).ok());
    // The server's pass is not filtered: its ack packet is what clears the client's held message.
    for (const Bytes& b : pass(server, 0.1)) ASSERT_TRUE(client.process_packet(b, 0.11).ok());
    EXPECT_EQ(client.held_send_bytes(1), 0u);
    // Long after the ack, no further resend appears: the acknowledged message is no longer held.
    EXPECT_EQ(without_acks(pass(client, 5.0)).size(), 0u);
    // Only the resent copy reached the server, and it is delivered exactly once.
    ASSERT_EQ(drain(server, 1).size(), 1u);
}

TEST(Framing, ASlicedMessageIsDeliveredWhenEverySliceIsAcknowledged) {
    Framing client(match_channels());
    Framing server(match_channels());
    ASSERT_TRUE(client.send_message(1, message(3000, 5)));
    auto packets = without_acks(pass(client, 0.0));
    // 3,000 bytes make slices of 1,200, 1,200 and 600.
    ASSERT_EQ(packets.size(), 3u);
    // Slice 1 is lost: only 0 and 2 are acknowledged.
    ASSERT_TRUE(server.process_packet(packets[0], 0.0).ok());
    ASSERT_TRUE(server.process_packet(packets[2], 0.0).ok());
    for (const Bytes& b : pass(server, 0.0)) ASSERT_TRUE(client.process_packet(b, 0.0).ok());
    // Held bytes count the whole message until every slice is acknowledged; two acknowledged
    // slices of three free nothing.
    EXPECT_EQ(client.held_send_bytes(1), 3000u);
    packets = without_acks(pass(client, 0.1));
    ASSERT_EQ(packets.size(), 1u);  // only the lost slice
    ASSERT_TRUE(server.process_packet(packets[0], 0.1).ok());
    for (const Bytes& b : pass(server, 0.1)) ASSERT_TRUE(client.process_packet(b, 0.1).ok());
    EXPECT_EQ(client.held_send_bytes(1), 0u);
    const auto got = drain(server, 1);
    ASSERT_EQ(got.size(), 1u);
    // The reassembled bytes match the original, so slice order and content survive the resend.
    EXPECT_EQ(got[0], message(3000, 5));
}

TEST(Framing, ReleasesReliableMessagesOnceAndInOrder) {
    Framing f(match_channels());
    const Bytes a = message(5, 1), b = message(6, 2), c = message(7, 3);
    // Ids 2 and 1 arrive before id 0. Reliable release waits for the next id in order, so nothing
    // comes out yet.
    ASSERT_TRUE(f.process_packet(small_reliable(0, 2, {{2, c}, {1, b}}), 0).ok());
    EXPECT_TRUE(drain(f, 2).empty());  // 0 is missing
    ASSERT_TRUE(f.process_packet(small_reliable(1, 2, {{1, b}, {0, a}}), 0).ok());  // 1 again: held already
    ASSERT_TRUE(f.process_packet(small_reliable(2, 2, {{0, a}, {2, c}}), 0).ok());  // both delivered already
    // Release follows message id, not arrival order, and each id appears once despite the repeated
    // copies.
    EXPECT_EQ(drain(f, 2), (std::vector<Bytes>{a, b, c}));
    // Slices of a delivered id are dropped too.
    ASSERT_TRUE(f.process_packet(slice_packet(true, 3, 2, 1, 0, 2, 1200), 0).ok());
    ASSERT_TRUE(f.process_packet(slice_packet(true, 4, 2, 1, 1, 2, 10), 0).ok());
    EXPECT_TRUE(drain(f, 2).empty());
    // Zero held bytes show that slices of an already delivered id are not buffered at all.
    EXPECT_EQ(f.held_receive_bytes(2), 0u);
}

TEST(Framing, AckPacketsNameEveryReceivedSequence) {
    Framing f(match_channels());
    // The packets carry no messages; they only give the receiver sequence numbers 3-5 and 9-10 to
    // acknowledge.
    for (uint64_t s : {3, 4, 5, 9, 10}) ASSERT_TRUE(f.process_packet(small_reliable(s, 2, {}), 0).ok());
    const auto packets = pass(f, 0.0);
    ASSERT_EQ(packets.size(), 1u);
    // The only packet of the pass is the ack, compared byte for byte against a fixed encoding.
    EXPECT_EQ(packets[0], test::hex("04 00 0a 01 01 02 02"));
}

TEST(Framing, FailureTable) {
    // Byte limits: 438 x 1,200 = 525,600 is past 512 KiB (524,288), while 436 x 1,200 = 523,200 is
    // within it. The size is judged from the declared count on the first slice, before the rest
    // arrive.
    const struct { const char* name; std::vector<Bytes> packets; bool ends; } cases[] = {
        {"type 5", {test::hex("05 00")}, true},
        {"truncated", {test::hex("00 01 02 00")}, true},
        {"unknown channel", {small_reliable(0, 7, {{0, message(3, 0)}})}, true},
        {"reliable packet on the unreliable channel", {small_reliable(0, 0, {{0, message(3, 0)}})}, true},
        {"short middle slice", {slice_packet(true, 0, 2, 0, 0, 3, 1199)}, true},
        {"slice count differs from its set", {slice_packet(true, 0, 2, 0, 0, 3, 1200), slice_packet(true, 1, 2, 0, 1, 4, 1200)}, true},
        {"reliable slice count of a million", {slice_packet(true, 0, 2, 0, 0, 1000000, 1200)}, true},
        {"unreliable slice count of a million: dropped", {slice_packet(false, 0, 0, 0, 0, 1000000, 1200)}, false},
        {"reliable receive over 512 KiB", {slice_packet(true, 0, 2, 0, 0, 438, 1200)}, true},
        {"reliable receive just within 512 KiB", {slice_packet(true, 0, 2, 0, 0, 436, 1200)}, false},
        {"an empty message is fine", {small_reliable(0, 2, {{0, {}}})}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Framing f(match_channels());
        bool failed = false;
        // The short-circuit stops processing at the first failed packet; later packets of a case
        // are never handed to an ended framing.
        for (const Bytes& b : c.packets) failed = failed || !f.process_packet(b, 0.0).ok();
        EXPECT_EQ(failed, c.ends);
        EXPECT_EQ(f.ended(), c.ends);
        if (c.ends) {
            EXPECT_FALSE(f.error().empty());
            // An ended framing sends nothing, not even acks, even at a later time.
            EXPECT_TRUE(pass(f, 1.0).empty());  // nothing is sent once ended
        }
    }
}

TEST(Framing, SendLimits) {
    Framing f(match_channels());
    // Unreliable: a message past the limit is dropped, the connection lives.
    ASSERT_TRUE(f.send_message(0, message(5 * 1024 * 1024, 1)));
    EXPECT_FALSE(f.send_message(0, message(1, 1)));
    EXPECT_FALSE(f.ended());
    // Reliable: past the limit the connection ends.
    ASSERT_TRUE(f.send_message(1, message(1024 * 1024 - 1, 1)));
    EXPECT_TRUE(f.send_message(1, message(1, 1)));
    EXPECT_FALSE(f.send_message(1, message(1, 1)));
    EXPECT_TRUE(f.ended());
    // Channel 7 is not among the match channels, so the send is refused.
    EXPECT_FALSE(f.send_message(7, message(1, 1)));
}

TEST(Framing, UnreliableSlicesArriveWholeOrNotAtAll) {
    Framing client(match_channels());
    Framing server(match_channels());
    const Bytes big = message(5000, 9);
    ASSERT_TRUE(server.send_message(0, big));
    ASSERT_TRUE(server.send_message(0, big));
    auto packets = without_acks(pass(server, 0.0));
    // Each 5,000-byte copy makes 5 slices (4 x 1,200 + 200), so the two copies make 10 packets.
    ASSERT_EQ(packets.size(), 10u);
    // The second copy loses a slice: after a second it is forgotten, and a late slice of it is dropped.
    for (size_t i = 0; i < packets.size(); ++i) {
        // Packets 5-9 belong to the second copy; dropping packet 7 leaves that set incomplete.
        if (i == 7) continue;
        ASSERT_TRUE(client.process_packet(packets[i], 0.0).ok());
    }
    EXPECT_EQ(drain(client, 0), std::vector<Bytes>{big});
    // Passing the maximum age makes update discard the incomplete unreliable set.
    client.update(UNRELIABLE_SLICE_SET_MAX_AGE_S + 0.01);
    EXPECT_EQ(client.held_receive_bytes(0), 0u);
    // The late slice does not start a new partial set. Its set is dropped, so nothing is released
    // or held.
    ASSERT_TRUE(client.process_packet(packets[7], 1.5).ok());
    EXPECT_TRUE(drain(client, 0).empty());
    EXPECT_EQ(client.held_receive_bytes(0), 0u);
    // Unreliable messages are never resent.
    EXPECT_TRUE(without_acks(pass(server, 10.0)).empty());
}

TEST(Framing, AHugeAckRangeCostsOnlyTheRecordsItCovers) {
    // On a thread of its own: a walk of the range's width would never end, and the test says so.
    struct Run {
        Framing f{match_channels()};
        std::atomic<bool> done{false};
        bool ok = false;
    };
    // Shared ownership keeps the framing alive inside the detached thread even if the test gives
    // up and returns first.
    const auto run = std::make_shared<Run>();
    ASSERT_TRUE(run->f.send_message(1, message(10, 1)));
    (void)pass(run->f, 0.0);
    Bytes ack;
    // One range covering every possible sequence number; only one record was ever sent.
    const std::vector<AckRange> ranges = {{0, VARINT_MAX}};
    write_ack_packet(ack, 0, ranges, 1200);
    std::thread([run, ack] {
        run->ok = run->f.process_packet(ack, 0.0).ok();
        run->done.store(true, std::memory_order_release);
    }).detach();
    // Waits up to STUCK_AFTER for the ack to be processed.
    if (!test::poll_until([&] { return run->done.load(std::memory_order_acquire); })) {
        FAIL() << "an ack of sequence numbers 0 to 2^62 still taken after " << test::STUCK_AFTER.count()
               << " s: an ack range costs only the records it covers";
    }
    ASSERT_TRUE(run->ok);
    EXPECT_EQ(run->f.held_send_bytes(1), 0u);
    // The record of the one sent packet is removed by the ack that covers it.
    EXPECT_EQ(run->f.sent_record_count(), 0u);
}

// A peer that never acknowledges leaves at most 65,536 sent-packet records; the messages whose
// records went are acknowledged through their resends.
TEST(Framing, SentRecordsStopAtTheirBoundAndResendsCoverTheRest) {
    Framing f(match_channels());
    constexpr size_t MESSAGES = 70000;
    for (size_t i = 0; i < MESSAGES; ++i) ASSERT_TRUE(f.send_message(1, message(1, 1)));
    (void)pass(f, 0.0);  // 60,000 one-byte messages fill the pass
    (void)pass(f, 0.0);  // the other 10,000
    // 70,000 packets were sent, but only 65,536 records are kept. The oldest 4,464 records are
    // gone.
    EXPECT_EQ(f.sent_record_count(), 65536u);

    Bytes ack;
    const std::vector<AckRange> everything = {{0, VARINT_MAX}};
    write_ack_packet(ack, 0, everything, 1200);
    ASSERT_TRUE(f.process_packet(ack, 0.0).ok());
    // 70,000 - 65,536 = 4,464 one-byte messages stay held, because their records went before the
    // ack arrived.
    EXPECT_EQ(f.held_send_bytes(1), MESSAGES - 65536);  // the oldest records' messages

    // Resends of those 4,464 messages go out with new records.
    EXPECT_FALSE(without_acks(pass(f, 0.1)).empty());
    ack.clear();
    write_ack_packet(ack, 1, everything, 1200);
    ASSERT_TRUE(f.process_packet(ack, 0.1).ok());
    // The second ack covers the resends' records, so every message is freed and no record remains.
    EXPECT_EQ(f.held_send_bytes(1), 0u);
    EXPECT_EQ(f.sent_record_count(), 0u);
}

}  // namespace
}  // namespace quill
