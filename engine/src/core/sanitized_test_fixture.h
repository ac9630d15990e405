// Whether the tests run under the sanitizers (the test command's build sets QUILLROW_SANITIZED=1
// for its tests). The code runs many times slower there, so the few tests that sweep a large
// table check a spread sample of it (every kind of case, fewer repeats of each), and a case that
// reaches a fixed cap by sheer volume (hundreds of megabytes of text) is left to the other
// builds. Run without it (any build's own ctest, the release build's), they check everything.
#pragma once

#include <cstdlib>
#include <string_view>

namespace quill::test {

inline bool sanitized_run() {
    const char* v = std::getenv("QUILLROW_SANITIZED");
    return v != nullptr && std::string_view(v) == "1";
}

}  // namespace quill::test
