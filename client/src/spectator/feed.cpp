// The spectator feed: a "spectate-ws" thread that reads a match's WebSocket feed and
// hands every binary message's payload, unchanged and in order, to the spectator screen.
#include "spectator/feed.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <utility>

#include "core/background_threads.h"
#include "core/diagnostics.h"
#include "web/service_text.h"

namespace quill {

std::string spectator_feed_url(std::string_view base) {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    return std::string(base) + "/ws/spectate";
}

std::pair<FeedSender, FeedReceiver> make_feed_channel(size_t max_messages, size_t max_bytes) {
    return make_bounded_channel<std::vector<uint8_t>>({max_messages, max_bytes},
                                                      [](const std::vector<uint8_t>& m) { return m.size(); });
}

FeedHandle& FeedHandle::operator=(FeedHandle&& other) noexcept {
    if (this != &other) {
        stop();
        control_ = std::move(other.control_);
    }
    return *this;
}

void FeedHandle::stop() {
    if (control_) control_->cancel.cancel();
}

std::string FeedHandle::open_error() const {
    if (!control_) return "";
    std::lock_guard lock(control_->mutex);
    return control_->open_error;
}

std::string FeedHandle::end_reason() const {
    if (!control_) return "";
    std::lock_guard lock(control_->mutex);
    return control_->end_reason;
}

namespace {

// An error text of the feed as the visit keeps and shows it. Opening's errors may quote the
// server at length (an HTTP reason phrase, a redirect's Location, a subprotocol); a read's are
// short, a close reason holding at most 123 bytes, but are kept the same way.
std::string feed_error_text(std::string_view text) { return service_text(text); }

}  // namespace

void run_spectator_feed(std::string url, FeedSender out, FeedOptions options, std::shared_ptr<FeedControl> control) {
    const auto log = [&](const std::string& line) {
        if (options.log) options.log(line);
        else diag_text(line);
    };
    log("[spectate] Connecting to " + url + "\n");
    WsClientOptions client;
    client.max_message_bytes = options.max_message_bytes;
    client.open_time_limit = options.open_time_limit;
    client.extra_ca_file = options.extra_ca_file;
    if (control) client.cancel = std::shared_ptr<WsCancel>(control, &control->cancel);
    Result<WsConnection> opened = WsConnection::open(url, client);
    if (!opened) {
        if (control) {
            std::lock_guard lock(control->mutex);
            control->open_error = feed_error_text(opened.message());
        }
        log("[spectate] WebSocket connect failed: " + opened.message() + "\n");
        return;
    }
    WsConnection& ws = *opened;
    log("[spectate] Connected\n");
    while (true) {
        Result<WsMessage> m = ws.read();
        if (!m) {  // a close message or any read error
            if (control && m.message() != "closed" && m.message() != "cancelled") {
                std::lock_guard lock(control->mutex);
                control->end_reason = feed_error_text(m.message());  // it may quote the server
            }
            break;
        }
        if (!m->binary) continue;
        if (!out.send(std::move(m->payload))) break;  // the screen is gone
    }
    log("[spectate] WebSocket reader exiting\n");
    ws.close();
}

SpectatorFeed start_spectator_feed(std::string_view base, FeedOptions options) {
    // The feed writes to a socket the server may have closed: report that as an error, never
    // as a signal that ends the program.
    std::signal(SIGPIPE, SIG_IGN);
    std::string url = spectator_feed_url(base);
    auto [sender, receiver] = make_feed_channel();
    auto control = std::make_shared<FeedControl>();
    try {
        // Leaving the program closes the connection and waits for the thread before clean-up.
        start_background_thread(
            "spectate-ws",
            [url, sender = std::make_shared<FeedSender>(std::move(sender)), options = std::move(options), control] {
                run_spectator_feed(url, std::move(*sender), options, control);
            },
            [control] { control->cancel.cancel(); }, AtExit::Stop);
    } catch (const std::system_error&) {
        diag_text("Failed to spawn spectate thread\n");
        end_output_streams();
        std::_Exit(EXIT_FAILURE);
    }
    return {std::move(url), std::move(receiver), FeedHandle(std::move(control))};
}

}  // namespace quill
