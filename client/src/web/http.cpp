// Blocking HTTPS requests on libcurl: a fresh client per request, verified TLS, bounded answers.
#include "web/http.h"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <time.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <memory>
#include <mutex>

#include "core/bytes.h"
#include "web/address.h"
#include "web/answer_fields.h"
#include "web/service_text.h"

namespace quill {
namespace {

using Clock = std::chrono::steady_clock;

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// The cancel flag of the request running on this thread (RequestCancelScope), if any.
thread_local const std::atomic<bool>* this_thread_cancel = nullptr;

bool cancel_requested() { return this_thread_cancel != nullptr && this_thread_cancel->load(); }


bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

// Where the final answer goes: `start` once with the "Content-Length" text when its headers
// are complete (false refuses the answer there), then `bytes` (false stops the transfer).
// Without `wants_body` the transfer ends at the headers.
struct BodyTarget {
    std::function<bool(std::string_view content_length)> start;
    std::function<bool(const char* data, size_t size)> bytes;
    bool wants_body = true;
};

// Why a hop's transfer was ended from our side.
enum class HopStop : uint8_t {
    None, ErrorStatus, Redirect, HeadersEnough, TargetRefused, HeadersTooLong, Stalled, Burning
};

// One request and its answer, redirects not followed.
struct Hop {
    std::string_view url;
    const BodyTarget* target = nullptr;
    size_t* header_bytes = nullptr;  // the request's bytes outside the final body, every hop's
    long status = 0;  // of the latest status line
    std::string content_length;
    std::string location;    // the first "Location" header, then where the redirect leads
    bool answering = false;  // the status line of the answer itself arrived
    bool started = false;    // the target has seen the answer's headers end
    HopStop stop = HopStop::None;
    // An error answer's body is read as far as ERROR_EXCERPT_BYTES, for the service's reason.
    bool error_answer = false;
    std::string error_excerpt;
    // The body's progress as the stall check last saw it.
    uint64_t body_bytes = 0;
    uint64_t body_bytes_seen = 0;
    Clock::time_point progress_at{};
    // The thread's CPU time when the hop began or its body last delivered a byte.
    std::chrono::nanoseconds cpu_at_progress{};
};

// This thread's CPU time: what libcurl spends on a request runs on the thread that performs it.
std::chrono::nanoseconds thread_cpu_time() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// `location` (absolute, or relative to `base`) as a whole address; unchanged when it cannot be
// read, so the address check refuses it.
std::string resolve_address(std::string_view base, const std::string& location) {
    CURLU* u = curl_url();
    if (u == nullptr) return location;
    std::string out = location;
    char* whole = nullptr;
    if (curl_url_set(u, CURLUPART_URL, std::string(base).c_str(), 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_URL, &whole, 0) == CURLUE_OK) {
        out = whole;
    }
    curl_free(whole);
    curl_url_cleanup(u);
    return out;
}

// "HTTP/1.1 200 OK" -> 200; 0 when there is no three-digit code.
long status_of(std::string_view line) {
    const size_t space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 4) return 0;
    long code = 0;
    for (size_t i = space + 1; i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') return 0;
        code = code * 10 + (line[i] - '0');
    }
    return code;
}

// False, and the hop stopped, once the request's bytes outside the final body pass the cap.
bool count_header_bytes(Hop& hop, size_t n) {
    *hop.header_bytes += n;
    if (*hop.header_bytes <= MAX_HEADER_BYTES) return true;
    hop.stop = HopStop::HeadersTooLong;
    return false;
}

size_t read_header_line(Hop& hop, char* data, size_t n) {
    // Counted before anything else: trailers and interim answers that never end are the same
    // flood as headers that never end, and libcurl keeps every line it hands over until the
    // transfer's end.
    if (!count_header_bytes(hop, n)) return 0;
    // Past the headers libcurl hands over a chunked body's trailers: they may neither start the
    // answer again nor replace its status.
    if (hop.started) return n;
    const std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {  // an interim or a new answer
        hop.status = status_of(line);
        hop.content_length.clear();
        hop.location.clear();
        // An error's body is read only as far as its excerpt, for the service's reason.
        hop.error_answer = hop.status >= 400;
        if (hop.status >= 200 && !is_redirect(hop.status)) hop.answering = true;
        return n;
    }
    if (trim_blanks(line).empty()) {  // the end of one answer's headers
        if (hop.status < 200) return n;  // an interim answer: the real one follows
        if (hop.error_answer) {
            hop.started = true;
            hop.progress_at = Clock::now();
            return n;
        }
        if (is_redirect(hop.status)) {
            if (!hop.location.empty()) {
                // The redirect's page never reaches the reader: the next hop's answer does.
                hop.location = resolve_address(hop.url, hop.location);
                hop.stop = HopStop::Redirect;
                return 0;
            }
            hop.answering = true;  // a redirect without an address is the answer
        }
        if (hop.target->start && !hop.target->start(hop.content_length)) {
            hop.stop = HopStop::TargetRefused;
            return 0;
        }
        hop.started = true;
        hop.progress_at = Clock::now();
        if (!hop.target->wants_body) {
            hop.stop = HopStop::HeadersEnough;
            return 0;
        }
        return n;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return n;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trim_blanks(line.substr(colon + 1));
    if (equals_ignoring_case(name, "content-length")) hop.content_length = std::string(value);
    if (equals_ignoring_case(name, "location") && hop.location.empty()) hop.location = std::string(value);
    return n;
}

size_t read_body_piece(Hop& hop, char* data, size_t bytes) {
    if (!hop.started) {  // not the answer's body
        return count_header_bytes(hop, bytes) ? bytes : CURL_WRITEFUNC_ERROR;
    }
    hop.body_bytes += bytes;
    if (hop.error_answer) {
        const size_t keep = std::min(bytes, ERROR_EXCERPT_BYTES - hop.error_excerpt.size());
        hop.error_excerpt.append(data, keep);
        if (hop.error_excerpt.size() < ERROR_EXCERPT_BYTES) return bytes;
        hop.stop = HopStop::ErrorStatus;  // the rest is nobody's business
        return CURL_WRITEFUNC_ERROR;
    }
    if (!hop.target->bytes(data, bytes)) {
        hop.stop = HopStop::TargetRefused;
        return CURL_WRITEFUNC_ERROR;
    }
    return bytes;
}

// No exception may unwind through libcurl's C frames: one thrown while reading (out of memory, or
// a reader's own) ends the transfer like a refused answer, `refused` being what says so to libcurl.
template <typename Read>
size_t read_or_refuse(Hop& hop, size_t refused, Read read) {
    try {
        return read();
    } catch (...) {
        hop.stop = HopStop::TargetRefused;
        return refused;
    }
}

// Returning anything but the line's size ends the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    Hop& hop = *static_cast<Hop*>(user);
    return read_or_refuse(hop, 0, [&] { return read_header_line(hop, data, size * count); });
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    Hop& hop = *static_cast<Hop*>(user);
    return read_or_refuse(hop, CURL_WRITEFUNC_ERROR, [&] { return read_body_piece(hop, data, size * count); });
}

// Where the progress callback looks: the request's cancel flag, and the hop whose body must
// keep coming.
struct ProgressWatch {
    const std::atomic<bool>* cancel = nullptr;
    Hop* hop = nullptr;
};

// libcurl calls it often while bytes arrive and about once a second while nothing does; non-zero
// ends the transfer. A body that delivers no byte for ANSWER_STALL_LIMIT_MS ends here, whatever
// else the service sends meanwhile (a chunk line that never ends costs a core otherwise).
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const ProgressWatch& w = *static_cast<const ProgressWatch*>(user);
    if (w.cancel != nullptr && w.cancel->load()) return 1;
    Hop& hop = *w.hop;
    const std::chrono::nanoseconds cpu = thread_cpu_time();
    if (hop.body_bytes != hop.body_bytes_seen) {
        hop.body_bytes_seen = hop.body_bytes;
        hop.progress_at = Clock::now();
        hop.cpu_at_progress = cpu;
        return 0;
    }
    // Wall time says nothing of a flood read as fast as it comes: the CPU it costs does.
    if (cpu - hop.cpu_at_progress > std::chrono::milliseconds(ANSWER_CPU_LIMIT_MS)) {
        hop.stop = HopStop::Burning;
        return 1;
    }
    if (!hop.started) return 0;
    const Clock::time_point now = Clock::now();
    if (now - hop.progress_at < std::chrono::milliseconds(ANSWER_STALL_LIMIT_MS)) return 0;
    hop.stop = HopStop::Stalled;
    return 1;
}

