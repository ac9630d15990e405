// A blocking WebSocket client for ws and wss addresses, as the spectator feed needs it.
#include "spectator/websocket_client.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/ascii.h"

namespace quill {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace {

const char* default_port(bool tls) { return tls ? "443" : "80"; }

// Splits "host[:port]" or "[v6]:port" of an authority; false when it is malformed.
bool split_authority(std::string_view authority, bool tls, WsUrl& out) {
    if (authority.empty()) return false;
    std::string_view host = authority;
    std::string_view port;
    if (authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = authority.substr(1, close - 1);
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            port = rest.substr(1);
        }
    } else if (const size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty()) return false;
    if (!port.empty()) {
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        const int value = std::stoi(std::string(port));
        if (value < 1 || value > 65535) return false;
    }
    out.tls = tls;
    out.host = std::string(host);
    out.port = port.empty() ? default_port(tls) : std::string(port);
    return true;
}

// Everything after the scheme's "//": authority, then path and query.
Result<WsUrl> parse_after_scheme(std::string_view rest, bool tls, std::string_view original) {
    if (const size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    const size_t path_at = rest.find_first_of("/?");
    const std::string_view authority = rest.substr(0, path_at);
    if (authority.find('@') != std::string_view::npos)
        return Error{"credentials in the address are not supported: " + std::string(original)};
    WsUrl url;
    if (!split_authority(authority, tls, url)) return Error{"invalid address: " + std::string(original)};
    url.target = path_at == std::string_view::npos ? "/" : std::string(rest.substr(path_at));
    if (url.target.front() == '?') url.target.insert(0, "/");
    return url;
}

}  // namespace

Result<WsUrl> parse_ws_url(std::string_view url) {
    const size_t sep = url.find("://");
    if (sep == std::string_view::npos) return Error{"invalid address: " + std::string(url)};
    const std::string scheme = ascii_lower(url.substr(0, sep));
    if (scheme != "ws" && scheme != "wss") return Error{"unsupported scheme \"" + scheme + "\" in " + std::string(url)};
    return parse_after_scheme(url.substr(sep + 3), scheme == "wss", url);
}

Result<WsUrl> resolve_redirect(const WsUrl& from, std::string_view location) {
    Result<WsUrl> to = Error{""};
    if (const size_t sep = location.find("://"); sep != std::string_view::npos &&
                                                 location.find_first_of("/?#") > sep) {
        const std::string scheme = ascii_lower(location.substr(0, sep));
        bool tls = false;
        if (scheme == "wss" || scheme == "https") tls = true;
        else if (scheme != "ws" && scheme != "http")
            return Error{"redirect to an unsupported scheme: " + std::string(location)};
        to = parse_after_scheme(location.substr(sep + 3), tls, location);
    } else if (location.starts_with("//")) {
        to = parse_after_scheme(location.substr(2), from.tls, location);
    } else {
        WsUrl url = from;
        if (location.starts_with("/")) {
            url.target = std::string(location);
        } else {
            // Relative to the directory of the current path (its query dropped).
            const std::string path = from.target.substr(0, from.target.find('?'));
            url.target = path.substr(0, path.rfind('/') + 1) + std::string(location);
        }
        if (const size_t hash = url.target.find('#'); hash != std::string::npos) url.target.resize(hash);
        if (url.target.empty()) url.target = "/";
        to = std::move(url);
    }
    if (!to) return to;
    if (from.tls && !to->tls) return Error{"refused a redirect from wss to ws: " + std::string(location)};
    return to;
}

std::string host_header(const WsUrl& url) {
    const bool v6 = url.host.find(':') != std::string::npos;
    std::string h = v6 ? "[" + url.host + "]" : url.host;
    if (url.port != default_port(url.tls)) h += ":" + url.port;
    return h;
}

// Counts the bytes read from the socket (TLS records included), so a read can tell what a peer
// sends from what it delivers; never limits anything.
class ReadCount {
public:
    uint64_t bytes() const { return bytes_; }

private:
    friend class beast::rate_policy_access;
    static size_t available_read_bytes() { return SIZE_MAX; }
    static size_t available_write_bytes() { return SIZE_MAX; }
    void transfer_read_bytes(size_t n) { bytes_ += n; }
    static void transfer_write_bytes(size_t) {}
    static void on_timer() {}
    uint64_t bytes_ = 0;
};

using CountedTcp = beast::basic_stream<tcp, net::any_io_executor, ReadCount>;
using PlainWs = websocket::stream<CountedTcp>;
using TlsWs = websocket::stream<beast::ssl_stream<CountedTcp>>;

void WsCancel::cancel() {
    std::lock_guard lock(mutex_);
    if (cancelled_) return;
    cancelled_ = true;
    if (on_cancel_) on_cancel_();
}

bool WsCancel::cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

bool WsCancel::watch(std::function<void()> on_cancel) {
    std::lock_guard lock(mutex_);
    if (cancelled_) return false;
    on_cancel_ = std::move(on_cancel);
    return true;
}

void WsCancel::unwatch() {
    std::lock_guard lock(mutex_);
    on_cancel_ = nullptr;
}

struct WsConnection::Impl {
    net::io_context ioc;
    ssl::context tls{ssl::context::tls_client};
    std::variant<std::monostate, std::unique_ptr<PlainWs>, std::unique_ptr<TlsWs>> ws;
    beast::flat_buffer buffer;
    std::shared_ptr<WsCancel> cancel;
    WsReadLimits limits;
    // What the peer has delivered since the upgrade, to weigh what it sent against: message
    // payloads, control frames (headers included) and the frames counted for their headers.
    uint64_t raw_at_open = 0;
    uint64_t payload_bytes = 0;
    uint64_t control_bytes = 0;
    uint64_t frames = 0;
    double control_tokens = 0;
    std::chrono::steady_clock::time_point tokens_at{};
    std::string limit_error;  // why a read limit ended the connection
    bool close_received = false;  // the server's close message came (its reason in the stream)

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    // Before the io_context goes: a cancel that comes later must not post to it.
    ~Impl() {
        if (cancel) cancel->unwatch();
    }
};

namespace {

// One attempt at one address: connected, told to go elsewhere, or failed.
struct Attempt {
    bool connected = false;
    std::string location;  // a redirect when not empty
    std::string error;
};

bool is_redirect(unsigned status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Chain and name checks for wss: the name (or IP address) must match the certificate, and a
// host name goes out as SNI.
bool prepare_tls(SSL* ssl, const std::string& host, std::string& error) {
    boost::system::error_code not_an_ip;
    net::ip::make_address(host, not_an_ip);
    if (not_an_ip) {
        if (SSL_set_tlsext_host_name(ssl, host.c_str()) != 1 || SSL_set1_host(ssl, host.c_str()) != 1) {
            error = "cannot set the TLS host name " + host;
            return false;
        }
    } else if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) != 1) {
        error = "cannot set the TLS address " + host;
        return false;
    }
    return true;
}

bool cancelled(const WsConnection::Impl& c) { return c.cancel && c.cancel->cancelled(); }

// Ends whatever the connection's stream is doing: its pending operations complete with an error.
// Runs on the connection's own thread, inside its io_context.
void drop_stream(WsConnection::Impl& c) {
    std::visit(
        [](auto& ws) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(ws)>, std::monostate>)
                beast::get_lowest_layer(*ws).close();
        },
        c.ws);
}

