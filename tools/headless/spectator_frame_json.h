// The JSON text of a decoded spectator frame, for checking the feed decoder from outside.
#pragma once

#include <string>

#include "io/spectator_frame.h"

namespace quill {

// One line of compact JSON: the frame's 14 fields by name in wire order, every record as an
// object of its fields by name, enums by variant name, none as null, f32 in their shortest
// round-trip text (null when not finite). No line break.
std::string spectator_frame_json(const SpectatorFrame& frame);

}  // namespace quill
