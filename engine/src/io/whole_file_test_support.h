// Whole files read and written byte for byte, for tests that check what a program stored or
// hand it a file to read.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace quill {

// "" when the file cannot be read.
inline std::string read_whole_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_whole_file(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace quill
