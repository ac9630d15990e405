// Where the running program lives on disk.
#pragma once

#include <filesystem>
#include <optional>

namespace quill {

// Absolute path of the running executable, when the system can tell it.
std::optional<std::filesystem::path> executable_path();

}  // namespace quill
