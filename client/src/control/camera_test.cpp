/*
 * Checks the camera's conversions, pan, zoom, view band test and map clamps against hand-worked
 * numbers, including NaN, infinite and off-map inputs. Each table of cases runs under
 * SCOPED_TRACE, so a failing row names itself.
 */
#include "control/camera.h"

#include <gtest/gtest.h>

#include <limits>

namespace quill {
namespace {

// At 1200 x 800 the camera point lands at (600, 336): 336 is (800 - 160 + 32) / 2, the middle of
// the band between the top bar and the bottom panel.
TEST(Camera, CameraPointSitsAtCentreOfViewBand) {
    const Camera cam{700.0f, 300.0f, 0.15f, 160.0f};
    const struct { float sw, sh; } sizes[] = {{1200, 800}, {300, 200}, {4000, 3000}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(::testing::Message() << s.sw << "x" << s.sh);
        const ScreenPoint p = world_to_screen(cam, {700.0f, 300.0f}, s.sw, s.sh);
        EXPECT_EQ(p.x, s.sw / 2);
        EXPECT_EQ(p.y, (s.sh - 160.0f + 32.0f) / 2);
    }
}

TEST(Camera, ConversionsAreInverses) {
    const float zooms[] = {0.05f, 0.15f, 0.2432f, 1.0f};
    // The last point lies off the map, and both conversions must carry it through unclamped.
    const Position points[] = {{0, 0}, {2500, 2500}, {1234.5f, 17.25f}, {-40, 2600}};
    for (float z : zooms) {
        const Camera cam{1100.0f, 900.0f, z, 160.0f};
        for (Position p : points) {
            SCOPED_TRACE(::testing::Message() << "zoom " << z << " at " << p.x << "," << p.y);
            const Position back = screen_to_world(cam, world_to_screen(cam, p, 1200, 800), 1200, 800);
            EXPECT_NEAR(back.x, p.x, 0.01f);
            EXPECT_NEAR(back.y, p.y, 0.01f);
        }
    }
}

TEST(Camera, PanIsFiveHundredScreenPixelsPerSecondAndClamps) {
    Camera cam{1250.0f, 1250.0f, 0.5f, 160.0f};
    pan_camera(cam, false, false, false, true, 0.5f);  // 250 px at zoom 0.5 = 500 world units
    EXPECT_FLOAT_EQ(cam.x, 1750.0f);
    // Ten seconds up at zoom 0.5 moves 10,000 world units, to y = -8750; the clamp then sets 0.
    pan_camera(cam, true, false, false, false, 10.0f);
    clamp_camera(cam);
    EXPECT_EQ(cam.y, 0.0f);
}

TEST(Camera, ZoomStopsAtItsBounds) {
    Camera cam{};
    for (int i = 0; i < 100; ++i) zoom_camera_in(cam);
    EXPECT_EQ(cam.zoom, 1.0f);
    for (int i = 0; i < 100; ++i) zoom_camera_out(cam);
    EXPECT_EQ(cam.zoom, 0.05f);
    // A lower floor lets one more notch through: 0.05 x 0.9 = 0.045.
    zoom_camera_out(cam, 0.01f);
    EXPECT_FLOAT_EQ(cam.zoom, 0.045f);
}

TEST(Camera, ViewBandBoundsAreStrict) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // At sh 200 the band is only 32 < y < 40; at sh 150 its lower bound is -10, so no y is inside.
    const struct { float y, sh; bool in; } cases[] = {
        {32.0f, 800, false}, {32.01f, 800, true}, {639.9f, 800, true}, {640.0f, 800, false},
        {36.0f, 200, true}, {40.0f, 200, false}, {100.0f, 150, false}, {nan, 800, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "y " << c.y << " sh " << c.sh);
        EXPECT_EQ(in_view_band(c.y, c.sh), c.in);
    }
}

TEST(Camera, OrderTargetsAndCameraStayOnTheMap) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // In the last row, negative zero passes the >= 0 test and min keeps it unchanged.
    const struct { Position in, want; } cases[] = {
        {{-40, 300}, {0, 300}}, {{2500, 2500.5f}, {2500, 2500}}, {{nan, -inf}, {0, 0}}, {{inf, 1e30f}, {2500, 2500}},
        {{-0.0f, 17.25f}, {-0.0f, 17.25f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.in.x << "," << c.in.y);
        EXPECT_EQ(clamp_to_world(c.in), c.want);
        Camera cam{c.in.x, c.in.y, 0.15f, 160.0f};
        clamp_camera(cam);
        EXPECT_EQ(cam.x, c.want.x);
        EXPECT_EQ(cam.y, c.want.y);
    }
}

}  // namespace
}  // namespace quill
