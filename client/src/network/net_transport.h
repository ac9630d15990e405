// The network client's handle on the match transport: opened from the token text, stepped and
// drained once per frame.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "io/net.h"
#include "transport/framing.h"

namespace quill {

class TransportClient;

class NetTransport {
public:
    // Start-up: tolerant base64 of the text (which is wiped here), the netcode 1.02 token, a UDP
    // socket on 0.0.0.0:0, then the transport from `wall_clock_s` (seconds since the Unix
    // epoch). The error is the whole diagnostic line ("[connect] Bad connect token: ...",
    // "[connect] UDP bind failed: ...", "[connect] Transport init failed: ..."); it never
    // holds any part of the token.
    static Result<NetTransport> open(std::string& token_text, double wall_clock_s);

    NetTransport(NetTransport&&) noexcept;
    NetTransport& operator=(NetTransport&&) noexcept;
    ~NetTransport();  // closes the socket; sends nothing

    // Steps to `now` (transport seconds, never going back); false once the connection ended.
    bool update(double now);
    std::optional<std::vector<uint8_t>> receive(uint8_t channel_id);
    // Queues an order-channel message.
    void send(const ClientMessage& m);
    // This pass's packets; failures are ignored.
    void send_packets();

    bool is_connected() const;
    bool is_disconnected() const;
    // Whether order-channel messages still wait for the server's acknowledgement.
    bool orders_unacknowledged() const;
    // How an ended connection is reported: the server's disconnect as "[connect] Disconnected
    // from server", anything else as "[connect] Transport error: {why}".
    std::string end_line() const;

    // For tests: the local port, and the underlying client.
    uint16_t local_port() const;
    TransportClient& client() { return *client_; }

private:
    explicit NetTransport(std::unique_ptr<TransportClient> client);
    std::unique_ptr<TransportClient> client_;
};

}  // namespace quill
