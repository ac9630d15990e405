// The netcode 1.02 client state machine: handshake, keep-alives, time-outs, next server address
// and disconnects.
#include "transport/netcode_client.h"

#include <sodium.h>

namespace quill {
namespace {

// A send is due only when strictly more than this interval has passed since the last one.
constexpr double SEND_INTERVAL_S = 0.1;
constexpr int DISCONNECT_PACKETS = 10;
// Makes the first update after start_attempt due at once, since now - (-1e9) is far above
// SEND_INTERVAL_S.
constexpr double LONG_AGO_S = -1.0e9;

// The two handshake states; connect budget, denial and request or response time-outs apply only to
// these.
bool is_connecting(NetcodeState s) { return s == NetcodeState::SendingRequest || s == NetcodeState::SendingResponse; }

// Reads a little-endian 32-bit value from four bytes at `at`. The caller must ensure at + 4 does
// not exceed the span's size; the keep-alive body size check does this.
uint32_t read_u32_le(std::span<const uint8_t> b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

}  // namespace

// Every enumerator has a text; "unknown" is reached only for values outside the enum.
const char* netcode_state_text(NetcodeState s) {
    switch (s) {
        case NetcodeState::TokenExpired: return "connect token expired";
        case NetcodeState::InvalidToken: return "invalid connect token";
        case NetcodeState::ConnectionTimedOut: return "connection timed out";
        case NetcodeState::ResponseTimedOut: return "connection response timed out";
        case NetcodeState::RequestTimedOut: return "connection request timed out";
        case NetcodeState::Denied: return "connection denied";
        case NetcodeState::Disconnected: return "disconnected";
        case NetcodeState::SendingRequest: return "sending connection request";
        case NetcodeState::SendingResponse: return "sending connection response";
        case NetcodeState::Connected: return "connected";
    }
    return "unknown";
}

NetcodeClient::NetcodeClient(ConnectToken&& token, double now) : token_(std::move(token)) {
    // Wipes the keys left in the caller's moved-from token, so after construction only token_
    // holds them.
    wipe_connect_token(token);
    start_attempt(now);
}

NetcodeClient::~NetcodeClient() {
    wipe_connect_token(token_);
    // The challenge body is zeroed with the token keys when the client is destroyed.
    sodium_memzero(challenge_.data(), challenge_.size());
}

// Resets all per-attempt state for the current server_index_. sequence_ is not reset, so numbers
// keep rising across attempts. last_received_ = now starts the time-out clock afresh.
void NetcodeClient::start_attempt(double now) {
    state_ = NetcodeState::SendingRequest;
    attempt_start_ = now;
    last_received_ = now;
    last_sent_ = LONG_AGO_S;
    challenge_.fill(0);
    denied_ = false;
    disconnected_by_server_ = false;
    replay_.reset();
}

// Moves to the next server and starts a new attempt there. Only when the list is used up does the
// given failure become the state; with two servers, the second failure is final.
void NetcodeClient::next_server_or(NetcodeState failure, double now) {
    if (server_index_ + 1 < token_.servers.size()) {
        server_index_ += 1;
        start_attempt(now);
        return;
    }
    state_ = failure;
}

std::optional<std::span<const uint8_t>> NetcodeClient::receive(const Ipv4Address& from, std::span<uint8_t> datagram,
                                                               double now) {
    // Disconnected and failure states accept nothing.
    if (!is_connecting(state_) && state_ != NetcodeState::Connected) return std::nullopt;
    if (!(from == server())) return std::nullopt;
    // Oversized datagrams are dropped before opening, so their sequence numbers are never
    // recorded.
    if (datagram.size() > MAX_PACKET_BYTES) return std::nullopt;
    const auto header = read_packet_header(datagram);
    // A Response is a client-to-server packet, so one arriving here is dropped.
    if (!header || header->type == NetcodePacketType::Response) return std::nullopt;
    const bool windowed = header->type == NetcodePacketType::KeepAlive ||
                          header->type == NetcodePacketType::Payload ||
                          header->type == NetcodePacketType::Disconnect;
    // The replay check comes before opening, but recording comes after, so only a packet that
    // opens with the key uses up a sequence number. Challenge and Denied are not in the window.
    if (windowed && replay_.already_received(header->sequence)) return std::nullopt;
    const auto body = open_packet(datagram, *header, token_.server_to_client_key, token_.protocol_id);
    if (!body) return std::nullopt;
    if (windowed) replay_.record(header->sequence);

    switch (header->type) {
        case NetcodePacketType::Denied:
            if (!body->empty()) return std::nullopt;
            // A denial only sets a flag; update makes the state change, after its own sends.
            if (is_connecting(state_)) denied_ = true;
            return std::nullopt;
        case NetcodePacketType::Challenge:
            if (body->size() != CHALLENGE_BODY_BYTES) return std::nullopt;
            // Only the first challenge counts; later ones in SendingResponse are ignored.
            if (state_ != NetcodeState::SendingRequest) return std::nullopt;
            std::copy(body->begin(), body->end(), challenge_.begin());
            last_received_ = now;
            state_ = NetcodeState::SendingResponse;
            return std::nullopt;
        case NetcodePacketType::KeepAlive:
            if (body->size() != KEEP_ALIVE_BODY_BYTES) return std::nullopt;
            // The first keep-alive after the response completes the handshake. Its body gives the
            // client index and max clients; bytes 5,0,0,0,8,0,0,0 give 5 and 8.
            if (state_ == NetcodeState::SendingResponse) {
                client_index_ = read_u32_le(*body, 0);
                max_clients_ = read_u32_le(*body, 4);
                last_received_ = now;
                state_ = NetcodeState::Connected;
            } else if (state_ == NetcodeState::Connected) {
                last_received_ = now;
            }
            return std::nullopt;
        case NetcodePacketType::Payload:
            if (body->empty() || body->size() > MAX_PAYLOAD_RECEIVE_BYTES) return std::nullopt;
            if (state_ != NetcodeState::Connected) return std::nullopt;
            last_received_ = now;
            // The span points into the caller's datagram, which was decrypted in place. It is
            // valid only while that buffer lives.
            return std::span<const uint8_t>(*body);
        case NetcodePacketType::Disconnect:
            if (!body->empty()) return std::nullopt;
            // Like a denial, this only sets a flag for update to act on.
            if (state_ == NetcodeState::Connected) disconnected_by_server_ = true;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

void NetcodeClient::send(NetcodePacketType type, std::span<const uint8_t> body, Datagrams& out) {
    seal_packet(type, sequence_, body, token_.client_to_server_key, token_.protocol_id, out.buffer());
    out.close(server());
    // Each sealed packet uses up one sequence number, including each of the repeated disconnects.
    sequence_ += 1;
}

void NetcodeClient::update(double now, Datagrams& out) {
    const bool due = now - last_sent_ > SEND_INTERVAL_S;
    if (state_ == NetcodeState::SendingRequest && due) {
        write_connection_request(token_, out.buffer());
        out.close(server());
        sequence_ += 1;  // the clear request uses up a number too
        last_sent_ = now;
    } else if (state_ == NetcodeState::SendingResponse && due) {
        send(NetcodePacketType::Response, challenge_, out);
        last_sent_ = now;
    } else if (state_ == NetcodeState::Connected && due) {
        // A keep-alive's body is all zeros.
        const std::array<uint8_t, KEEP_ALIVE_BODY_BYTES> zeros{};
        send(NetcodePacketType::KeepAlive, zeros, out);
        last_sent_ = now;
    }

    // The token's lifetime is the budget of each attempt; wall-clock timestamps are never compared.
    if (is_connecting(state_) &&
        now - attempt_start_ >= static_cast<double>(token_.expire_timestamp - token_.create_timestamp)) {
        // The budget is the token's lifetime in seconds from this attempt's start; with lifetime
        // 30, an attempt ends at now - attempt_start_ >= 30. Lifetime 0 expires on the first
        // update. This check comes before the denial check, so an expired budget wins over a
        // pending denial.
        state_ = NetcodeState::TokenExpired;
        return;
    }
    if (is_connecting(state_) && denied_) {
        next_server_or(NetcodeState::Denied, now);
        return;
    }
    if (state_ == NetcodeState::Connected && disconnected_by_server_) {
        state_ = NetcodeState::Disconnected;
        return;
    }
    // Strictly past timeout_seconds with no accepted packet: T = 5 and last_received_ = 0 leave
    // 5.0 alive, while 5.01 times out. A timeout of 0 or less disables this check.
    if (token_.timeout_seconds > 0 && last_received_ + token_.timeout_seconds < now) {
        if (state_ == NetcodeState::SendingRequest) next_server_or(NetcodeState::RequestTimedOut, now);
        else if (state_ == NetcodeState::SendingResponse) next_server_or(NetcodeState::ResponseTimedOut, now);
        else if (state_ == NetcodeState::Connected) state_ = NetcodeState::ConnectionTimedOut;
    }
}

bool NetcodeClient::send_payload(std::span<const uint8_t> payload, double now, Datagrams& out) {
    if (state_ != NetcodeState::Connected) return false;
    if (payload.empty() || payload.size() > MAX_PAYLOAD_SEND_BYTES) return false;
    send(NetcodePacketType::Payload, payload, out);
    last_sent_ = now;
    return true;
}

void NetcodeClient::disconnect(Datagrams& out) {
    if (is_connecting(state_) || state_ == NetcodeState::Connected) {
        for (int i = 0; i < DISCONNECT_PACKETS; ++i) send(NetcodePacketType::Disconnect, {}, out);
    }
    // The state becomes Disconnected even when no disconnect packets were sent.
    state_ = NetcodeState::Disconnected;
}

}  // namespace quill