// Runs what was just started to its end, and a cancel's drop_stream if one has come.
void run_all(net::io_context& ioc) {
    ioc.restart();
    ioc.run();
}

std::string duration_text(std::chrono::milliseconds d) {
    if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
    return std::to_string(d.count()) + " ms";
}

// A failed step of opening: cancelled, out of time, or the error itself.
std::string failure(const WsConnection::Impl& c, const std::string& step, boost::system::error_code ec,
                    const WsClientOptions& options) {
    if (cancelled(c)) return "cancelled";
    if (ec == beast::error::timeout) return step + ": no answer within " + duration_text(options.open_time_limit);
    return step + ": " + ec.message();
}

// The asynchronous handshake, run to its end: unlike the blocking one (Boost 1.74), it hands
// out a declined response, whose status and Location the redirects need. Beast's request holds
// only the headers RFC 6455 requires (no decorator, no deflate offer), so an answer that names
// an extension or a subprotocol is one we cannot take (Beast itself would accept it).
template <typename Stream>
Attempt handshake(WsConnection::Impl& c, Stream& ws, const WsUrl& url, const WsClientOptions& options) {
    ws.read_message_max(options.max_message_bytes);
    websocket::response_type res;
    boost::system::error_code ec;
    ws.async_handshake(res, host_header(url), url.target, [&ec](boost::system::error_code e) { ec = e; });
    run_all(c.ioc);
    if (!ec) {
        if (const auto e = res.find(http::field::sec_websocket_extensions); e != res.end())
            return {false, "", "handshake failed: the server answered with an extension we did not ask for: " +
                                   std::string(e->value())};
        if (const auto p = res.find(http::field::sec_websocket_protocol); p != res.end())
            return {false, "", "handshake failed: the server answered with a subprotocol we did not ask for: " +
                                   std::string(p->value())};
        return {true, "", ""};
    }
    if (ec == websocket::error::upgrade_declined && !cancelled(c)) {
        const unsigned status = res.result_int();
        const auto location = res.find(http::field::location);
        if (is_redirect(status) && location != res.end() && !location->value().empty())
            return {false, std::string(location->value()), ""};
        return {false, "", "HTTP error: " + std::to_string(status) + " " + std::string(res.reason())};
    }
    return {false, "", failure(c, "handshake failed", ec, options)};
}