void watch_progress(CURL* c, ProgressWatch& watch) {
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &watch);
}

// Runs the transfer to its end, looking at the cancel flag at least every CANCEL_LOOK_MS: a
// cut request (one an undo waits behind) ends that quickly, not at libcurl's progress call,
// which comes about once a second while the service is silent.
CURLcode run_transfer(CURL* c) {
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi) return CURLE_OUT_OF_MEMORY;
    if (curl_multi_add_handle(multi.get(), c) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode rc = CURLE_ABORTED_BY_CALLBACK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            rc = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            for (CURLMsg* m = curl_multi_info_read(multi.get(), &left); m != nullptr;
                 m = curl_multi_info_read(multi.get(), &left)) {
                if (m->msg == CURLMSG_DONE && m->easy_handle == c) rc = m->data.result;
            }
            break;
        }
        if (cancel_requested()) break;
        if (curl_multi_poll(multi.get(), nullptr, 0, CANCEL_LOOK_MS, nullptr) != CURLM_OK) {
            rc = CURLE_FAILED_INIT;
            break;
        }
    }
    (void)curl_multi_remove_handle(multi.get(), c);
    return rc;
}

// "HTTP status N", and the service's reason when its whole error body came within the excerpt
// and gives one: the "error" (or "message") text of a JSON object, or a plain text's first line.
std::string status_text(long status, const std::string& excerpt, bool complete) {
    std::string text = "HTTP status " + std::to_string(status);
    std::string reason;
    if (complete && is_valid_utf8(excerpt)) {
        if (Result<JsonDocument> doc = parse_json(excerpt)) {
            const JsonValue root = doc->root();
            reason = read_text(root, "error").value_or(read_text(root, "message").value_or(""));
        } else if (!excerpt.empty() && excerpt.front() != '<' && excerpt.front() != '{') {
            reason = excerpt.substr(0, excerpt.find('\n'));
        }
    }
    // Control characters become spaces, so blanks alone count as no reason.
    reason = service_text(reason);
    reason = std::string(trim_blanks(reason));
    if (reason.empty()) return text;
    return service_text(text + ": " + reason);
}

