// Colours as the game writes them: four floats from 0 to 1.
#pragma once

#include <cstdint>

namespace quill {

struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
};

// Byte form sent to the renderer; components outside 0..1 are clamped.
struct Color8 {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Color8&, const Color8&) = default;
};

Color8 to_color8(Color c);

}  // namespace quill
