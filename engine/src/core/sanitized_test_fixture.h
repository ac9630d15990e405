// Whether the tests run in the sanitizer check (scripts/checks/sanitizers.sh sets
// QUILLROW_SANITIZED=1). The code runs many times slower there, so the few tests that sweep a large
// table check a spread sample of it: every kind of case, fewer repeats of each. The main build
// still checks the whole table.
#pragma once

#include <cstdlib>
#include <string_view>

namespace quill::test {

inline bool sanitized_run() {
    const char* v = std::getenv("QUILLROW_SANITIZED");
    return v != nullptr && std::string_view(v) == "1";
}

}  // namespace quill::test
