// The transport framing over netcode payloads: three kinds of channel traffic packed into
// numbered packets, cut into 1,200-byte slices, acknowledged by ranges, resent on the transport
// clock and released in order. No socket and no clock of its own: the caller passes `now`
// (seconds, never going back) and moves the packet bytes.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "transport/ack_list.h"
#include "transport/framing_packet.h"

namespace quill {

enum class ChannelKind : uint8_t { Unreliable, ReliableOrdered };

struct ChannelConfig {
    uint8_t id = 0;
    ChannelKind kind = ChannelKind::Unreliable;
    size_t memory_limit_bytes = 0;
    double resend_s = 0.0;  // reliable only
};

// Channel ids of the match connection.
inline constexpr uint8_t SNAPSHOT_CHANNEL = 0;  // server to client, unreliable
inline constexpr uint8_t ORDER_CHANNEL = 1;     // client to server, reliable ordered
inline constexpr uint8_t CONTROL_CHANNEL = 2;   // server to client, reliable ordered

// The match server's channels: 0 snapshots (unreliable, 5 MiB), 1 orders (reliable, 1 MiB,
// 100 ms), 2 control messages (reliable, 512 KiB, 200 ms).
std::vector<ChannelConfig> match_channels();

inline constexpr size_t SEND_PASS_BUDGET_BYTES = 60000;
// Each message buffered on the receive side also counts this much against its channel, so
// empty messages cannot pile up without bound.
inline constexpr size_t RECEIVE_MESSAGE_OVERHEAD_BYTES = 8;
// An unreliable slice set still incomplete after this long lost a slice for good.
inline constexpr double UNRELIABLE_SLICE_SET_MAX_AGE_S = 1.0;

// Serialized packets of one send pass in one flat buffer.
struct PacketBatch {
    std::vector<uint8_t> data;
    std::vector<size_t> ends;
    size_t size() const { return ends.size(); }
    std::span<const uint8_t> packet(size_t i) const {
        const size_t begin = i == 0 ? 0 : ends[i - 1];
        return std::span<const uint8_t>(data).subspan(begin, ends[i] - begin);
    }
    void clear() {
        data.clear();
        ends.clear();
    }
};

class Framing {
public:
    explicit Framing(std::vector<ChannelConfig> channels);

    // Queues a message. Unreliable: false (dropped) past the channel's limit. Reliable: past the
    // limit the connection ends (send channel error). False once ended or for an unknown channel.
    bool send_message(uint8_t channel_id, std::span<const uint8_t> bytes);
    // The next message released on the channel: reliable ones strictly in message-id order.
    std::optional<std::vector<uint8_t>> receive_message(uint8_t channel_id);

    // One received packet. An error ends the connection (unparsable packet, unknown channel,
    // invalid slice, receive channel over its limit) and is returned again by error().
    Status process_packet(std::span<const uint8_t> payload, double now);
    // Forgets unreliable slice sets that grew old.
    void update(double now);
    // Appends this pass's packets (within the 60,000-byte budget) and the ack packet.
    void build_send_pass(double now, PacketBatch& out);

    bool ended() const { return ended_; }
    const std::string& error() const { return error_; }
    void end(std::string why);

    // What the channel holds now, in counted bytes: for tests and memory checks.
    size_t held_send_bytes(uint8_t channel_id) const;
    size_t held_receive_bytes(uint8_t channel_id) const;
    size_t sent_record_count() const { return sent_.size(); }
    uint64_t next_sequence() const { return next_sequence_; }

private:
    static constexpr uint32_t WHOLE = ~uint32_t{0};
    // Old records only matter if that exact packet's ack arrives: past this many, the oldest go
    // and their messages are acknowledged through a later resend.
    static constexpr size_t MAX_SENT_RECORDS = 65536;

    struct OutMessage {
        std::vector<uint8_t> bytes;
        uint32_t slice_count = 0;  // 0: sent whole
        bool sent = false;
        double last_sent = 0.0;
        std::vector<double> slice_last_sent;
        std::vector<uint8_t> slice_state;  // 0 never sent, 1 sent, 2 acknowledged
        uint32_t slices_unacked = 0;
    };
    struct UnreliableOut {
        std::vector<uint8_t> bytes;
        uint64_t id = 0;
        uint32_t next_slice = 0;
    };
    struct SliceSet {
        uint64_t count = 0;
        uint64_t received = 0;
        size_t last_length = 0;
        size_t charged = 0;
        double started = 0.0;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> have;
    };
    struct Channel {
        ChannelConfig config;
        uint64_t next_send_id = 0;
        std::map<uint64_t, OutMessage> unacked;
        std::deque<UnreliableOut> outbox;
        size_t send_bytes = 0;
        uint64_t next_receive_id = 0;
        std::map<uint64_t, std::vector<uint8_t>> ahead;
        std::map<uint64_t, SliceSet> slice_sets;
        std::deque<std::vector<uint8_t>> ready;
        size_t receive_bytes = 0;
        std::deque<uint64_t> finished_unreliable_ids;
    };
    struct SentRecord {
        uint64_t sequence = 0;
        uint8_t channel = 0;
        uint32_t slice = WHOLE;
        uint64_t message_id = 0;
    };

    Channel* find(uint8_t channel_id);
    const Channel* find(uint8_t channel_id) const;
    Status fail(std::string why);
    Status receive_whole_reliable(Channel& c, uint64_t id, std::span<const uint8_t> bytes);
    Status receive_whole_reliable(Channel& c, uint64_t id, std::vector<uint8_t>&& bytes);
    void receive_whole_unreliable(Channel& c, std::vector<uint8_t>&& bytes);
    Status receive_slice(Channel& c, const SliceView& s, double now);
    void acknowledge(const AckRange& range);
    void deliver(const SentRecord& r);
    void remember_finished(Channel& c, uint64_t id);
    void build_reliable(Channel& c, uint8_t index, double now, size_t& budget, PacketBatch& out);
    void build_unreliable(Channel& c, size_t& budget, PacketBatch& out);
    void close_small(Channel& c, uint8_t index, bool reliable, PacketBatch& out);

    std::vector<Channel> channels_;
    uint64_t next_sequence_ = 0;
    AckList acks_;
    std::deque<SentRecord> sent_;
    bool ended_ = false;
    std::string error_;
    FramePacket packet_;
    // The small packet being filled during a pass.
    std::vector<SmallMessageView> small_;
    std::vector<uint64_t> small_ids_;
    size_t small_content_ = 0;
};

}  // namespace quill