const char* method_name(HttpMethod m) {
    switch (m) {
        case HttpMethod::Get: return "GET";
        case HttpMethod::Post: return "POST";
        case HttpMethod::Delete: return "DELETE";
    }
    return "GET";
}

// Performs the request, following redirects by hand so each hop's address is checked and the
// token stays with its origin. A Read error means the target stopped the transfer.
WebStatus perform(const HttpRequest& request, const BodyTarget& target) {
    init_web_requests();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(request.total_timeout_ms);
    // A line break in the token would end the header and start another of the service's choosing.
    if (request.bearer_token && !token_fits_header(*request.bearer_token)) {
        return WebError{WebFailure::Transport, "the account token holds control characters"};
    }
    Result<AddressOrigin> first = check_address(request.url);
    // A download's address comes from a service, and the message quotes it.
    if (!first) return WebError{WebFailure::Transport, service_text(first.message())};
    const AddressOrigin origin = *first;

    std::string url = request.url;
    HttpMethod method = request.method;
    std::optional<std::string> body = request.json_body;
    AddressOrigin here = origin;
    size_t header_bytes = 0;
    for (int redirects = 0;; ++redirects) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return WebError{WebFailure::Transport, "operation timed out"};
        if (cancel_requested()) return WebError{WebFailure::Transport, "cancelled"};

        std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
        if (!curl) return WebError{WebFailure::Transport, "cannot start an HTTP client"};
        CURL* c = curl.get();
        char error_text[CURL_ERROR_SIZE] = {0};
        Hop hop;
        hop.url = url;
        hop.target = &target;
        hop.header_bytes = &header_bytes;

        curl_slist* raw_headers = curl_slist_append(nullptr, "Expect:");
        std::unique_ptr<curl_slist, ListDeleter> headers(raw_headers);
        if (body) headers.reset(curl_slist_append(headers.release(), "Content-Type: application/json"));
        if (request.bearer_token && here == origin) {
            const std::string auth = "Authorization: Bearer " + *request.bearer_token;
            headers.reset(curl_slist_append(headers.release(), auth.c_str()));
        }
        if (!headers) return WebError{WebFailure::Transport, "out of memory"};

        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);  // a proxy's answer is not the service's
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for name look-ups
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!request.test_ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, request.test_ca_file.c_str());
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(std::min<int64_t>(request.connect_timeout_ms, left)));
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &hop);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &hop);
        if (method == HttpMethod::Post && !body) body = std::string();
        if (method != HttpMethod::Get) curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method_name(method));
        if (body) {
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->data());
        }

        curl_easy_setopt(c, CURLOPT_BUFFERSIZE, RECEIVE_BUFFER_BYTES);
        ProgressWatch watch{this_thread_cancel, &hop};
        watch_progress(c, watch);
        hop.cpu_at_progress = thread_cpu_time();
        const CURLcode rc = run_transfer(c);
        if (cancel_requested()) return WebError{WebFailure::Transport, "cancelled"};
        switch (hop.stop) {
            case HopStop::TargetRefused:
                return WebError{WebFailure::Read, "answer too long or refused by the reader"};
            case HopStop::ErrorStatus:
                return WebError{WebFailure::Transport, status_text(hop.status, hop.error_excerpt, false)};
            case HopStop::Stalled:
                // An error answer's status is its outcome, however its body then stalls.
                if (hop.error_answer) {
                    return WebError{WebFailure::Transport, status_text(hop.status, hop.error_excerpt, false)};
                }
                return WebError{WebFailure::Read,
                                "no answer bytes for " + std::to_string(ANSWER_STALL_LIMIT_MS / 1000) + " s"};
            case HopStop::Burning:
                if (hop.error_answer) {
                    return WebError{WebFailure::Transport, status_text(hop.status, hop.error_excerpt, false)};
                }
                return WebError{hop.answering ? WebFailure::Read : WebFailure::Transport,
                                "answer took " + std::to_string(ANSWER_CPU_LIMIT_MS) +
                                    " ms of CPU time without a body byte"};
            case HopStop::HeadersTooLong:
                // A refusal's status is its outcome, however long its headers run.
                if (hop.error_answer) return WebError{WebFailure::Transport, status_text(hop.status, "", false)};
                return WebError{hop.answering ? WebFailure::Read : WebFailure::Transport,
                                "answer headers longer than " + std::to_string(MAX_HEADER_BYTES) + " bytes"};
            case HopStop::HeadersEnough: return WebDone{};
            case HopStop::Redirect: break;
            case HopStop::None:
                // An error answer read to its end, or cut short: its status is the outcome.
                if (hop.error_answer) {
                    return WebError{WebFailure::Transport, status_text(hop.status, hop.error_excerpt, rc == CURLE_OK)};
                }
                if (rc != CURLE_OK) {
                    // Once the answer's status line is in, the service was reached: what failed
                    // is reading its answer.
                    // libcurl keeps an unfinished header line up to its own limit (100 KiB, below
                    // ours) and calls passing it running out of memory.
                    const std::string text = rc == CURLE_OUT_OF_MEMORY ? "an answer line too long, or out of memory"
                                             : error_text[0] != '\0' ? error_text
                                                                      : curl_easy_strerror(rc);
                    if (hop.answering) return WebError{WebFailure::Read, text};
                    // Connected (TLS included) means the request went, or began to: a service
                    // may have acted on it without a word back.
                    curl_off_t connected_us = 0;
                    curl_easy_getinfo(c, CURLINFO_PRETRANSFER_TIME_T, &connected_us);
                    return WebError{WebFailure::Transport, text, connected_us > 0};
                }
                if (!hop.started && target.start) target.start(hop.content_length);
                return WebDone{};
        }
        if (redirects >= MAX_REDIRECTS) return WebError{WebFailure::Transport, "too many redirects"};
        Result<AddressOrigin> next_origin = check_address(hop.location);
        if (!next_origin) {  // the message quotes the service's address
            return WebError{WebFailure::Transport, service_text("redirect refused: " + next_origin.message())};
        }
        if (here.scheme == "https" && next_origin->scheme != "https") {
            return WebError{WebFailure::Transport, "redirect from https to plain http refused"};
        }
        if (hop.status == 301 || hop.status == 302 || hop.status == 303) {
            method = HttpMethod::Get;  // as browsers do: the body is not sent again
            body.reset();
        }
        url = std::move(hop.location);
        here = *next_origin;
    }
}

}  // namespace

