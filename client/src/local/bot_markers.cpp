// Bot target markers: where each bot seat last sent an attack-move, pulsing in its colour.
#include "local/bot_markers.h"

#include <array>
#include <cmath>

#include "render/player_colors.h"

namespace quill {
namespace {

constexpr float LABEL_MIN_ZOOM = 0.12f;

struct SeatSum {
    float x = 0.0f;
    float y = 0.0f;
    uint32_t count = 0;
};

}  // namespace

void draw_bot_target_markers(Ui& ui, const GameView& view, const Camera& cam,
                             std::span<const std::optional<Position>> targets, std::span<const std::string> names) {
    const float t = static_cast<float>(view.tick());
    const float pulse = std::sin(t / 60.0f * 2.5f) * 0.2f + 0.8f;
    // One pass over the units for every seat's mean position; each seat still sums in unit order.
    // A match has at most eight seats, so the sums need no allocation per frame.
    std::array<SeatSum, 8> sums{};
    for (const Unit& u : view.units()) {
        if (u.owner >= sums.size()) continue;
        SeatSum& sum = sums[u.owner];
        sum.x += u.pos.x;
        sum.y += u.pos.y;
        sum.count += 1;
    }
    for (size_t i = 0; i < targets.size(); ++i) {
        if (!targets[i]) continue;
        Color c = PLAYER_COLORS[i & 7];
        c.a = pulse;
        const ScreenPoint sp = world_to_screen(cam, *targets[i], ui.width, ui.height);
        const float r = 20.0f * cam.zoom * pulse;
        draw_line(ui.dl, sp.x - r, sp.y, sp.x + r, sp.y, 2.0f, c);
        draw_line(ui.dl, sp.x, sp.y - r, sp.x, sp.y + r, 2.0f, c);
        stroke_circle(ui.dl, sp.x, sp.y, 14.0f * cam.zoom, 1.5f, c);
        fill_circle(ui.dl, sp.x, sp.y, 3.0f, c);

        if (i < sums.size() && sums[i].count > 0) {
            const SeatSum& sum = sums[i];
            const float n = static_cast<float>(sum.count);
            const ScreenPoint from = world_to_screen(cam, Position{sum.x / n, sum.y / n}, ui.width, ui.height);
            Color faint = c;
            faint.a = 0.25f * pulse;
            draw_line(ui.dl, from.x, from.y, sp.x, sp.y, 1.0f, faint);
        }
        if (cam.zoom > LABEL_MIN_ZOOM) {
            const std::string name = i < names.size() ? names[i] : std::string("AI");
            draw_text(ui, "\u25b6 " + name, sp.x + r + 4.0f, sp.y + 5.0f, 13.0f, c);
        }
    }
}

}  // namespace quill
