// Which zip entry names may be unpacked, and where inside the staging folder they land.
#include "update/entry_names.h"

namespace quill {
namespace {

// Empty and "." parts are dropped, but ".." is kept for the callers to judge; "a//./b/" gives
// {"a", "b"}, and the trailing slash ends the loop on one empty part.
std::vector<std::string> split_components(std::string_view name) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= name.size()) {
        const size_t slash = name.find('/', start);
        const size_t end = slash == std::string_view::npos ? name.size() : slash;
        const std::string_view part = name.substr(start, end - start);
        if (!part.empty() && part != ".") out.emplace_back(part);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return out;
}

// The running depth must never go below zero at any step: "a/../../b" fails at its second ".." (1,
// 0, -1), though its final count of 0 alone would pass.
bool stays_inside(const std::vector<std::string>& components) {
    int depth = 0;
    for (const std::string& c : components) {
        depth += c == ".." ? -1 : 1;
        if (depth < 0) return false;
    }
    return true;
}

}  // namespace

std::optional<std::vector<std::string>> enclosed_components(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    if (!name.empty() && name.front() == '/') return std::nullopt;
    std::vector<std::string> components = split_components(name);
    if (!stays_inside(components)) return std::nullopt;
    return components;
}

std::optional<std::vector<std::string>> staging_components(std::string_view name, bool drop_first) {
    std::optional<std::vector<std::string>> components = enclosed_components(name);
    if (!components) return std::nullopt;
    if (drop_first) {
        // A name with no components maps to the staging folder itself.
        if (components->empty()) return components;
        components->erase(components->begin());
        // Checked again because the dropped name may have balanced a later "..": "X/../B" leaves
        // {"..", "B"}, whose depth drops to -1.
        if (!stays_inside(*components)) return std::nullopt;
    }
    std::vector<std::string> resolved;
    for (std::string& c : *components) {
        if (c == "..") {
            resolved.pop_back();  // stays_inside guarantees there is one
        } else {
            resolved.push_back(std::move(c));
        }
    }
    return resolved;
}

}  // namespace quill