// TCP, TLS for wss, then the upgrade, all by `deadline`.
template <typename Stream>
Attempt connect_and_upgrade(WsConnection::Impl& c, Stream& ws, const WsUrl& url,
                            const tcp::resolver::results_type& endpoints, const WsClientOptions& options,
                            std::chrono::steady_clock::time_point deadline) {
    auto& tcp_layer = beast::get_lowest_layer(ws);
    tcp_layer.expires_at(deadline);  // for every read and write from here to the end of the upgrade
    boost::system::error_code ec;
    tcp_layer.async_connect(endpoints, [&ec](boost::system::error_code e, const tcp::endpoint&) { ec = e; });
    run_all(c.ioc);
    if (ec) return {false, "", failure(c, "cannot connect to " + host_header(url), ec, options)};
    if constexpr (std::is_same_v<Stream, TlsWs>) {
        std::string error;
        if (!prepare_tls(ws.next_layer().native_handle(), url.host, error)) return {false, "", error};
        ws.next_layer().async_handshake(ssl::stream_base::client, [&ec](boost::system::error_code e) { ec = e; });
        run_all(c.ioc);
        if (ec) return {false, "", failure(c, "TLS handshake failed", ec, options)};
    }
    Attempt a = handshake(c, ws, url, options);
    if (a.connected) {
        tcp_layer.expires_never();  // reads wait as long as the feed is silent
        c.raw_at_open = tcp_layer.rate_policy().bytes();
        c.control_tokens = c.limits.control_frame_burst;
        c.tokens_at = std::chrono::steady_clock::now();
    }
    return a;
}

// One address. Its stream goes into the connection at once, where a cancel finds it.
Attempt attempt(WsConnection::Impl& c, const WsUrl& url, const WsClientOptions& options,
                std::chrono::steady_clock::time_point deadline) {
    boost::system::error_code ec;
    tcp::resolver resolver(c.ioc);
    const auto endpoints = resolver.resolve(url.host, url.port, ec);
    if (cancelled(c)) return {false, "", "cancelled"};
    if (ec) return {false, "", "cannot resolve " + url.host + ": " + ec.message()};
    if (!url.tls) {
        PlainWs& ws = *c.ws.emplace<std::unique_ptr<PlainWs>>(std::make_unique<PlainWs>(c.ioc));
        return connect_and_upgrade(c, ws, url, endpoints, options, deadline);
    }
    TlsWs& ws = *c.ws.emplace<std::unique_ptr<TlsWs>>(std::make_unique<TlsWs>(c.ioc, c.tls));
    return connect_and_upgrade(c, ws, url, endpoints, options, deadline);
}

}  // namespace

WsConnection::WsConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WsConnection::WsConnection(WsConnection&&) noexcept = default;
WsConnection& WsConnection::operator=(WsConnection&&) noexcept = default;
WsConnection::~WsConnection() = default;

size_t WsConnection::read_buffer_capacity() const { return impl_ ? impl_->buffer.capacity() : 0; }

