// Anchors the engine library; the f32 helpers themselves are header-only templates.
#include "core/f32.h"
