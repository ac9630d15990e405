// Blocking HTTPS requests on libcurl: a fresh client per request, verified TLS, bounded answers.
//
// Safe from any thread once init_web_requests() has run (call it before starting threads).
// Only https is used, except plain http to this machine (local test services); redirects are
// followed by the same rule, never from https down to http, and the bearer token is dropped
// when a redirect leads to another scheme, host or port; only the final answer's body is read,
// and once it has begun, header lines (a chunked body's trailers) no longer change the answer.
// Every request has a connect and a total time-out. What a service sends is capped: status
// lines, headers, interim answers and trailers of all hops together stop the request once they
// pass MAX_HEADER_BYTES, and bodies above max_answer_bytes fail as read errors (a chunked body's
// framing libcurl reads itself, keeping nothing of it). A body that delivers no byte for
// ANSWER_STALL_LIMIT_MS fails, whatever else the service sends (framing, trailers), and so does
// one that takes ANSWER_CPU_LIMIT_MS of the thread's CPU time without a byte of its body. An answer of
// status 400 or above is read only as far as ERROR_EXCERPT_BYTES of its body, from which the
// service's reason is taken.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "core/json.h"
#include "core/result.h"

namespace quill {

// The defaults for requests the table gives no time-out: a silent service holds a request's
// thread for seconds, never for good.
inline constexpr uint32_t DEFAULT_CONNECT_TIMEOUT_MS = 5'000;
inline constexpr uint32_t DEFAULT_TOTAL_TIMEOUT_MS = 15'000;
inline constexpr size_t MAX_ANSWER_BYTES = size_t{4} << 20;
// Everything of a request's answers but the final body (status lines, headers, interim answers,
// trailers; every redirect's too): honest services send a few KiB, one that never stops ends
// the request here instead of filling memory until the time-out.
inline constexpr size_t MAX_HEADER_BYTES = size_t{256} << 10;
inline constexpr int MAX_REDIRECTS = 10;
// A body that delivers nothing for this long ends: a service may trickle or frame endlessly, but
// not for the whole time-out at the cost of a core.
inline constexpr uint32_t ANSWER_STALL_LIMIT_MS = 5'000;
// The request thread's CPU time an answer may take without delivering a byte of its body (from
// the request's start, or from the body's latest byte): what libcurl parses meanwhile (a
// chunk-size line that never ends, sent at full speed) would otherwise cost a core until the
// stall limit. Honest answers take a few milliseconds of it (TLS included).
inline constexpr uint32_t ANSWER_CPU_LIMIT_MS = 250;
// What libcurl reads from the socket at a time: the progress callback, which checks the bound
// above, comes after each read, so one read's parsing is all the bound may be overrun by.
inline constexpr long RECEIVE_BUFFER_BYTES = 16 * 1024;
// What an error answer's body is read for its reason: the rest is never read.
inline constexpr size_t ERROR_EXCERPT_BYTES = size_t{4} << 10;

enum class HttpMethod : uint8_t { Get, Post, Delete };

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    std::string url;
    std::optional<std::string> bearer_token;  // "Authorization: Bearer {}"
    std::optional<std::string> json_body;     // sent with "Content-Type: application/json"
    uint32_t connect_timeout_ms = DEFAULT_CONNECT_TIMEOUT_MS;
    uint32_t total_timeout_ms = DEFAULT_TOTAL_TIMEOUT_MS;  // over all redirects
    size_t max_answer_bytes = MAX_ANSWER_BYTES;
    // Tests only: trust the certificates of this CA file instead of the system's.
    std::string test_ca_file;
};

// Transport: no answer's status line (no connection, TLS failure, time-out, refused address or
// token), or HTTP status 400 and above ("HTTP status N", then ": " and the service's reason when
// its error body gives one: the "error" or "message" text of a JSON object or the first line of
// a plain text; cut to MAX_SERVICE_TEXT_CHARS). Read: any failure once the answer's status line has
// arrived (cut short, timed out, no body byte for ANSWER_STALL_LIMIT_MS: "no answer bytes for
// 5 s", or for ANSWER_CPU_LIMIT_MS of CPU time: "answer took 250 ms of CPU time without a body
// byte"), or the answer is not UTF-8 text or too long. Parse: not JSON,
// or a field the caller requires is missing.
enum class WebFailure : uint8_t { Transport, Read, Parse };

struct WebError {
    WebFailure kind = WebFailure::Transport;
    std::string message;
    // Transport only: the connection was made, so the request may have reached the service,
    // though no answer's status line came back (connection lost, timed out). What it did with
    // the request is unknown.
    bool request_sent = false;
};

// A failure as a screen says it, in the live list's words: "Read error: {}" for an answer that
// came but could not be read, "Parse error: {}" for one that is not JSON or not what was asked
// for; a Transport error (the service did not answer) is its own text.
std::string web_failure_text(const WebError& e);

// A value or a WebError.
template <typename T>
using WebResult = Result<T, WebError>;

// What a reader made of an answer that came: its value, or its refusal as a Parse error.
template <typename T>
WebResult<T> read_answer(Result<T> read) {
    if (!read) return WebError{WebFailure::Parse, read.message()};
    return std::move(read).value();
}

struct WebDone {};
using WebStatus = WebResult<WebDone>;

// How often a request on its way looks at its cancel flag: a cut request has ended on our side
// (its connection closed) within this, whatever the service does.
inline constexpr int CANCEL_LOOK_MS = 50;

// While it lives, every request this thread sends ends within CANCEL_LOOK_MS after `cancelled`
// is set, failing as a Transport error "cancelled". Scopes nest; the flag must outlive the scope.
class RequestCancelScope {
public:
    explicit RequestCancelScope(const std::atomic<bool>& cancelled);
    ~RequestCancelScope();
    RequestCancelScope(const RequestCancelScope&) = delete;
    RequestCancelScope& operator=(const RequestCancelScope&) = delete;

private:
    const std::atomic<bool>* outer_;
};

// Sets up libcurl once per process; later calls do nothing. Requests call it too, but only a
// call before any thread starts makes the set-up itself thread-safe.
void init_web_requests();

// Sends the request; the transfer ends with the answer's headers, its body is not read.
WebStatus send_request(const HttpRequest& request);
// The answer's body as UTF-8 text.
WebResult<std::string> fetch_text(const HttpRequest& request);
// The answer's body parsed as JSON (the strict parser's errors; nesting limited).
WebResult<JsonDocument> fetch_json(const HttpRequest& request);

// A streamed download: on_start once with the "Content-Length" reading (parse_content_length)
// when the answer's headers are complete, then the body in pieces of at most 64 KiB; on_bytes
// returning false stops the download with a Read error. max_answer_bytes does not apply;
// MAX_HEADER_BYTES does. A "Content-Length" above max_content_length stops the download with a
// Read error right after on_start, before any of its body is read.
struct DownloadSink {
    std::function<void(uint64_t content_length)> on_start;
    std::function<bool(std::span<const uint8_t> bytes)> on_bytes;
    uint64_t max_content_length = UINT64_MAX;
};
// The number of body bytes received.
WebResult<uint64_t> download(const HttpRequest& request, const DownloadSink& sink);

// False when the token holds a control character (below 0x20, or DEL): such a token can never
// go into a header.
bool token_fits_header(std::string_view token);

// "Content-Length" read as an unsigned decimal number with an optional leading "+"; anything
// else (empty, a sign "-", blanks, more than 64 bits) gives 0.
uint64_t parse_content_length(std::string_view value);

}  // namespace quill
