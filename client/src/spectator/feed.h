// The spectator feed: a "spectate-ws" thread that reads a match's WebSocket feed and
// hands every binary message's payload, unchanged and in order, to the spectator screen.
//
// The thread writes four kinds of lines to its log (standard error by default):
//   "[spectate] Connecting to {url}"                 always, first
//   "[spectate] WebSocket connect failed: {error}"   when opening fails, gives up at its time
//                                                     limit or is stopped; then it ends
//   "[spectate] Connected"                            once the handshake is done
//   "[spectate] WebSocket reader exiting"             after a close message, a read error, a stop
//                                                     or a forward nobody receives any more
// It never sends a data message. Text, ping and pong messages are skipped. The channel is
// bounded: when it is full the thread waits, so it stops reading and TCP slows the server down;
// nothing is dropped. The screen ends the feed by dropping its SpectatorFeed (or stopping its
// handle): the connection is closed from our side at once, so the thread ends within moments
// whatever the server does or fails to do, and its read buffer goes with it. After a close
// message, a protocol error or a read error the connection is closed from our side within a
// second if the server does not close it. Dropping the sending end is how the screen learns
// that the feed is over; why opening failed waits in the handle by then.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "spectator/channel.h"
#include "spectator/websocket_client.h"

namespace quill {

// Our cap on one feed message; a larger one ends the feed like any read error.
inline constexpr size_t FEED_MAX_MESSAGE_BYTES = size_t{64} << 20;
// What the channel holds before the thread waits: an honest feed sends 24 frames a second of at
// most a few hundred kilobytes, and the screen takes them every display frame, so these are
// minutes of frames and many seconds of the largest ones.
inline constexpr size_t FEED_MAX_QUEUED_MESSAGES = 4096;
inline constexpr size_t FEED_MAX_QUEUED_BYTES = size_t{128} << 20;
// Opening (TCP, TLS, the upgrade answer, redirects) gives up after this: far sooner than the
// screen's 45 s wait for a first frame, far longer than any honest server takes.
inline constexpr std::chrono::milliseconds FEED_OPEN_TIME_LIMIT{10000};

using FeedSender = Sender<std::vector<uint8_t>>;
using FeedReceiver = Receiver<std::vector<uint8_t>>;

// A feed channel holding at most these many messages and payload bytes (one message always).
std::pair<FeedSender, FeedReceiver> make_feed_channel(size_t max_messages = FEED_MAX_QUEUED_MESSAGES,
                                                      size_t max_bytes = FEED_MAX_QUEUED_BYTES);

// The base without its trailing "/"s, followed by "/ws/spectate".
std::string spectator_feed_url(std::string_view base);

struct FeedOptions {
    size_t max_message_bytes = FEED_MAX_MESSAGE_BYTES;
    std::chrono::milliseconds open_time_limit = FEED_OPEN_TIME_LIMIT;
    // A PEM file trusted besides the system store, for tests against a local wss server only.
    std::string extra_ca_file;
    // Receives each line, line break included. Empty: standard error. Called on the feed thread,
    // so it must own what it touches.
    std::function<void(const std::string&)> log;
};

// What the screen and the feed thread share besides the channel.
struct FeedControl {
    WsCancel cancel;  // the screen's order to end the connection
    std::mutex mutex;
    std::string open_error;  // why opening failed; set before the thread drops its sender
    std::string end_reason;  // why an open feed ended; set before the thread drops its sender
};

// The screen's hold on a feed thread: stop(), dropping the handle or moving another one in ends
// the connection from our side. An empty handle (a test's own channel) does nothing.
class FeedHandle {
public:
    FeedHandle() = default;
    explicit FeedHandle(std::shared_ptr<FeedControl> control) : control_(std::move(control)) {}
    FeedHandle(FeedHandle&&) noexcept = default;
    FeedHandle& operator=(FeedHandle&& other) noexcept;
    FeedHandle(const FeedHandle&) = delete;
    FeedHandle& operator=(const FeedHandle&) = delete;
    ~FeedHandle() { stop(); }

    void stop();
    // Why opening failed once the thread has ended that way ("cancelled" after a stop); empty
    // while it runs and after it has connected.
    std::string open_error() const;
    // Why the open feed ended, once the thread has ended: empty for a plain close by the server
    // (code 1000 without a reason) and for a stop; else the server's close code and reason, or
    // the read error ("feed message not completed within 5 s", "too many control frames", ...).
    std::string end_reason() const;

private:
    std::shared_ptr<FeedControl> control_;
};

struct SpectatorFeed {
    std::string url;      // the feed address, also shown while connecting
    FeedReceiver frames;  // one payload per binary message; Disconnected once the thread ends
    FeedHandle handle;    // dropping the feed ends its connection
};

// Builds the address, creates the channel and starts the "spectate-ws" thread running
// run_spectator_feed (core/background_threads.h: leaving the program ends its connection and
// waits for it). SIGPIPE is ignored from then on. When the system refuses the thread the
// program stops with "Failed to spawn spectate thread".
SpectatorFeed start_spectator_feed(std::string_view base, FeedOptions options = {});

// The thread's body, blocking until the feed ends; see the file comment for its lines. With a
// control, a cancel there ends the connection and a failure to open is kept there.
void run_spectator_feed(std::string url, FeedSender out, FeedOptions options,
                        std::shared_ptr<FeedControl> control = nullptr);

}  // namespace quill
