// The match connection's transport: a netcode 1.02 client on one non-blocking IPv4 UDP socket
// carrying the packet and channel framing.
#include "transport/transport.h"

#include <algorithm>

#include <sodium.h>

namespace quill {

Result<TransportClient> TransportClient::create(ConnectToken&& token, UdpSocket socket,
                                                std::vector<ChannelConfig> channels, double now) {
    // The token is not handed to a client on this path, so its keys are wiped here.
    if (sodium_init() < 0) {
        wipe_connect_token(token);
        return Error{"libsodium failed to start"};
    }
    NetcodeClient netcode(std::move(token), now);
    return TransportClient(std::move(netcode), std::move(socket), Framing(std::move(channels)), now);
}

TransportClient::TransportClient(NetcodeClient netcode, UdpSocket socket, Framing framing, double now)
    : netcode_(std::move(netcode)), socket_(std::move(socket)), framing_(std::move(framing)), now_(now) {
    // A byte more than the largest datagram accepted, so a longer one shows as cut off.
    receive_buffer_.resize(MAX_PACKET_BYTES + 1);
}

TransportState TransportClient::state() const {
    // Once ended, the state stays Disconnected. Every netcode state other than Connected reads as
    // Connecting until update() ends the transport.
    if (ended_) return TransportState::Disconnected;
    return netcode_.state() == NetcodeState::Connected ? TransportState::Connected : TransportState::Connecting;
}

void TransportClient::end(std::string why) {
    // Only the first reason for ending is kept.
    if (ended_) return;
    ended_ = true;
    error_ = std::move(why);
}

void TransportClient::flush_outbox() {
    // A failed send is stored in `last_send_` and the remaining datagrams are still sent. The
    // outbox is cleared either way, so nothing is retried.
    for (size_t i = 0; i < outbox_.size(); ++i) {
        Status s = socket_.send_to(outbox_.to(i), outbox_.bytes(i));
        if (!s.ok()) last_send_ = std::move(s);
    }
    outbox_.clear();
}

Status TransportClient::update(double now) {
    if (ended_) return Error{error_};
    // Keeps the clock from going back even if the caller's value does.
    now_ = std::max(now, now_);
    for (int i = 0; i < MAX_DATAGRAMS_PER_UPDATE; ++i) {
        size_t length = 0;
        Ipv4Address from;
        const auto read = socket_.receive(receive_buffer_, length, from);
        if (read == UdpSocket::Read::NoneWaiting || read == UdpSocket::Read::Failed) break;
        // A Dropped read skips only that datagram; NoneWaiting and Failed stop reading until the
        // next update.
        if (read == UdpSocket::Read::Dropped) continue;
        const auto payload = netcode_.receive(from, std::span<uint8_t>(receive_buffer_).first(length), now_);
        // Once the framing has ended, packets are no longer processed. The result of
        // process_packet is discarded because framing_.ended() is checked right after the loop.
        if (payload && !framing_.ended()) (void)framing_.process_packet(*payload, now_);
    }
    framing_.update(now_);
    if (framing_.ended()) {
        // Tell the server at once rather than leaving it to time the slot out.
        netcode_.disconnect(outbox_);
        flush_outbox();
        end(framing_.error());
        return Error{error_};
    }
    netcode_.update(now_, outbox_);
    flush_outbox();
    const NetcodeState s = netcode_.state();
    if (s == NetcodeState::Disconnected) end("disconnected by the server");
    else if (static_cast<int>(s) < 0) end(netcode_state_text(s));
    if (ended_) return Error{error_};
    return {};
}

bool TransportClient::send_message(uint8_t channel_id, std::span<const uint8_t> bytes) {
    if (ended_) return false;
    return framing_.send_message(channel_id, bytes);
}

std::optional<std::vector<uint8_t>> TransportClient::receive_message(uint8_t channel_id) {
    return framing_.receive_message(channel_id);
}

Status TransportClient::send_packets() {
    if (!is_connected()) return {};
    if (framing_.ended()) return {};  // the next update ends the connection and tells the server
    batch_.clear();
    framing_.build_send_pass(now_, batch_);
    for (size_t i = 0; i < batch_.size(); ++i) (void)netcode_.send_payload(batch_.packet(i), now_, outbox_);
    // Cleared first, so only this pass's send failures are reported.
    last_send_ = {};
    flush_outbox();
    return std::move(last_send_);
}

void TransportClient::disconnect() {
    if (ended_) return;
    // Sends the disconnect packets before ending, because end() alone sends nothing.
    netcode_.disconnect(outbox_);
    flush_outbox();
    end("disconnected by the client");
}

}  // namespace quill
