/*
 * Checks runnable_here against scripts, plain bytes, this test program's own ELF header, copies of
 * that header with one field changed, and hand-built thin and universal Mach-O heads. Expected
 * results use ELF_HERE, so the ELF cases pass only on systems other than Apple, and the Mach-O
 * cases only on Apple. Cases with a cut pass only a prefix view of their buffer, so bytes beyond
 * the view must not count.
 */
#include "update/program_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace quill {
namespace {

#if defined(__APPLE__)
constexpr bool ELF_HERE = false;
#else
constexpr bool ELF_HERE = true;
#endif

// The head of this test program's own file: a program this system starts.
std::string own_head() {
#if defined(__APPLE__)
    // On Apple the own-header case is empty and expects false, like the ELF variants there.
    return {};
#else
    std::ifstream f("/proc/self/exe", std::ios::binary);
    std::string head(PROGRAM_HEAD_BYTES, '\0');
    f.read(head.data(), static_cast<std::streamsize>(head.size()));
    // gcount trims the string when the file is shorter than PROGRAM_HEAD_BYTES.
    head.resize(static_cast<size_t>(f.gcount()));
    return head;
#endif
}

// Returns a copy with v stored at at in the chosen byte order. For example with_u16(own, 18, 183)
// sets e_machine.
std::string with_u16(std::string head, size_t at, uint16_t v, bool little = true) {
    head[at + (little ? 0 : 1)] = static_cast<char>(v & 0xff);
    head[at + (little ? 1 : 0)] = static_cast<char>(v >> 8);
    return head;
}

std::string with_byte(std::string head, size_t at, uint8_t v) {
    head[at] = static_cast<char>(v);
    return head;
}

std::string u32(uint32_t v, bool little) {
    std::string out(4, '\0');
    // For example u32(0xcafebabe, false) gives the bytes ca fe ba be.
    for (size_t i = 0; i < 4; ++i) out[i] = static_cast<char>(v >> (little ? 8 * i : 8 * (3 - i)));
    return out;
}

constexpr uint32_t MACH_X86_64 = 0x01000007;
constexpr uint32_t MACH_ARM64 = 0x0100000c;

// 8 bytes of little-endian magic and CPU type, then 24 zero bytes.
std::string thin_macho(uint32_t cpu, uint32_t magic = 0xfeedfacf) { return u32(magic, true) + u32(cpu, true) + std::string(24, '\0'); }

// A universal file listing the CPU types, each entry 20 bytes.
std::string universal(std::initializer_list<uint32_t> cpus) {
    // A big-endian magic and count, then one 20-byte entry per CPU, each starting with its type.
    std::string out = u32(0xcafebabe, false) + u32(static_cast<uint32_t>(cpus.size()), false);
    for (uint32_t cpu : cpus) out += u32(cpu, false) + std::string(16, '\0');
    return out;
}

TEST(RunnableHere, ScriptsAndProgramsOfThisVeryKindOnly) {
#if defined(__x86_64__)
    const uint16_t other_machine = 183;  // aarch64
    const uint32_t own_mach = MACH_X86_64, other_mach = MACH_ARM64;
#else
    const uint16_t other_machine = 62;  // x86-64
    const uint32_t own_mach = MACH_ARM64, other_mach = MACH_X86_64;
#endif
    const std::string own = own_head();
    if (ELF_HERE) {
        // The patches write at offsets up to 19, and a 64-bit ELF header is 64 bytes long.
        ASSERT_GE(own.size(), 64u);
    }
    const bool macho = !ELF_HERE;
    // A head cut short is a view of fewer bytes than its buffer holds: nothing past the view
    // may count.
    const struct {
        const char* name;
        std::string head;
        bool want;
        // npos makes substr keep the whole string.
        size_t cut = std::string::npos;
    } cases[] = {
        {"script", "#!/bin/sh", true},
        {"script, nothing after the mark", "#!", true},
        {"empty", "", false},
        {"one byte of a mark", "#", false},
        {"plain text", "echo", false},
        {"Windows program", "MZ\x90", false},
        {"zeros", std::string(64, '\0'), false},
        {"this program's own ELF header", own, ELF_HERE},
        {"ELF of another machine", ELF_HERE ? with_u16(own, 18, other_machine) : "", false},
        {"32-bit ELF", ELF_HERE ? with_byte(own, 4, 1) : "", false},
        {"ELF of the other byte order", ELF_HERE ? with_byte(own, 5, 2) : "", false},
        {"ELF object file", ELF_HERE ? with_u16(own, 16, 1) : "", false},
        {"ELF header cut short", own, false, 18},
        {"ELF header cut one byte short", own, false, 19},
        {"the ELF magic and zeros", std::string("\x7f" "ELF", 4) + std::string(60, '\0'), false},
        {"Mach-O 64-bit of this CPU", thin_macho(own_mach), macho},
        {"Mach-O 64-bit of the other CPU", thin_macho(other_mach), false},
        {"Mach-O 32-bit", thin_macho(own_mach & 0xffffff, 0xfeedface), false},
        {"universal holding this CPU", universal({other_mach, own_mach}), macho},
        {"universal of the other CPU only", universal({other_mach}), false},
        {"universal listing more than it holds", universal({other_mach}).substr(0, 8) + u32(3, false), false},
        {"universal cut before this CPU's entry", universal({other_mach, own_mach}), false, 8 + 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For example a cut at 18 drops e_machine (bytes 18 and 19), and a cut at 8 + 20 keeps
        // only the first universal entry, the other CPU's.
        EXPECT_EQ(runnable_here(std::string_view(c.head).substr(0, c.cut)), c.want);
    }
}

}  // namespace
}  // namespace quill
