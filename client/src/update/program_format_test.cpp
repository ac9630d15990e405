#include "update/program_format.h"

#include <gtest/gtest.h>

#include <string>

namespace quill {
namespace {

TEST(RunnableHere, ScriptsAndThisSystemsExecutablesOnly) {
#if defined(__APPLE__)
    const bool elf = false;
    const bool macho = true;
#else
    const bool elf = true;
    const bool macho = false;
#endif
    const struct {
        const char* name;
        std::string head;
        bool want;
    } cases[] = {
        {"script", "#!/bin/sh", true},
        {"script, nothing after the mark", "#!", true},
        {"empty", "", false},
        {"one byte of a mark", "#", false},
        {"plain text", "echo", false},
        {"ELF", std::string("\x7f" "ELF", 4), elf},
        {"Mach-O 64-bit", std::string("\xcf\xfa\xed\xfe", 4), macho},
        {"Mach-O universal", std::string("\xca\xfe\xba\xbe", 4), macho},
        {"Windows program", "MZ\x90", false},
        {"zeros", std::string(4, '\0'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runnable_here(c.head), c.want);
    }
}

}  // namespace
}  // namespace quill
