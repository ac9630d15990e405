// The network client's handle on the match transport: opened from the token text, stepped and
// drained once per frame.
#include "network/net_transport.h"

#include <algorithm>

#include "transport/base64.h"
#include "transport/transport.h"

namespace quill {
namespace {

// Overwrites every element with a value-initialised element before clearing, so the old contents
// do not stay in the storage that clear() keeps; used on the token text and its decoded bytes.
template <typename C>
void wipe(C& c) {
    std::fill(c.begin(), c.end(), typename C::value_type{});
    c.clear();
}

}  // namespace

NetTransport::NetTransport(std::unique_ptr<TransportClient> client) : client_(std::move(client)) {}
NetTransport::NetTransport(NetTransport&&) noexcept = default;
NetTransport& NetTransport::operator=(NetTransport&&) noexcept = default;
NetTransport::~NetTransport() = default;

Result<NetTransport> NetTransport::open(std::string& token_text, double wall_clock_s) {
    std::vector<uint8_t> bytes = base64_decode(token_text);
    // The text is wiped straight after decoding and before any check, so the caller's string ends
    // up empty on every path, including a bad token.
    wipe(token_text);
    Result<ConnectToken> token = read_connect_token(bytes);
    // The decoded bytes are wiped before the parse result is examined, so no failure path returns
    // with them still held.
    wipe(bytes);
    if (!token) return Error{"[connect] Bad connect token: " + token.message()};
    Result<UdpSocket> socket = UdpSocket::bind();
    if (!socket) {
        // Only the bind failure needs this wipe: on the success path the token is moved into
        // TransportClient::create.
        wipe_connect_token(*token);
        return Error{"[connect] UDP bind failed: " + socket.message()};
    }
    Result<TransportClient> client =
        TransportClient::create(std::move(*token), std::move(*socket), match_channels(), wall_clock_s);
    if (!client) return Error{"[connect] Transport init failed: " + client.message()};
    return NetTransport(std::make_unique<TransportClient>(std::move(*client)));
}

// Stepping can fail, or it can succeed and leave the client disconnected; either case gives false,
// so callers test one value.
bool NetTransport::update(double now) { return client_->update(now).ok() && !client_->is_disconnected(); }

std::optional<std::vector<uint8_t>> NetTransport::receive(uint8_t channel_id) {
    return client_->receive_message(channel_id);
}

// Encodes the message and queues it on ORDER_CHANNEL; the queue call's result is discarded, so a
// refused message is not reported.
void NetTransport::send(const ClientMessage& m) { (void)client_->send_message(ORDER_CHANNEL, encode_client_message(m)); }

void NetTransport::send_packets() { (void)client_->send_packets(); }

bool NetTransport::is_connected() const { return client_->is_connected(); }
bool NetTransport::is_disconnected() const { return client_->is_disconnected(); }
// Counts bytes that framing still holds for the order channel; any nonzero count means at least
// one order is still waiting.
bool NetTransport::orders_unacknowledged() const { return client_->framing().held_send_bytes(ORDER_CHANNEL) > 0; }

std::string NetTransport::end_line() const {
    // A server disconnect is reported only while framing has not ended and netcode is in
    // Disconnected; every other ending uses the client's error text.
    if (!client_->framing().ended() && client_->netcode_state() == NetcodeState::Disconnected) {
        return "[connect] Disconnected from server";
    }
    return "[connect] Transport error: " + client_->error();
}

uint16_t NetTransport::local_port() const { return client_->local_address().port; }

}  // namespace quill