Result<WsConnection> WsConnection::open(std::string_view address, const WsClientOptions& options) {
    Result<WsUrl> url = parse_ws_url(address);
    if (!url) return std::move(url).error();
    auto impl = std::make_unique<Impl>();
    boost::system::error_code ec;
    impl->tls.set_default_verify_paths(ec);
    if (ec) return Error{"cannot load the system's trusted certificates: " + ec.message()};
    if (!options.extra_ca_file.empty()) {
        impl->tls.load_verify_file(options.extra_ca_file, ec);
        if (ec) return Error{"cannot load " + options.extra_ca_file + ": " + ec.message()};
    }
    impl->tls.set_verify_mode(ssl::verify_peer);
    const auto deadline = std::chrono::steady_clock::now() + options.open_time_limit;
    impl->cancel = options.cancel;
    impl->limits = options.read_limits;
    // The cancel comes from another thread: it hands the stream's end to this one's io_context.
    if (impl->cancel && !impl->cancel->watch([c = impl.get()] { net::post(c->ioc, [c] { drop_stream(*c); }); }))
        return Error{"cancelled"};
    for (int redirects = 0;; ++redirects) {
        const Attempt a = attempt(*impl, *url, options, deadline);
        if (a.connected) return WsConnection(std::move(impl));
        impl->ws = std::monostate{};  // closes the socket
        if (a.location.empty()) return Error{a.error};
        if (redirects == options.max_redirects)
            return Error{"too many redirects (more than " + std::to_string(options.max_redirects) + ")"};
        url = resolve_redirect(*url, a.location);
        if (!url) return std::move(url).error();
    }
}

namespace {

// "closed" for a plain close (code 1000, or none, without a reason); else "closed by the
// server: {code} {reason}".
std::string closed_text(const websocket::close_reason& r) {
    const auto code = static_cast<unsigned>(r.code);
    if ((r.code == websocket::close_code::normal || r.code == websocket::close_code::none) && r.reason.empty())
        return "closed";
    std::string text = "closed by the server: " + std::to_string(code);
    if (!r.reason.empty()) text += " " + std::string(r.reason.data(), r.reason.size());
    return text;
}

// How long our side waits for the server to close TCP once the WebSocket is closing.
constexpr std::chrono::seconds CLOSE_WAIT{1};
// Spends one of the peer's control-frame tokens, refilled at the limits' rate up to its burst;
// false once none is left.
bool take_control_token(WsConnection::Impl& c) {
    const auto now = std::chrono::steady_clock::now();
    const double refill = std::chrono::duration<double>(now - c.tokens_at).count() * c.limits.control_frames_per_second;
    c.control_tokens = std::min<double>(c.limits.control_frame_burst, c.control_tokens + refill);
    c.tokens_at = now;
    if (c.control_tokens < 1.0) return false;
    c.control_tokens -= 1.0;
    return true;
}

// The bytes the peer sent since the upgrade beyond what it delivered (payloads, control frames)
// and the allowance for honest framing: above 0, its frames carry (next to) nothing.
int64_t framing_excess(const WsConnection::Impl& c, uint64_t raw, size_t partial_payload) {
    const uint64_t payload = c.payload_bytes + partial_payload;
    const uint64_t allowed = c.limits.framing_slack_bytes + payload / 4 + c.frames * WS_FRAME_ALLOWANCE_BYTES;
    return static_cast<int64_t>(raw - c.raw_at_open) -
           static_cast<int64_t>(payload + c.control_bytes + allowed);
}

// One message, read on the connection's own io_context. Once the stream leaves the open state
// (a close message came, or a protocol violation made it send one) Beast waits for the server to
// end the TCP connection, without a time limit of its own in a read: after CLOSE_WAIT we end it.
// What the peer sends is weighed after every wake-up: too many control frames, framing that
// delivers nothing, or a message not done within its time end the connection (limit_error).
// A message's clock starts with its first bytes that are not a control frame, or at once when
// an earlier read already took its start from the socket (no new bytes may ever come for it).
template <typename Ws>
boost::system::error_code read_message(WsConnection::Impl& c, Ws& ws, beast::flat_buffer& buffer) {
    net::io_context& ioc = c.ioc;
    auto& tcp_layer = beast::get_lowest_layer(ws);
    const auto end_for = [&](std::string why) {
        if (c.limit_error.empty()) c.limit_error = std::move(why);
        boost::system::error_code ignored;
        tcp_layer.socket().close(ignored);
    };
    ws.control_callback([&](websocket::frame_type kind, beast::string_view payload) {
        if (kind == websocket::frame_type::close) c.close_received = true;
        c.control_bytes += payload.size() + 2;  // a server's control frame: 2 header bytes, no mask
        c.frames += 1;
        if (!take_control_token(c)) end_for("too many control frames");
    });
    boost::system::error_code ec = net::error::operation_aborted;
    bool done = false;
    ws.async_read(buffer, [&](boost::system::error_code e, size_t) {
        ec = e;
        done = true;
    });
    net::steady_timer give_up(ioc);
    net::steady_timer message_clock(ioc);
    bool closing = false;
    std::optional<std::chrono::steady_clock::time_point> started;
    std::chrono::steady_clock::time_point deadline{};
    uint64_t raw_seen = tcp_layer.rate_policy().bytes();
    uint64_t control_seen = c.control_bytes;
    const auto arm_clock = [&] {
        const auto more = std::chrono::milliseconds(buffer.size() * 1000 / c.limits.message_min_bytes_per_second);
        const auto at = *started + c.limits.message_time_limit + more;
        if (at == deadline) return;
        deadline = at;
        message_clock.expires_at(at);
        message_clock.async_wait([&, limit = c.limits.message_time_limit](boost::system::error_code e) {
            if (e) return;  // moved on, or the read ended in time
            end_for("a message not completed within " + duration_text(limit));
        });
    };
    // Beast has begun a message once it has read a data frame's header.
    const auto begun = [&] { return !ws.is_message_done(); };
    if (!done && begun()) {
        started = std::chrono::steady_clock::now();
        arm_clock();
    }
    ioc.restart();
    while (!done && ioc.run_one() > 0) {
        const uint64_t raw = tcp_layer.rate_policy().bytes();
        const bool data_bytes = raw - raw_seen > c.control_bytes - control_seen;
        raw_seen = raw;
        control_seen = c.control_bytes;
        if (done) break;
        if (!closing && c.limit_error.empty()) {
            if (!started && (data_bytes || begun())) started = std::chrono::steady_clock::now();
            if (started) arm_clock();
            if (framing_excess(c, raw, buffer.size()) > 0) end_for("frames that carry no data");
        }
        if (closing || ws.is_open()) continue;
        closing = true;
        // First our side of TCP is shut, so the closing handshake's read ends as at the server's
        // end and the read keeps its own outcome (the close, or the violation Beast found); should
        // that not end it (TLS), the socket is closed a moment later.
        give_up.expires_after(CLOSE_WAIT);
        give_up.async_wait([&ws, &give_up](boost::system::error_code e) {
            if (e) return;  // cancelled: the read ended in time
            boost::system::error_code ignored;
            beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
            give_up.expires_after(CLOSE_WAIT);
            give_up.async_wait([&ws](boost::system::error_code e2) {
                if (e2) return;
                boost::system::error_code ignored2;
                beast::get_lowest_layer(ws).socket().close(ignored2);
            });
        });
    }
    give_up.cancel();
    message_clock.cancel();
    ioc.restart();
    ioc.run();  // the cancelled waits complete before the timers go away
    ws.control_callback();  // it holds this call's locals
    if (!ec) {
        c.payload_bytes += buffer.size();
        c.frames += 1;
    }
    return ec;
}

}  // namespace

