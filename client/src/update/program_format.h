// Whether a staged program is of a kind this system can start at all.
#pragma once

#include <string_view>

namespace quill {

// How many leading bytes `runnable_here` looks at.
inline constexpr size_t PROGRAM_HEAD_BYTES = 4;

// True for a "#!" script or the system's own executable format (ELF on Linux; Mach-O of
// either width or a universal file on macOS), judged by the file's first bytes. An empty
// file, plain text or another system's program could never start. Starting it remains the
// proof: this only turns the plainly broken away before anything is swapped.
bool runnable_here(std::string_view head);

}  // namespace quill
