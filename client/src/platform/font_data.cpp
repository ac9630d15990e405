// The built-in fonts' bytes (DejaVu Sans and DejaVu Sans Mono), linked into the binary at build time.
#include "platform/font_data.h"

// The build passes the fonts' paths; the assembler copies the files into read-only data.
__asm__(
    ".pushsection .rodata\n"
    ".balign 16\n"
    ".globl quill_builtin_font_begin\n"
    ".hidden quill_builtin_font_begin\n"
    ".globl quill_builtin_font_end\n"
    ".hidden quill_builtin_font_end\n"
    "quill_builtin_font_begin:\n"
    ".incbin \"" QUILLROW_FONT_FILE "\"\n"
    "quill_builtin_font_end:\n"
    ".balign 16\n"
    ".globl quill_builtin_mono_font_begin\n"
    ".hidden quill_builtin_mono_font_begin\n"
    ".globl quill_builtin_mono_font_end\n"
    ".hidden quill_builtin_mono_font_end\n"
    "quill_builtin_mono_font_begin:\n"
    ".incbin \"" QUILLROW_MONO_FONT_FILE "\"\n"
    "quill_builtin_mono_font_end:\n"
    ".popsection\n");

extern "C" const uint8_t quill_builtin_font_begin[];
extern "C" const uint8_t quill_builtin_font_end[];
extern "C" const uint8_t quill_builtin_mono_font_begin[];
extern "C" const uint8_t quill_builtin_mono_font_end[];

namespace quill {

std::span<const uint8_t> builtin_font_data() {
    return {quill_builtin_font_begin, quill_builtin_font_end};
}

std::span<const uint8_t> builtin_mono_font_data() {
    return {quill_builtin_mono_font_begin, quill_builtin_mono_font_end};
}

}  // namespace quill
