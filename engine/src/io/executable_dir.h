// Where the running program lives on disk.
#pragma once

#include <filesystem>
#include <optional>

namespace quill {

// The folder of the running executable, when the system can tell it; none otherwise.
std::optional<std::filesystem::path> executable_dir();

}  // namespace quill
