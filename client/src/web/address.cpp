// Addresses of remote services: ids made safe for paths and queries, and which addresses we send to.
#include "web/address.h"

#include <curl/curl.h>

#include <charconv>
#include <memory>
#include <optional>

#include "core/ascii.h"

namespace quill {
namespace {

// Letters, digits and - . _ ~ pass through; every other byte is percent-encoded.
bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// One of the four parts of a dotted IPv4 address: 0..255 in decimal, no sign or blanks.
bool is_octet(std::string_view s) {
    // More than three characters is refused before parsing; from_chars rejects a sign, and "256"
    // parses but fails the range check.
    if (s.empty() || s.size() > 3) return false;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size() && value <= 255;
}

struct UrlDeleter {
    // Deleters that let unique_ptr free the curl handle and curl's strings on every return path.
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlTextDeleter {
    void operator()(char* p) const { curl_free(p); }
};

std::optional<std::string> url_part(CURLU* u, CURLUPart part, unsigned flags) {
    char* raw = nullptr;
    // curl allocates the text; held frees it after it is copied into the returned string.
    if (curl_url_get(u, part, &raw, flags) != CURLUE_OK || raw == nullptr) return std::nullopt;
    std::unique_ptr<char, CurlTextDeleter> held(raw);
    return std::string(raw);
}

}  // namespace

std::string percent_encode(std::string_view id) {
    constexpr std::string_view HEX = "0123456789ABCDEF";
    std::string out;
    out.reserve(id.size());
    for (char ch : id) {
        const auto c = static_cast<unsigned char>(ch);
        if (is_unreserved(c)) {
            out += ch;
        } else {
            out += '%';
            // Upper then lower nibble in uppercase hex; e.g. a space becomes "%20" and the UTF-8
            // bytes of "é" become "%C3%A9".
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

bool is_loopback_host(std::string_view host) {
    // Brackets around an IPv6 literal are removed before comparing.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host == "::1") return true;
    if (ascii_lower(host) == "localhost") return true;
    // Only IPv4 in the 127 range counts; every part must be an octet and there must be exactly
    // four, so "127.1" and "127.0.0.1.5" fail.
    if (!host.starts_with("127.")) return false;
    int parts = 0;
    for (size_t start = 0;;) {
        const size_t dot = host.find('.', start);
        // For the last part, substr with npos takes the rest of the text.
        const std::string_view part = host.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (!is_octet(part)) return false;
        parts += 1;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts == 4;
}

Result<AddressOrigin> check_address(std::string_view url) {
    std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    if (!u) return Error{"out of memory"};
    const std::string text(url);
    if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
        return Error{"not a valid address: " + text};
    }
    AddressOrigin o;
    // Scheme and host are lowercased for comparison; with CURLU_DEFAULT_PORT, an address without a
    // port reports its scheme's default.
    o.scheme = ascii_lower(url_part(u.get(), CURLUPART_SCHEME, 0).value_or(""));
    o.host = ascii_lower(url_part(u.get(), CURLUPART_HOST, 0).value_or(""));
    o.port = url_part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");
    // https is accepted for any host and http only for a loopback host; anything else fails with a
    // message saying which rule it broke.
    if (o.scheme == "https") return o;
    if (o.scheme == "http" && is_loopback_host(o.host)) return o;
    if (o.scheme == "http") return Error{"plain http is only used to this machine; the address must be https"};
    return Error{"unsupported address scheme \"" + o.scheme + "\""};
}

}  // namespace quill
