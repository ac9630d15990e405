// Which zip entry names may be unpacked, and where inside the staging folder they land.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

// The name's components when it is a safe relative path: not absolute, no NUL byte, and no
// ".." that climbs above the start at any point; empty and "." components are dropped.
// None for an unsafe name.
std::optional<std::vector<std::string>> enclosed_components(std::string_view name);

// Where an entry goes, as components below the staging folder with every ".." resolved.
// With `drop_first` (a bundle's archive holds the bundle folder itself) the first component
// is dropped and what remains is checked again, so "X/../B.app/..." cannot reach beside the
// staging folder. Empty: the staging folder itself. None: skip the entry.
std::optional<std::vector<std::string>> staging_components(std::string_view name, bool drop_first);

}  // namespace quill
