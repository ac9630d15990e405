// The transport framing's five packet layouts inside netcode payloads: writing and checked reading.
#include "transport/framing_packet.h"

#include "transport/wire.h"

namespace quill {
namespace {

// Every short read reports this one message, so a caller cannot tell from the error which field
// ran out.
Status truncated() { return Error{"truncated transport packet"}; }

// Layout after the type and sequence: channel byte, 16-bit big-endian message count, then per
// message an id varint (reliable only), a length varint and that many bytes; each appended view
// points into the reader's bytes.
Status read_small(WireReader& r, bool reliable, FramePacket& out) {
    uint16_t count = 0;
    if (!r.u8(out.channel_id) || !r.u16_be(count)) return truncated();
    // Every message takes at least one byte: a count beyond the bytes left is a lie.
    if (count > r.remaining()) return truncated();
    for (uint16_t i = 0; i < count; ++i) {
        SmallMessageView m;
        uint64_t length = 0;
        // Unreliable packets carry no id on the wire, so m.id keeps its default 0.
        if (reliable && !r.varint(m.id)) return truncated();
        // A length beyond the bytes left makes take fail, which is reported as truncation rather
        // than a size error.
        if (!r.varint(length) || !r.take(length, m.bytes)) return truncated();
        out.messages.push_back(m);
    }
    return {};
}

// Layout after the type and sequence: channel byte, then varints for message id, slice index,
// slice count and byte length, then the bytes.
Status read_slice(WireReader& r, FramePacket& out) {
    SliceView& s = out.slice;
    uint64_t length = 0;
    if (!r.u8(out.channel_id) || !r.varint(s.message_id) || !r.varint(s.index) || !r.varint(s.count) ||
        !r.varint(length))
        return truncated();
    // The count is bounded first so the index check below compares against a count in
    // 1..MAX_SLICE_COUNT.
    if (s.count < 1 || s.count > MAX_SLICE_COUNT) return Error{"slice count out of range"};
    if (s.index >= s.count) return Error{"invalid slice: index beyond the count"};
    // A zero length is refused, so every accepted slice carries between 1 and SLICE_BYTES bytes.
    if (length == 0 || length > SLICE_BYTES) return Error{"invalid slice size"};
    if (!r.take(length, s.bytes)) return truncated();
    return {};
}

// Layout: largest acknowledged sequence, first range length, count of further ranges, then a gap
// and length pair per further range, newest to oldest; lengths are a range's size minus one.
Status read_ack(WireReader& r, FramePacket& out) {
    uint64_t largest = 0, first_length = 0, further = 0;
    if (!r.varint(largest) || !r.varint(first_length) || !r.varint(further)) return truncated();
    if (first_length > largest) return Error{"impossible ack range"};
    // Each further range takes two bytes at least.
    if (further > r.remaining() / 2) return truncated();
    // Largest 10 with first_length 1 gives [9, 11); the check above keeps the start from going
    // below 0.
    AckRange range{largest - first_length, largest + 1};
    out.ranges.push_back(range);
    for (uint64_t i = 0; i < further; ++i) {
        uint64_t gap = 0, length = 0;
        if (!r.varint(gap) || !r.varint(length)) return truncated();
        // end = newer start - gap - 1 and start = end - length - 1 must stay at 0 or above.
        if (range.start < gap + 1 || range.start - gap - 1 < length + 1) return Error{"impossible ack range"};
        // The gap is the number of missing sequences minus one: start 9, gap 2, length 2 gives end
        // 6 and the range [3, 6).
        const uint64_t end = range.start - gap - 1;
        range = AckRange{end - length - 1, end};
        out.ranges.push_back(range);
    }
    return {};
}

}  // namespace

// The vectors are cleared rather than replaced so a reused packet keeps its capacity; on a
// failure, out may hold the fields read so far.
Status read_frame_packet(std::span<const uint8_t> bytes, FramePacket& out) {
    out.messages.clear();
    out.ranges.clear();
    out.slice = {};
    out.channel_id = 0;
    WireReader r(bytes);
    uint8_t type = 0;
    if (!r.u8(type)) return truncated();
    // Types above Ack are refused before the cast, so the switch below handles every value that
    // reaches it.
    if (type > static_cast<uint8_t>(FramePacketType::Ack)) return Error{"unknown transport packet type " + std::to_string(type)};
    out.type = static_cast<FramePacketType>(type);
    if (!r.varint(out.sequence)) return truncated();
    Status s;
    switch (out.type) {
        case FramePacketType::SmallReliable: s = read_small(r, true, out); break;
        case FramePacketType::SmallUnreliable: s = read_small(r, false, out); break;
        case FramePacketType::ReliableSlice:
        case FramePacketType::UnreliableSlice: s = read_slice(r, out); break;
        case FramePacketType::Ack: s = read_ack(r, out); break;
    }
    if (!s.ok()) return s;
    // A packet must be consumed exactly; bytes left after the last field fail it.
    if (r.remaining() != 0) return Error{"trailing bytes after a transport packet"};
    return {};
}

// For a reliable message with id 70 and 300 bytes: 2 + 2 + 300 = 304; the packet's own type,
// sequence, channel and count are not included.
size_t small_message_content(bool reliable, uint64_t id, size_t length) {
    return (reliable ? varint_size(id) : 0) + varint_size(length) + length;
}

// Mirrors read_small: type byte, sequence varint, channel byte, 16-bit big-endian count, then each
// message's id (reliable only), length and bytes.
void write_small_packet(std::vector<uint8_t>& out, bool reliable, uint64_t sequence, uint8_t channel_id,
                        std::span<const SmallMessageView> messages) {
    out.push_back(static_cast<uint8_t>(reliable ? FramePacketType::SmallReliable : FramePacketType::SmallUnreliable));
    write_varint(out, sequence);
    out.push_back(channel_id);
    write_u16_be(out, static_cast<uint16_t>(messages.size()));
    for (const SmallMessageView& m : messages) {
        if (reliable) write_varint(out, m.id);
        write_varint(out, m.bytes.size());
        out.insert(out.end(), m.bytes.begin(), m.bytes.end());
    }
}

// Mirrors read_slice; the length field is taken from slice.bytes.
void write_slice_packet(std::vector<uint8_t>& out, bool reliable, uint64_t sequence, uint8_t channel_id,
                        const SliceView& slice) {
    out.push_back(static_cast<uint8_t>(reliable ? FramePacketType::ReliableSlice : FramePacketType::UnreliableSlice));
    write_varint(out, sequence);
    out.push_back(channel_id);
    write_varint(out, slice.message_id);
    write_varint(out, slice.index);
    write_varint(out, slice.count);
    write_varint(out, slice.bytes.size());
    out.insert(out.end(), slice.bytes.begin(), slice.bytes.end());
}

size_t write_ack_packet(std::vector<uint8_t>& out, uint64_t sequence, std::span<const AckRange> ranges,
                        size_t max_bytes) {
    // With no ranges nothing is written and 0 is returned, leaving out untouched.
    if (ranges.empty()) return 0;
    const AckRange& newest = ranges.back();
    const uint64_t largest = newest.end - 1;
    const uint64_t first_length = newest.end - 1 - newest.start;
    // The further-range count is reserved at its 2-byte size (the stored list is far below 16,384).
    size_t size = 1 + varint_size(sequence) + varint_size(largest) + varint_size(first_length) + 2;
    // The newest range is always taken, even if the header alone would exceed max_bytes.
    size_t taken = 1;
    // Walks from the newest range back and stops at the first pair that does not fit, so the
    // written ranges are always the newest consecutive ones.
    for (size_t i = ranges.size() - 1; i > 0; --i) {
        const AckRange& newer = ranges[i];
        const AckRange& older = ranges[i - 1];
        // Expects ranges ascending, none empty, with at least one missing sequence between
        // neighbours; otherwise these subtractions wrap around.
        const size_t pair = varint_size(newer.start - older.end - 1) + varint_size(older.end - older.start - 1);
        if (size + pair > max_bytes) break;
        size += pair;
        taken += 1;
    }
    out.push_back(static_cast<uint8_t>(FramePacketType::Ack));
    write_varint(out, sequence);
    write_varint(out, largest);
    write_varint(out, first_length);
    // The further count is the ranges taken besides the newest, written at its real varint size,
    // so the packet can come out one byte under the reserved estimate.
    write_varint(out, taken - 1);
    for (size_t k = 1; k < taken; ++k) {
        const AckRange& newer = ranges[ranges.size() - k];
        const AckRange& older = ranges[ranges.size() - k - 1];
        write_varint(out, newer.start - older.end - 1);
        write_varint(out, older.end - older.start - 1);
    }
    return taken;
}

}  // namespace quill
