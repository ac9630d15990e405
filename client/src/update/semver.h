// Version numbers: the built-in version and the reading of a published one.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quill {

inline constexpr std::string_view BUILT_IN_VERSION = "0.2.0";

struct Semver {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t patch = 0;
    friend auto operator<=>(const Semver&, const Semver&) = default;
};

// Blanks trimmed at both ends, then every leading "v" dropped; the first three "."-separated
// parts must each be a decimal u32 (an optional leading "+", digits only); later parts are
// not looked at. None when a part is missing or invalid.
std::optional<Semver> parse_semver(std::string_view text);

// Whether the published text names a version greater than the built-in one.
bool is_newer_version(std::string_view published);

// Whether both texts read as the same version ("v0.3.0" and "0.3.0" do); false when either
// does not read as one.
bool same_version(std::string_view a, std::string_view b);

}  // namespace quill