RequestCancelScope::RequestCancelScope(const std::atomic<bool>& cancelled) : outer_(this_thread_cancel) {
    this_thread_cancel = &cancelled;
}

RequestCancelScope::~RequestCancelScope() { this_thread_cancel = outer_; }

void init_web_requests() {
    static std::once_flag once;  // process-wide set-up, not screen state
    std::call_once(once, [] {
        // Detached request and feed threads may still be inside TLS when the program exits:
        // OpenSSL must not tear its state down under them.
        OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

std::string web_failure_text(const WebError& e) {
    switch (e.kind) {
        case WebFailure::Read: return "Read error: " + e.message;
        case WebFailure::Parse: return "Parse error: " + e.message;
        case WebFailure::Transport: break;
    }
    return e.message;
}

WebStatus send_request(const HttpRequest& request) {
    BodyTarget headers_only;
    headers_only.bytes = [](const char*, size_t) { return true; };
    headers_only.wants_body = false;
    return perform(request, headers_only);
}

WebResult<std::string> fetch_text(const HttpRequest& request) {
    std::string text;
    bool too_long = false;
    BodyTarget keep;
    keep.bytes = [&](const char* data, size_t n) {
        too_long = n > request.max_answer_bytes - text.size();
        if (too_long) return false;
        text.append(data, n);
        return true;
    };
    WebStatus a = perform(request, keep);
    if (too_long) {
        return WebError{WebFailure::Read, "answer longer than " + std::to_string(request.max_answer_bytes) + " bytes"};
    }
    if (!a) return std::move(a).error();
    if (!is_valid_utf8(text)) {
        return WebError{WebFailure::Read, "answer is not valid UTF-8 text"};
    }
    return text;
}

WebResult<JsonDocument> fetch_json(const HttpRequest& request) {
    WebResult<std::string> text = fetch_text(request);
    if (!text) return std::move(text).error();
    Result<JsonDocument> doc = parse_json(*text);
    if (!doc) return WebError{WebFailure::Parse, service_text(doc.message())};  // it may quote the answer
    return std::move(doc).value();
}

WebResult<uint64_t> download(const HttpRequest& request, const DownloadSink& sink) {
    constexpr size_t PIECE = size_t{64} << 10;
    uint64_t received = 0;
    bool refused = false;
    BodyTarget stream;
    stream.start = [&](std::string_view content_length) {
        const uint64_t length = parse_content_length(content_length);
        if (sink.on_start) sink.on_start(length);
        refused = length > sink.max_content_length;  // refused before a byte of it is read
        return !refused;
    };
    stream.bytes = [&](const char* data, size_t n) {
        received += n;
        for (size_t at = 0; at < n; at += PIECE) {
            const size_t len = std::min(PIECE, n - at);
            if (!sink.on_bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data + at), len))) {
                refused = true;
                return false;
            }
        }
        return true;
    };
    WebStatus a = perform(request, stream);
    if (refused) return WebError{WebFailure::Read, "download stopped"};
    if (!a) return std::move(a).error();
    return received;
}

bool token_fits_header(std::string_view token) {
    return std::none_of(token.begin(), token.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
}

uint64_t parse_content_length(std::string_view value) {
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty() || value.front() < '0' || value.front() > '9') return 0;
    uint64_t n = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc() || end != value.data() + value.size()) return 0;
    return n;
}

}  // namespace quill
