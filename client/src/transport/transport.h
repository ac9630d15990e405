// The match connection's transport: a netcode 1.02 client on one non-blocking IPv4 UDP socket
// carrying the packet and channel framing. This is the one interface the network play client uses.
//
// Use, once per frame:
//     auto token = read_connect_token(base64_decode(text));       // "Bad connect token: ..."
//     auto socket = UdpSocket::bind();                            // "UDP bind failed: ..."
//     auto t = TransportClient::create(std::move(*token), std::move(*socket), match_channels(), now);
//     ...
//     Status s = t.update(now);     // reads every waiting datagram, runs deadlines
//     while (auto m = t.receive_message(CONTROL_CHANNEL)) handle(*m);
//     t.send_message(ORDER_CHANNEL, order_bytes);
//     t.send_packets();             // this pass's packets, acks and keep-alives
//
// Time: `now` is the transport clock in seconds, chosen by the caller and never going back
// (a monotonic clock, or fixed 16 ms steps before the match). Resends, keep-alives, time-outs and
// the connect budget all run on it, so tests drive it without sleeping.
//
// Ending: the connection ends for good when netcode refuses or loses it (denied, time-outs,
// token lifetime, the server's disconnect packets) or when the framing ends it (unparsable
// packet, unknown channel, invalid slice, reliable channel over its memory limit). From then on
// update() returns the error and is_disconnected() is true. When the framing ends it, that
// update sends netcode's disconnect packets first so the server frees the slot at once.
// Leaving a match needs no disconnect(): send the farewell message, send_packets() once and drop
// the client (a disconnect packet behind it would make the server drop the farewell unread).
//
// Secrets: the token holds the session keys; nothing here prints, logs or returns any part of it,
// and the keys are wiped when the client goes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "transport/connect_token.h"
#include "transport/datagrams.h"
#include "transport/framing.h"
#include "transport/netcode_client.h"
#include "transport/udp_socket.h"

namespace quill {

enum class TransportState { Connecting, Connected, Disconnected };

class TransportClient {
public:
    // Datagrams one update reads at most, the rest waiting for the next: enough for a snapshot
    // burst; more in one update would let a flood hold the frame.
    static constexpr int MAX_DATAGRAMS_PER_UPDATE = 8192;

    // Starts connecting to the token's first IPv4 server at `now`; the keys of `token` are wiped
    // (the client holds the only copy). Fails only when libsodium cannot start.
    static Result<TransportClient> create(ConnectToken&& token, UdpSocket socket, std::vector<ChannelConfig> channels,
                                          double now);

    // Reads and handles every waiting datagram (those not from the server's address and port
    // are dropped), then sends what netcode has due and applies its deadlines. Returns the error
    // once the connection has ended; before that it succeeds.
    Status update(double now);

    // Queues a message on a channel; false when it was not queued (unreliable channel full,
    // connection ended, unknown channel). A reliable channel past its limit ends the connection.
    bool send_message(uint8_t channel_id, std::span<const uint8_t> bytes);
    // The next message of a channel, reliable ones in send order, or nothing.
    std::optional<std::vector<uint8_t>> receive_message(uint8_t channel_id);
    // Builds this pass's packets (up to 60,000 bytes of messages, plus the ack) and sends them,
    // while connected. A failed send is reported but changes nothing else.
    Status send_packets();

    // Sends netcode's ten disconnect packets and ends the connection (for shutting down a
    // connection that must end now; not for leaving a match, see above).
    void disconnect();

    TransportState state() const;
    bool is_connected() const { return state() == TransportState::Connected; }
    bool is_disconnected() const { return state() == TransportState::Disconnected; }
    // Why the connection ended, e.g. "connection timed out"; empty while it lives.
    const std::string& error() const { return error_; }

    int socket_fd() const { return socket_.fd(); }
    Ipv4Address local_address() const { return socket_.local_address(); }
    const Framing& framing() const { return framing_; }
    NetcodeState netcode_state() const { return netcode_.state(); }

private:
    TransportClient(NetcodeClient netcode, UdpSocket socket, Framing framing, double now);
    void flush_outbox();
    void end(std::string why);

    NetcodeClient netcode_;
    UdpSocket socket_;
    Framing framing_;
    double now_ = 0.0;
    bool ended_ = false;
    std::string error_;
    Datagrams outbox_;
    PacketBatch batch_;
    std::vector<uint8_t> receive_buffer_;
    Status last_send_;
};

}  // namespace quill
