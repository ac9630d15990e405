// The camera: which part of the 2,500 x 2,500 world the view band shows, and at what zoom.
#pragma once

#include "sim/entity.h"

namespace quill {

inline constexpr float TOP_BAR_HEIGHT = 32.0f;
inline constexpr float BOTTOM_PANEL_HEIGHT = 160.0f;
inline constexpr float START_ZOOM = 0.15f;
inline constexpr float MAX_ZOOM = 1.0f;
inline constexpr float MIN_ZOOM = 0.05f;
inline constexpr float CAMERA_PAN_PIXELS_PER_SECOND = 500.0f;

struct ScreenPoint {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// x: world x at the window's horizontal centre; y: world y at the middle of the view band
// (between the top bar and the bottom panel); zoom: screen pixels per world unit.
struct Camera {
    float x = 1250.0f;
    float y = 1250.0f;
    float zoom = START_ZOOM;
    float panel_height = BOTTOM_PANEL_HEIGHT;
};

// Both conversions read the current window size (sw x sh), so resizing moves nothing in world
// terms. Neither clamps; callers clamp where they need to.
ScreenPoint world_to_screen(const Camera& cam, Position world, float sw, float sh);
Position screen_to_world(const Camera& cam, ScreenPoint screen, float sw, float sh);

// Middle of the view band on screen, where the camera point is drawn.
float view_band_centre_y(const Camera& cam, float sh);

// Pan by 500 screen pixels per second at any zoom; each flag is a held direction.
void pan_camera(Camera& cam, bool up, bool down, bool left, bool right, float frame_time);
// One wheel notch or key press: in multiplies by 1.1 up to 1.0, out by 0.9 down to `min_zoom`.
void zoom_camera_in(Camera& cam);
void zoom_camera_out(Camera& cam, float min_zoom = MIN_ZOOM);
// After the frame's keys: the camera point stays on the map (a NaN axis goes to 0).
void clamp_camera(Camera& cam);

// World clicks count only in the strip between the top bar and the bottom panel, both bounds
// strict: 32 < y < sh - 160. A NaN y is outside.
bool in_view_band(float y, float sh);

// Order targets stay on the map: each axis clamped to [0, 2500], NaN sent as 0.
Position clamp_to_world(Position p);

}  // namespace quill
