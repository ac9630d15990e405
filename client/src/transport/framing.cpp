// The transport framing over netcode payloads: packing, slicing, acknowledgement, resends and
// ordered release.
#include "transport/framing.h"

#include <algorithm>

namespace quill {
namespace {

// Bounds the per-channel memory of completed or expired unreliable message ids. Late slices of an
// id that has been forgotten would open a new set.
constexpr size_t FINISHED_IDS_KEPT = 256;

// 0 means the message is sent whole in one packet; otherwise the count rounds up, so a length of 2
// * SLICE_BYTES + 1 gives 3.
uint32_t slices_for(size_t length) {
    return length <= SLICE_BYTES ? 0 : static_cast<uint32_t>((length + SLICE_BYTES - 1) / SLICE_BYTES);
}

// Every slice but the last is SLICE_BYTES long; the last one takes whatever is left.
std::span<const uint8_t> slice_of(const std::vector<uint8_t>& bytes, uint32_t index) {
    const size_t begin = size_t{index} * SLICE_BYTES;
    return std::span<const uint8_t>(bytes).subspan(begin, std::min(SLICE_BYTES, bytes.size() - begin));
}

}  // namespace

// Memory limits are in bytes and resend times in seconds; the unreliable snapshot channel never
// resends.
std::vector<ChannelConfig> match_channels() {
    return {
        {SNAPSHOT_CHANNEL, ChannelKind::Unreliable, 5 * 1024 * 1024, 0.0},
        {ORDER_CHANNEL, ChannelKind::ReliableOrdered, 1024 * 1024, 0.100},
        {CONTROL_CHANNEL, ChannelKind::ReliableOrdered, 512 * 1024, 0.200},
    };
}

// A channel's index in `channels_` is its position in this list. Sent records store that index
// rather than the id, and `deliver` looks channels up by it.
Framing::Framing(std::vector<ChannelConfig> channels) {
    channels_.resize(channels.size());
    for (size_t i = 0; i < channels.size(); ++i) channels_[i].config = channels[i];
}

// A linear search; if two channels share an id, the first one wins.
Framing::Channel* Framing::find(uint8_t channel_id) {
    for (Channel& c : channels_)
        if (c.config.id == channel_id) return &c;
    return nullptr;
}

const Framing::Channel* Framing::find(uint8_t channel_id) const {
    for (const Channel& c : channels_)
        if (c.config.id == channel_id) return &c;
    return nullptr;
}

// Only the first reason is kept; later calls do nothing.
void Framing::end(std::string why) {
    if (ended_) return;
    ended_ = true;
    error_ = std::move(why);
}

// Returns the stored reason, which is an earlier one if the framing had already ended.
Status Framing::fail(std::string why) {
    end(std::move(why));
    return Error{error_};
}

size_t Framing::held_send_bytes(uint8_t channel_id) const {
    const Channel* c = find(channel_id);
    return c ? c->send_bytes : 0;
}

size_t Framing::held_receive_bytes(uint8_t channel_id) const {
    const Channel* c = find(channel_id);
    return c ? c->receive_bytes : 0;
}

// A full unreliable channel refuses just this message. A full reliable channel ends the whole
// framing, since dropping a message there would break delivery.
bool Framing::send_message(uint8_t channel_id, std::span<const uint8_t> bytes) {
    if (ended_) return false;
    Channel* c = find(channel_id);
    if (c == nullptr) return false;
    if (c->config.kind == ChannelKind::Unreliable) {
        if (c->send_bytes + bytes.size() > c->config.memory_limit_bytes) return false;
        c->outbox.push_back(UnreliableOut{{bytes.begin(), bytes.end()}, c->next_send_id++, 0});
        c->send_bytes += bytes.size();
        return true;
    }
    if (c->send_bytes + bytes.size() > c->config.memory_limit_bytes) {
        end("send channel " + std::to_string(channel_id) + " over its memory limit");
        return false;
    }
    // Slice states are 0 (not yet sent), 1 (sent, not acked) and 2 (acked); an unsliced message
    // uses `sent` and `last_sent` instead.
    OutMessage m;
    m.bytes.assign(bytes.begin(), bytes.end());
    m.slice_count = slices_for(bytes.size());
    m.slice_last_sent.assign(m.slice_count, 0.0);
    m.slice_state.assign(m.slice_count, 0);
    m.slices_unacked = m.slice_count;
    c->unacked.emplace(c->next_send_id++, std::move(m));
    c->send_bytes += bytes.size();
    return true;
}

// Gives back exactly the charge the receive path added: size plus the per-message overhead.
std::optional<std::vector<uint8_t>> Framing::receive_message(uint8_t channel_id) {
    Channel* c = find(channel_id);
    if (c == nullptr || c->ready.empty()) return std::nullopt;
    std::vector<uint8_t> m = std::move(c->ready.front());
    c->ready.pop_front();
    c->receive_bytes -= m.size() + RECEIVE_MESSAGE_OVERHEAD_BYTES;
    return m;
}

// ---- receiving ----

Status Framing::process_packet(std::span<const uint8_t> payload, double now) {
    // Once ended, every later packet gets the stored error back.
    if (ended_) return Error{error_};
    if (Status s = read_frame_packet(payload, packet_); !s.ok()) return fail(s.message());
    Channel* c = nullptr;
    // Ack packets belong to no channel. Every other packet must name a configured channel whose
    // kind matches the packet's reliability.
    if (packet_.type != FramePacketType::Ack) {
        c = find(packet_.channel_id);
        if (c == nullptr) return fail("packet for channel " + std::to_string(packet_.channel_id) + ", which is not configured");
        const bool reliable_packet =
            packet_.type == FramePacketType::SmallReliable || packet_.type == FramePacketType::ReliableSlice;
        if (reliable_packet != (c->config.kind == ChannelKind::ReliableOrdered))
            return fail("packet kind does not match channel " + std::to_string(packet_.channel_id));
    }
    // Every packet that passes these checks is acknowledged, including duplicates, so the peer
    // stops resending them.
    acks_.insert(packet_.sequence);
    switch (packet_.type) {
        case FramePacketType::SmallReliable:
            for (const SmallMessageView& m : packet_.messages)
                if (Status s = receive_whole_reliable(*c, m.id, m.bytes); !s.ok()) return s;
            return {};
        case FramePacketType::SmallUnreliable:
            for (const SmallMessageView& m : packet_.messages)
                receive_whole_unreliable(*c, {m.bytes.begin(), m.bytes.end()});
            return {};
        case FramePacketType::ReliableSlice:
        case FramePacketType::UnreliableSlice:
            return receive_slice(*c, packet_.slice, now);
        case FramePacketType::Ack:
            for (const AckRange& r : packet_.ranges) acknowledge(r);
            return {};
    }
    return {};
}

Status Framing::receive_whole_reliable(Channel& c, uint64_t id, std::span<const uint8_t> bytes) {
    // Checked before copying so duplicates cost nothing.
    if (id < c.next_receive_id || c.ahead.contains(id) || c.slice_sets.contains(id)) return {};
    return receive_whole_reliable(c, id, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

Status Framing::receive_whole_reliable(Channel& c, uint64_t id, std::vector<uint8_t>&& bytes) {
    // Checked again because completed slice sets come straight here without passing the view
    // overload.
    if (id < c.next_receive_id || c.ahead.contains(id)) return {};  // delivered or held: nothing twice
    const size_t cost = bytes.size() + RECEIVE_MESSAGE_OVERHEAD_BYTES;
    if (c.receive_bytes + cost > c.config.memory_limit_bytes)
        return fail("receive channel " + std::to_string(c.config.id) + " over its memory limit");
    c.receive_bytes += cost;
    // A message that arrives early is held. When the next expected id does arrive, the loop moves
    // held messages to `ready` while the first held id is the next one: with 5 expected and 6 and
    // 7 held, receiving 5 releases all three and 8 is expected next.
    if (id != c.next_receive_id) {
        c.ahead.emplace(id, std::move(bytes));
        return {};
    }
    c.ready.push_back(std::move(bytes));
    c.next_receive_id += 1;
    while (!c.ahead.empty() && c.ahead.begin()->first == c.next_receive_id) {
        c.ready.push_back(std::move(c.ahead.begin()->second));
        c.ahead.erase(c.ahead.begin());
        c.next_receive_id += 1;
    }
    return {};
}

// An unreliable message that would go over the limit is dropped without ending the framing.
void Framing::receive_whole_unreliable(Channel& c, std::vector<uint8_t>&& bytes) {
    const size_t cost = bytes.size() + RECEIVE_MESSAGE_OVERHEAD_BYTES;
    if (c.receive_bytes + cost > c.config.memory_limit_bytes) return;  // dropped
    c.receive_bytes += cost;
    c.ready.push_back(std::move(bytes));
}

// A bounded first-in, first-out list: the oldest id is forgotten once more than FINISHED_IDS_KEPT
// are held.
void Framing::remember_finished(Channel& c, uint64_t id) {
    c.finished_unreliable_ids.push_back(id);
    if (c.finished_unreliable_ids.size() > FINISHED_IDS_KEPT) c.finished_unreliable_ids.pop_front();
}

// Reliable slices of a delivered or held message are ignored, and so are unreliable slices of an
// id already finished or expired.
Status Framing::receive_slice(Channel& c, const SliceView& s, double now) {
    const bool reliable = c.config.kind == ChannelKind::ReliableOrdered;
    if (reliable && (s.message_id < c.next_receive_id || c.ahead.contains(s.message_id))) return {};
    if (!reliable && std::find(c.finished_unreliable_ids.begin(), c.finished_unreliable_ids.end(), s.message_id) !=
                         c.finished_unreliable_ids.end())
        return {};

    auto it = c.slice_sets.find(s.message_id);
    if (it == c.slice_sets.end()) {
        // Charge the least the whole message can be before holding anything for it.
        const size_t reserve = static_cast<size_t>(s.count - 1) * SLICE_BYTES + 1 + RECEIVE_MESSAGE_OVERHEAD_BYTES;
        if (c.receive_bytes + reserve > c.config.memory_limit_bytes) {
            if (reliable) return fail("receive channel " + std::to_string(c.config.id) + " over its memory limit");
            return {};
        }
        SliceSet set;
        set.count = s.count;
        set.charged = reserve;
        set.started = now;
        // Room for `count` full slices, so each slice can be copied to index * SLICE_BYTES; the
        // extra is cut off once the message is complete.
        set.bytes.resize(static_cast<size_t>(s.count) * SLICE_BYTES);
        set.have.assign(static_cast<size_t>(s.count), 0);
        c.receive_bytes += reserve;
        it = c.slice_sets.emplace(s.message_id, std::move(set)).first;
    }
    SliceSet& set = it->second;
    if (set.count != s.count) return fail("invalid slice: count differs from its set's");
    const bool last = s.index + 1 == s.count;
    // Every slice before the last must be exactly full, or the fixed offsets would leave gaps or
    // overlaps.
    if (!last && s.bytes.size() != SLICE_BYTES) return fail("invalid slice size");
    if (set.have[s.index]) return {};
    std::copy(s.bytes.begin(), s.bytes.end(), set.bytes.begin() + static_cast<ptrdiff_t>(s.index * SLICE_BYTES));
    set.have[s.index] = 1;
    set.received += 1;
    if (last) set.last_length = s.bytes.size();
    if (set.received < set.count) return {};

    std::vector<uint8_t> whole = std::move(set.bytes);
    // For example, 3 slices with a last slice of 10 bytes give 2 * SLICE_BYTES + 10.
    whole.resize(static_cast<size_t>(set.count - 1) * SLICE_BYTES + set.last_length);
    // The reserve is released before the whole message is charged again at its real size by the
    // receive call.
    c.receive_bytes -= set.charged;
    c.slice_sets.erase(it);
    if (reliable) return receive_whole_reliable(c, s.message_id, std::move(whole));
    // Remembered so that a late duplicate slice cannot open a new set for a message already
    // delivered.
    remember_finished(c, s.message_id);
    receive_whole_unreliable(c, std::move(whole));
    return {};
}

// Only unreliable sets expire, because a reliable sender resends its missing slices. An expired
// set gives back its charge and its id is remembered, so stray slices of it are ignored.
void Framing::update(double now) {
    for (Channel& c : channels_) {
        if (c.config.kind != ChannelKind::Unreliable) continue;
        for (auto it = c.slice_sets.begin(); it != c.slice_sets.end();) {
            if (now - it->second.started <= UNRELIABLE_SLICE_SET_MAX_AGE_S) {
                ++it;
                continue;
            }
            c.receive_bytes -= it->second.charged;
            remember_finished(c, it->first);
            it = c.slice_sets.erase(it);
        }
    }
}

// ---- acknowledgements ----

void Framing::acknowledge(const AckRange& range) {
    // Only records that exist are visited: a range's width costs nothing.
    auto it = std::lower_bound(sent_.begin(), sent_.end(), range.start,
                               [](const SentRecord& r, uint64_t s) { return r.sequence < s; });
    // `sent_` is in rising sequence order because sequences are handed out in order, so the scan
    // can stop at `range.end`. Entries in the middle are marked done rather than erased; they are
    // removed only once they reach the front.
    for (; it != sent_.end() && it->sequence < range.end; ++it) {
        deliver(*it);
        it->message_id = ~uint64_t{0};
        it->slice = WHOLE;
        it->channel = 0xff;  // done
    }
    while (!sent_.empty() && sent_.front().channel == 0xff) sent_.pop_front();
}

// Records marked done carry channel 0xff and are skipped here. A repeated ack finds either a slice
// already in state 2 or a message no longer in `unacked`, and changes nothing.
void Framing::deliver(const SentRecord& r) {
    if (r.channel >= channels_.size()) return;
    Channel& c = channels_[r.channel];
    const auto it = c.unacked.find(r.message_id);
    if (it == c.unacked.end()) return;
    OutMessage& m = it->second;
    if (r.slice != WHOLE) {
        if (r.slice >= m.slice_count || m.slice_state[r.slice] == 2) return;
        m.slice_state[r.slice] = 2;
        m.slices_unacked -= 1;
        if (m.slices_unacked > 0) return;
    }
    c.send_bytes -= m.bytes.size();
    c.unacked.erase(it);
}

// ---- sending ----

void Framing::close_small(Channel& c, uint8_t index, bool reliable, PacketBatch& out) {
    // Every packed message shares one packet sequence. A record is kept per reliable id, so acking
    // that sequence delivers all of them.
    if (small_.empty()) return;
    const uint64_t seq = next_sequence_++;
    write_small_packet(out.data, reliable, seq, c.config.id, small_);
    out.ends.push_back(out.data.size());
    if (reliable)
        for (const uint64_t id : small_ids_) sent_.push_back({seq, index, WHOLE, id});
    small_.clear();
    small_ids_.clear();
    small_content_ = 0;
}

void Framing::build_reliable(Channel& c, uint8_t index, double now, size_t& budget, PacketBatch& out) {
    // A part is due if it was never sent, or if the channel's resend time has passed since it was
    // last sent.
    const auto due = [&](bool sent, double last) { return !sent || now - last >= c.config.resend_s; };
    for (auto& [id, m] : c.unacked) {
        if (m.slice_count == 0) {
            if (!due(m.sent, m.last_sent)) continue;
            // Stops the whole channel rather than skipping this message, so later ids never get
            // ahead of one held back by the budget.
            if (m.bytes.size() > budget) break;
            const size_t content = small_message_content(true, id, m.bytes.size());
            // A lone message is always taken, or one just under 1,200 bytes would block the channel.
            if (!small_.empty() && small_content_ + content > PACKET_CONTENT_BYTES) close_small(c, index, true, out);
            small_.push_back({id, m.bytes});
            small_ids_.push_back(id);
            small_content_ += content;
            budget -= m.bytes.size();
            m.sent = true;
            m.last_sent = now;
            continue;
        }
        // Each due slice goes in its own packet with its own record, so an ack covers only the
        // slices it names.
        bool stop = false;
        for (uint32_t i = 0; i < m.slice_count; ++i) {
            if (m.slice_state[i] == 2 || !due(m.slice_state[i] == 1, m.slice_last_sent[i])) continue;
            const auto bytes = slice_of(m.bytes, i);
            if (bytes.size() > budget) {
                stop = true;
                break;
            }
            const uint64_t seq = next_sequence_++;
            write_slice_packet(out.data, true, seq, c.config.id, {id, i, m.slice_count, bytes});
            out.ends.push_back(out.data.size());
            sent_.push_back({seq, index, i, id});
            budget -= bytes.size();
            m.slice_state[i] = 1;
            m.slice_last_sent[i] = now;
        }
        if (stop) break;
    }
    // Sends whatever small messages are still packed.
    close_small(c, index, true, out);
}

// Unreliable messages are sent only once. A sliced message that runs out of budget keeps
// `next_slice` and continues on the next pass; index 0 is given to close_small, which only uses it
// when reliable.
void Framing::build_unreliable(Channel& c, size_t& budget, PacketBatch& out) {
    // Packed views point into the queued messages: they leave the queue only after the pass.
    size_t taken = 0;
    for (; taken < c.outbox.size(); ++taken) {
        UnreliableOut& m = c.outbox[taken];
        const uint32_t count = slices_for(m.bytes.size());
        if (count == 0) {
            if (m.bytes.size() > budget) break;
            const size_t content = small_message_content(false, 0, m.bytes.size());
            if (!small_.empty() && small_content_ + content > PACKET_CONTENT_BYTES) close_small(c, 0, false, out);
            small_.push_back({0, m.bytes});
            small_content_ += content;
            budget -= m.bytes.size();
            continue;
        }
        for (; m.next_slice < count; ++m.next_slice) {
            const auto bytes = slice_of(m.bytes, m.next_slice);
            if (bytes.size() > budget) break;
            write_slice_packet(out.data, false, next_sequence_++, c.config.id, {m.id, m.next_slice, count, bytes});
            out.ends.push_back(out.data.size());
            budget -= bytes.size();
        }
        // A partly sent message stays at the front without being counted as taken, so no message
        // after it is sent first.
        if (m.next_slice < count) break;
    }
    close_small(c, 0, false, out);
    // Messages are removed only after close_small, because the packed views still point into their
    // bytes.
    for (size_t i = 0; i < taken; ++i) {
        c.send_bytes -= c.outbox.front().bytes.size();
        c.outbox.pop_front();
    }
}

// One budget is shared by all channels in their configured order, so earlier channels claim it
// first. The ack packet is written outside the budget.
void Framing::build_send_pass(double now, PacketBatch& out) {
    if (ended_) return;
    size_t budget = SEND_PASS_BUDGET_BYTES;
    for (size_t i = 0; i < channels_.size(); ++i) {
        Channel& c = channels_[i];
        if (c.config.kind == ChannelKind::ReliableOrdered) build_reliable(c, static_cast<uint8_t>(i), now, budget, out);
        else build_unreliable(c, budget, out);
    }
    // Ranges are passed oldest first together with the packet content limit.
    if (!acks_.empty()) {
        write_ack_packet(out.data, next_sequence_++, acks_.ranges(), PACKET_CONTENT_BYTES);
        out.ends.push_back(out.data.size());
    }
    while (sent_.size() > MAX_SENT_RECORDS) sent_.pop_front();
}

}  // namespace quill
