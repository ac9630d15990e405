// Whether a staged program is of a kind this system can start at all.
#include "update/program_format.h"

#include <cstdint>

namespace quill {
namespace {

constexpr bool LITTLE_ENDIAN_HERE = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

#if defined(__APPLE__)

uint32_t read_u32(std::string_view b, size_t at, bool little) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) {
        const uint32_t byte = static_cast<uint8_t>(b[at + i]);
        v |= byte << (little ? 8 * i : 8 * (3 - i));
    }
    return v;
}

// CPU types of <mach/machine.h>: the 64-bit flag over the family.
constexpr uint32_t CPU_ARCH_ABI64 = 0x01000000;
#if defined(__x86_64__)
constexpr uint32_t OWN_CPU_TYPE = CPU_ARCH_ABI64 | 7;
#elif defined(__aarch64__)
constexpr uint32_t OWN_CPU_TYPE = CPU_ARCH_ABI64 | 12;
#else
#error "the update check knows no Mach-O CPU type for this processor"
#endif

bool runnable_program(std::string_view head) {
    if (head.size() < 8) return false;
    // A thin file: the 64-bit magic and the CPU type, both in this machine's byte order.
    if (read_u32(head, 0, LITTLE_ENDIAN_HERE) == 0xfeedfacf) return read_u32(head, 4, LITTLE_ENDIAN_HERE) == OWN_CPU_TYPE;
    // A universal file: big-endian, a count, then entries of 20 (or 64-bit: 32) bytes that each
    // begin with a CPU type.
    const uint32_t magic = read_u32(head, 0, false);
    if (magic != 0xcafebabe && magic != 0xcafebabf) return false;
    const size_t entry = magic == 0xcafebabe ? 20 : 32;
    const uint32_t count = read_u32(head, 4, false);
    for (size_t i = 0; i < count && 8 + (i + 1) * entry <= head.size(); ++i) {
        if (read_u32(head, 8 + i * entry, false) == OWN_CPU_TYPE) return true;
    }
    return false;
}

#else

uint16_t read_u16(std::string_view b, size_t at, bool little) {
    const uint16_t lo = static_cast<uint8_t>(b[at + (little ? 0 : 1)]);
    const uint16_t hi = static_cast<uint8_t>(b[at + (little ? 1 : 0)]);
    return static_cast<uint16_t>(lo | (hi << 8));
}

// Values of <elf.h>, written out so the check reads the same on every system.
constexpr uint8_t OWN_ELF_CLASS = sizeof(void*) == 8 ? 2 : 1;  // ELFCLASS64 : ELFCLASS32
constexpr uint8_t OWN_ELF_DATA = LITTLE_ENDIAN_HERE ? 1 : 2;   // ELFDATA2LSB : ELFDATA2MSB
#if defined(__x86_64__)
constexpr uint16_t OWN_ELF_MACHINE = 62;  // EM_X86_64
#elif defined(__aarch64__)
constexpr uint16_t OWN_ELF_MACHINE = 183;  // EM_AARCH64
#elif defined(__i386__)
constexpr uint16_t OWN_ELF_MACHINE = 3;  // EM_386
#elif defined(__arm__)
constexpr uint16_t OWN_ELF_MACHINE = 40;  // EM_ARM
#elif defined(__riscv)
constexpr uint16_t OWN_ELF_MACHINE = 243;  // EM_RISCV
#elif defined(__powerpc64__)
constexpr uint16_t OWN_ELF_MACHINE = 21;  // EM_PPC64
#elif defined(__s390x__)
constexpr uint16_t OWN_ELF_MACHINE = 22;  // EM_S390
#else
#error "the update check knows no ELF machine for this processor"
#endif

bool runnable_program(std::string_view head) {
    // e_ident (magic, class, byte order, version), then e_type and e_machine.
    if (head.size() < 20 || !head.starts_with("\x7f" "ELF")) return false;
    if (static_cast<uint8_t>(head[4]) != OWN_ELF_CLASS || static_cast<uint8_t>(head[5]) != OWN_ELF_DATA) return false;
    if (head[6] != 1) return false;  // EV_CURRENT
    const uint16_t type = read_u16(head, 16, LITTLE_ENDIAN_HERE);
    if (type != 2 && type != 3) return false;  // ET_EXEC or ET_DYN: not an object file or a core
    return read_u16(head, 18, LITTLE_ENDIAN_HERE) == OWN_ELF_MACHINE;
}

#endif

}  // namespace

bool runnable_here(std::string_view head) {
    if (head.starts_with("#!")) return true;
    return runnable_program(head);
}

}  // namespace quill
