// Fuzz target: the strict reading of the matchmaking service's live-match list.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "web/live_matches.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    quill::Result<std::vector<quill::OrchestratorMatch>> r = quill::parse_live_matches(text);
    if (r.ok()) {
        for (const quill::OrchestratorMatch& m : *r) {
            if (m.match_id.size() > size) __builtin_trap();  // a read must come from the text
        }
    }
    return 0;
}
