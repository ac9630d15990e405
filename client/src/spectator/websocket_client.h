// A blocking WebSocket client for ws and wss addresses, as the spectator feed needs it.
//
// Opening sends only the headers the opening handshake requires (Host, Upgrade, Connection,
// Sec-WebSocket-Key, Sec-WebSocket-Version): no authorisation, cookies, user agent, subprotocol
// or extension, and refuses an answer that names an extension or a subprotocol. HTTP redirects
// are followed up to a limit, never from wss to ws. wss verifies the server's chain against the
// system's trusted roots and its name (or IP address) against the host of the address, and sends
// the host as SNI. Opening (TCP connections, TLS and upgrade answers, redirects included) has a
// time limit; name resolution is the system's and only bounded by its own. Reads never time out
// while the connection is open, but another thread can end the connection through a WsCancel;
// pings are answered and pongs dropped inside read(); a message above the size limit is a read
// error, and so is a peer that sends more than it delivers (WsReadLimits).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quill {

// A parsed ws:// or wss:// address.
struct WsUrl {
    bool tls = false;
    std::string host;    // without brackets for an IPv6 literal
    std::string port;    // always set: the scheme's default when the address gives none
    std::string target;  // path and query, at least "/"
    bool operator==(const WsUrl&) const = default;
};

// Accepts "ws://" and "wss://" addresses (scheme case-insensitive) with a host, an optional port
// and an optional path and query; a fragment is dropped. Credentials in the address are refused.
Result<WsUrl> parse_ws_url(std::string_view url);

// Where a redirect's Location leads from `from`: an absolute ws, wss, http or https address
// (http counting as ws, https as wss), a scheme-relative "//host/...", an absolute path or a
// path relative to the current one. Refuses a move from wss to ws.
Result<WsUrl> resolve_redirect(const WsUrl& from, std::string_view location);

// The Host header's value: the host, bracketed when it is an IPv6 literal, and ":port" unless
// the port is the scheme's default.
std::string host_header(const WsUrl& url);

// Lets another thread end a connection that is opening or open: opening then fails with
// "cancelled", and a read blocked on a silent server returns that error at once, the socket
// closed from our side. Shared by the connection's thread and the one that ends it.
class WsCancel {
public:
    // Any thread, any number of times.
    void cancel();
    bool cancelled() const;

    // For the connection: `on_cancel` runs (under this object's lock, from the cancelling
    // thread) when cancel() comes; false, and nothing kept, when it has come already. unwatch()
    // drops it again before what it touches goes away.
    bool watch(std::function<void()> on_cancel);
    void unwatch();

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::function<void()> on_cancel_;
};

// Framing an honest peer may add to each message or control frame (its header, a TLS record's).
inline constexpr uint64_t WS_FRAME_ALLOWANCE_BYTES = 64;

// What a peer may make an open connection's reads cost beyond what it delivers; a read that
// passes one fails with its reason and the socket is closed.
struct WsReadLimits {
    // A message must be done within this time from its first bytes, plus a second for every
    // message_min_bytes_per_second of it received: a message trickled in, or made of endless
    // empty frames, ends here.
    std::chrono::milliseconds message_time_limit{5000};
    uint64_t message_min_bytes_per_second = 16 << 10;
    // Control frames (pings, pongs) are taken at this rate with this burst; each ping costs a
    // pong, so a flood of them ends the connection instead of taking a core.
    uint32_t control_frame_burst = 64;
    uint32_t control_frames_per_second = 10;
    // Bytes beyond payloads and control frames (frame headers, TLS records) may pass
    // WS_FRAME_ALLOWANCE_BYTES a frame and a quarter of the payload by at most this much.
    uint64_t framing_slack_bytes = 64 << 10;
};

struct WsClientOptions {
    size_t max_message_bytes = 64u << 20;
    int max_redirects = 3;
    // For opening as a whole: every connection, TLS and upgrade answer on the way, redirects
    // included.
    std::chrono::milliseconds open_time_limit{10000};
    std::string extra_ca_file;  // a PEM file trusted besides the system store (tests only)
    std::shared_ptr<WsCancel> cancel;  // none: only the server or an error ends the connection
    WsReadLimits read_limits;
};

// A read buffer larger than this is given back after its message: a server that sent one large
// message and then little or nothing must not keep it held.
inline constexpr size_t KEEP_READ_BUFFER_BYTES = size_t{1} << 20;

struct WsMessage {
    bool binary = false;
    std::vector<uint8_t> payload;
};

class WsConnection {
public:
    // Resolves, connects, does TLS for wss and the opening handshake, following redirects.
    // The error text names what failed (resolution, connection, certificate, HTTP status, ...).
    static Result<WsConnection> open(std::string_view url, const WsClientOptions& options);

    WsConnection(WsConnection&&) noexcept;
    WsConnection& operator=(WsConnection&&) noexcept;
    ~WsConnection();

    // Blocks until the next text or binary message. Fails when the peer closes ("closed" for a
    // plain close, else "closed by the server: {code} {reason}"), when a read limit is passed, when
    // the connection is cancelled ("cancelled") or on any read error (connection lost, protocol
    // violation such as a text message that is not UTF-8, TLS failure, message too big). Once a
    // close message has come or a violation has been answered with one, it waits at most a
    // second for the server to end the TCP connection and then closes the socket itself. A read
    // buffer grown past KEEP_READ_BUFFER_BYTES for a large message is given back after it.
    Result<WsMessage> read();
    // The bytes held for reading between messages: at most KEEP_READ_BUFFER_BYTES after read().
    size_t read_buffer_capacity() const;

    // Ends the connection: answers or starts the closing handshake, waiting at most 2 s for the
    // peer (not at all once cancelled), then closes the socket. Never fails.
    void close();

    struct Impl;

private:
    explicit WsConnection(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace quill