Result<WsMessage> WsConnection::read() {
    return std::visit(
        [&](auto& ws) -> Result<WsMessage> {
            if constexpr (std::is_same_v<std::decay_t<decltype(ws)>, std::monostate>) {
                return Error{"not connected"};
            } else {
                beast::flat_buffer& buffer = impl_->buffer;
                buffer.consume(buffer.size());
                const boost::system::error_code ec = read_message(*impl_, *ws, buffer);
                if (cancelled(*impl_)) return Error{"cancelled"};
                if (!impl_->limit_error.empty()) return Error{impl_->limit_error};
                // However the closing handshake then ended (the server kept TCP open, say).
                if (ec == websocket::error::closed || impl_->close_received) return Error{closed_text(ws->reason())};
                if (ec) return Error{ec.message()};
                const auto data = buffer.cdata();
                const auto* bytes = static_cast<const uint8_t*>(data.data());
                WsMessage m{ws->got_binary(), std::vector<uint8_t>(bytes, bytes + data.size())};
                buffer.consume(buffer.size());
                if (buffer.capacity() > KEEP_READ_BUFFER_BYTES) buffer.shrink_to_fit();
                return m;
            }
        },
        impl_->ws);
}

void WsConnection::close() {
    if (!impl_) return;
    std::visit(
        [&](auto& ws) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(ws)>, std::monostate>) {
                if (ws->is_open() && !cancelled(*impl_)) {
                    // Bounded: a peer that never answers the close must not hold the thread.
                    beast::get_lowest_layer(*ws).expires_after(std::chrono::seconds(2));
                    ws->async_close(websocket::close_code::normal, [](boost::system::error_code) {});
                    impl_->ioc.restart();
                    impl_->ioc.run();
                }
                boost::system::error_code ignored;
                beast::get_lowest_layer(*ws).socket().close(ignored);
            }
        },
        impl_->ws);
    impl_->ws = std::monostate{};
}

}  // namespace quill
