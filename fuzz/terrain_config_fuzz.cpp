// Feeds arbitrary text to the terrain settings reader: any text gives settings or an error;
// settings that read are within the generator's bounds and write back to text that reads as
// the same settings, byte for byte.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "world/terrain_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    quill::Result<quill::TerrainGenConfig> config = quill::parse_terrain_config(text);
    if (!config) return 0;
    if (!quill::check_terrain_config_bounds(*config).empty()) __builtin_trap();
    const std::string once = quill::write_terrain_config_json(*config);
    quill::Result<quill::TerrainGenConfig> again = quill::parse_terrain_config(once);
    if (!again || quill::write_terrain_config_json(*again) != once) __builtin_trap();
    return 0;
}
