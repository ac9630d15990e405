// Feeds arbitrary bytes to the key-bindings file reader: any content gives bindings for all 27
// actions (the defaults where the file says nothing usable), and saved bindings read back as
// themselves.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui/key_bindings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const quill::KeyBindings kb = quill::parse_key_bindings(text);
    if (kb.keys.size() != quill::KEY_ACTION_COUNT) __builtin_trap();
    if (quill::parse_key_bindings(quill::serialize_key_bindings(kb)).keys != kb.keys) __builtin_trap();
    return 0;
}
