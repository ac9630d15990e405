// Version numbers: the built-in version and the reading of a published one.
#include "update/semver.h"

#include <array>

namespace quill {
namespace {

// The six characters the C locale counts as white space, tested directly so trimming never depends
// on the process locale.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// An optional '+', then only decimal digits; an empty part or a lone '+' gives none. Checking
// after each digit stops at the first value past 4294967295, before the uint64 could overflow.
std::optional<uint32_t> parse_part(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    uint64_t n = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<uint64_t>(c - '0');
        if (n > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<uint32_t>(n);
}

}  // namespace

std::optional<Semver> parse_semver(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
    std::array<uint32_t, 3> parts{};
    for (uint32_t& part : parts) {
        const size_t dot = text.find('.');
        const std::optional<uint32_t> n = parse_part(text.substr(0, dot));
        if (!n) return std::nullopt;
        part = *n;
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
        // Running out of dots before the third part fails: for "1.2" the second part ends the
        // text, so no third part exists. Text after the third part is never read.
        if (dot == std::string_view::npos && &part != &parts.back()) return std::nullopt;
    }
    return Semver{parts[0], parts[1], parts[2]};
}

// Parts compare in order, major first, so "0.10.0" beats "0.2.0" as 10 > 2; unreadable text is
// never newer.
bool is_newer_version(std::string_view published) {
    const std::optional<Semver> theirs = parse_semver(published);
    const std::optional<Semver> ours = parse_semver(BUILT_IN_VERSION);
    return theirs && ours && *theirs > *ours;
}

bool same_version(std::string_view a, std::string_view b) {
    const std::optional<Semver> x = parse_semver(a);
    const std::optional<Semver> y = parse_semver(b);
    return x && y && *x == *y;
}

}  // namespace quill
