// Camera conversions and the pan and zoom steps every match screen shares.
#include "control/camera.h"

#include <algorithm>

namespace quill {

float view_band_centre_y(const Camera& cam, float sh) { return (sh - cam.panel_height + TOP_BAR_HEIGHT) * 0.5f; }

ScreenPoint world_to_screen(const Camera& cam, Position world, float sw, float sh) {
    return {(world.x - cam.x) * cam.zoom + sw * 0.5f, (world.y - cam.y) * cam.zoom + view_band_centre_y(cam, sh)};
}

Position screen_to_world(const Camera& cam, ScreenPoint screen, float sw, float sh) {
    return {(screen.x - sw * 0.5f) / cam.zoom + cam.x, (screen.y - view_band_centre_y(cam, sh)) / cam.zoom + cam.y};
}

void pan_camera(Camera& cam, bool up, bool down, bool left, bool right, float frame_time) {
    const float step = CAMERA_PAN_PIXELS_PER_SECOND / cam.zoom * frame_time;
    if (up) cam.y -= step;
    if (down) cam.y += step;
    if (left) cam.x -= step;
    if (right) cam.x += step;
}

void zoom_camera_in(Camera& cam) { cam.zoom = std::min(cam.zoom * 1.1f, MAX_ZOOM); }

void zoom_camera_out(Camera& cam, float min_zoom) { cam.zoom = std::max(cam.zoom * 0.9f, min_zoom); }

namespace {

float clamp_world_axis(float v) {
    if (!(v >= 0.0f)) return 0.0f;  // negative or NaN
    return std::min(v, 2500.0f);
}

}  // namespace

// A jump to a NaN position (a remote view can carry one) would otherwise stick for good.
void clamp_camera(Camera& cam) {
    cam.x = clamp_world_axis(cam.x);
    cam.y = clamp_world_axis(cam.y);
}

bool in_view_band(float y, float sh) { return y > TOP_BAR_HEIGHT && y < sh - BOTTOM_PANEL_HEIGHT; }

Position clamp_to_world(Position p) { return {clamp_world_axis(p.x), clamp_world_axis(p.y)}; }

}  // namespace quill
