// Whether a staged program is of a kind this system can start at all.
#pragma once

#include <cstddef>
#include <string_view>

namespace quill {

// How many leading bytes `runnable_here` looks at: an ELF header, or a universal Mach-O file's
// list of the CPU types it holds.
inline constexpr size_t PROGRAM_HEAD_BYTES = 4096;

// True for a "#!" script, or a program of this very program's kind, judged by the file's first
// bytes: on Linux an ELF executable of the same class, byte order and machine; on macOS a 64-bit
// Mach-O of the same CPU type, or a universal file that holds one. An empty file, plain text,
// another system's program or one built for another processor could never start, and is turned
// away before anything is swapped. Starting it remains the final proof.
bool runnable_here(std::string_view head);

}  // namespace quill
