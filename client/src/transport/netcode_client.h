// The netcode 1.02 client state machine: handshake, keep-alives, time-outs, next server address
// and disconnects. It never touches a socket: datagrams go in, datagrams come out, and the
// caller's clock (seconds, never going back) drives every deadline.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "transport/connect_token.h"
#include "transport/datagrams.h"
#include "transport/netcode_packet.h"

namespace quill {

enum class NetcodeState : int8_t {
    TokenExpired = -6,
    InvalidToken = -5,
    ConnectionTimedOut = -4,
    ResponseTimedOut = -3,
    RequestTimedOut = -2,
    Denied = -1,
    Disconnected = 0,
    SendingRequest = 1,
    SendingResponse = 2,
    Connected = 3,
};

// Text for a state, e.g. "connection timed out"; used in error lines.
const char* netcode_state_text(NetcodeState s);

class NetcodeClient {
public:
    // Starts the first attempt (server 0) at `now`; the first request goes out on update.
    // The keys of `token` are wiped: the client holds the only copy.
    NetcodeClient(ConnectToken&& token, double now);
    ~NetcodeClient();
    NetcodeClient(NetcodeClient&&) = default;
    NetcodeClient& operator=(NetcodeClient&&) = default;

    NetcodeState state() const { return state_; }
    // The server being tried; datagrams from any other address are dropped.
    const Ipv4Address& server() const { return token_.servers[server_index_]; }
    uint32_t client_index() const { return client_index_; }
    uint32_t max_clients() const { return max_clients_; }

    // One received datagram (decrypted in place). Returns the payload when one was accepted.
    std::optional<std::span<const uint8_t>> receive(const Ipv4Address& from, std::span<uint8_t> datagram,
                                                    double now);
    // After the receives of a step: the due request, response or keep-alive, then the
    // connect budget, denials and disconnects, and the time-outs.
    void update(double now, Datagrams& out);
    // Seals one payload of 1 to 1,300 bytes; false when not connected or the size is wrong.
    bool send_payload(std::span<const uint8_t> payload, double now, Datagrams& out);
    // Ten disconnect packets (while connecting or connected), then Disconnected.
    void disconnect(Datagrams& out);

private:
    void start_attempt(double now);
    void next_server_or(NetcodeState failure, double now);
    void send(NetcodePacketType type, std::span<const uint8_t> body, Datagrams& out);

    ConnectToken token_;
    NetcodeState state_ = NetcodeState::Disconnected;
    size_t server_index_ = 0;
    uint64_t sequence_ = 0;
    double attempt_start_ = 0.0;
    double last_received_ = 0.0;
    double last_sent_ = 0.0;
    bool denied_ = false;
    bool disconnected_by_server_ = false;
    std::array<uint8_t, CHALLENGE_BODY_BYTES> challenge_{};
    uint32_t client_index_ = 0;
    uint32_t max_clients_ = 0;
    ReplayWindow replay_;
};

}  // namespace quill
