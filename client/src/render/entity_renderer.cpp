// Buildings, stars, dropped items, units and projectiles over the map layers.
#include "render/entity_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "control/visibility.h"
#include "core/f32.h"
#include "render/world_draw.h"

namespace quill {
namespace {

constexpr float PI = std::numbers::pi_v<float>;
// A damage flash lasts ten ticks after the hit; flashing and unit_body_color both use this length.
constexpr uint32_t DAMAGE_FLASH_TICKS = 10;

// A rarity's diamond colour, plus the lighter colour used for its glow and outline.
struct ItemColors {
    Color body;
    Color light;
};

// By ItemRarity; alphas are set where used.
constexpr std::array<ItemColors, ITEM_RARITY_COUNT> ITEM_COLORS{{
    {{0.784314f, 0.784314f, 0.784314f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}},
    {{0.235294f, 0.705882f, 0.235294f, 1.0f}, {0.509804f, 1.0f, 0.509804f, 1.0f}},
    {{0.196078f, 0.392157f, 0.862745f, 1.0f}, {0.509804f, 0.666667f, 1.0f, 1.0f}},
    {{0.823529f, 0.666667f, 0.078431f, 1.0f}, {1.0f, 0.941176f, 0.392157f, 1.0f}},
}};

// A remote view may carry a byte outside the enumeration: it draws as the first entry.
const ItemColors& item_colors(ItemRarity r) {
    const auto i = static_cast<size_t>(r);
    return ITEM_COLORS[i < ITEM_COLORS.size() ? i : 0];
}

// A value outside the three tiers falls through the switch and draws as Weak.
Color star_tier_color(StarTier t) {
    switch (t) {
        case StarTier::Weak: return STAR_WEAK;
        case StarTier::Medium: return STAR_MEDIUM;
        case StarTier::Strong: return STAR_STRONG;
    }
    return STAR_WEAK;
}

// The number of charge ticks for a full ring; both the ring's radius and the blink rate scale by
// charge over this length. Weak stars have 0 and draw no ring, and star_blink_period guards its
// division against that 0.
uint32_t star_charge_length(StarTier t) {
    switch (t) {
        case StarTier::Medium: return 150;
        case StarTier::Strong: return 120;
        case StarTier::Weak: return 0;
    }
    return 0;
}

// The hp that counts as a full bar for each type; draw_units divides the unit's hp by it.
int32_t unit_bar_max_hp(UnitType t) {
    switch (t) {
        case UnitType::Square: return 100;
        case UnitType::Circle: return 60;
        case UnitType::Triangle: return 100;
        case UnitType::Catapult: return 200;
    }
    return 100;
}

// Half-width of a unit's health bar, in world units.
float unit_bar_half_width(UnitType t) {
    switch (t) {
        case UnitType::Triangle: return 7.0f;
        case UnitType::Catapult: return 15.0f;
        case UnitType::Square:
        case UnitType::Circle: return 5.0f;
    }
    return 5.0f;
}

// True for the ten ticks starting at the damage tick. A zero tick or a zero damage tick turns the
// flash off.
bool flashing(uint32_t tick, uint32_t last_damage_tick) {
    return tick != 0 && last_damage_tick != 0 && ticks_since(tick, last_damage_tick) < DAMAGE_FLASH_TICKS;
}

// The ten points of a star, outer radius on even k, inner on odd.
std::array<ScreenPoint, 10> star_points(float cx, float cy, float outer, float inner, float rotation) {
    // Points start straight up (phi = -π/2 at rotation 0) and step 36° apart, alternating between
    // outer and inner radius, which gives a five-pointed star.
    std::array<ScreenPoint, 10> pts;
    for (int k = 0; k < 10; ++k) {
        const float phi = rotation - PI / 2.0f + static_cast<float>(k) * (2.0f * PI / 10.0f);
        const float r = k % 2 == 0 ? outer : inner;
        pts[static_cast<size_t>(k)] = {cx + r * std::cos(phi), cy + r * std::sin(phi)};
    }
    return pts;
}

// Draws the body centred on p with half-size s in screen pixels. Hematite is a dark disc with a
// 2-pixel ring in the seat colour. The arrow tower is an X whose strokes are 4.5 pixels per unit
// of zoom and never thinner than 3.
void draw_building_body(DrawList& dl, const Building& b, ScreenPoint p, float s, float zoom, Color c, Color dark) {
    const float x = p.x, y = p.y;
    switch (b.kind) {
        case BuildingKind::Squarracks:
            fill_rect(dl, x - s, y - s, 2.0f * s, 2.0f * s, c);
            break;
        case BuildingKind::Circhery:
            fill_circle(dl, x, y, s, c);
            break;
        case BuildingKind::Triables:
            fill_triangle(dl, x, y - s, x - s, y + s, x + s, y + s, c);
            break;
        case BuildingKind::Hematite:
            fill_circle(dl, x, y, s, dark);
            stroke_circle(dl, x, y, s, 2.0f, c);
            break;
        case BuildingKind::ArrowTower: {
            const float t = 0.75f * s;
            const float width = std::max(4.5f * zoom, 3.0f);
            draw_line(dl, x - t, y - t, x + t, y + t, width, c);
            draw_line(dl, x + t, y - t, x - t, y + t, width, c);
            break;
        }
    }
}

// A point of a rotated shape: local (u, v) turned by θ, so θ = 0 points up the screen.
struct Rotation {
    // (x, y) is the screen centre; c and s are the cosine and sine of θ.
    float x, y, c, s;
    // Check: at θ = 0, c = 1 and s = 0, so at(0, -e) is (x, y - e), straight up the screen.
    ScreenPoint at(float u, float v) const { return {x + u * c - v * s, y + u * s + v * c}; }
};

// Square and circle ignore rot and are drawn axis-aligned. The triangle is turned by rot, with its
// tip at local (0, -7z). The catapult is a fixed diamond 42z tall and 30z wide, filled as two
// halves and outlined with four lines.
void draw_unit_body(DrawList& dl, UnitType type, float x, float y, float z, const Rotation& rot, Color body) {
    switch (type) {
        case UnitType::Square: {
            const float h = 5.0f * z;
            fill_rect(dl, x - h, y - h, 2.0f * h, 2.0f * h, body);
            stroke_rect(dl, x - h, y - h, 2.0f * h, 2.0f * h, 1.0f, UNIT_OUTLINE);
            break;
        }
        case UnitType::Circle:
            fill_circle(dl, x, y, 5.0f * z, body);
            stroke_circle(dl, x, y, 5.0f * z, 1.5f, UNIT_OUTLINE);
            break;
        case UnitType::Triangle: {
            const float e = 7.0f * z;
            const ScreenPoint a = rot.at(0.0f, -e), b = rot.at(-e, e), c = rot.at(e, e);
            fill_triangle(dl, a.x, a.y, b.x, b.y, c.x, c.y, body);
            stroke_triangle(dl, a.x, a.y, b.x, b.y, c.x, c.y, 1.5f, UNIT_OUTLINE);
            break;
        }
        case UnitType::Catapult: {
            const float h = 21.0f * z, w = 15.0f * z;
            fill_triangle(dl, x, y - h, x + w, y, x, y + h, body);
            fill_triangle(dl, x, y - h, x - w, y, x, y + h, body);
            draw_line(dl, x, y - h, x + w, y, 2.0f, UNIT_OUTLINE);
            draw_line(dl, x + w, y, x, y + h, 2.0f, UNIT_OUTLINE);
            draw_line(dl, x, y + h, x - w, y, 2.0f, UNIT_OUTLINE);
            draw_line(dl, x - w, y, x, y - h, 2.0f, UNIT_OUTLINE);
            break;
        }
    }
}

// Melee hit: a cleave fan for a seat with cleave on this type, else a short white dash.
void draw_melee_strike(DrawList& dl, const Unit& u, float x, float y, float z, Color seat, bool cleave) {
    const float th = u.facing;
    // A point at angle φ and radius r, with φ = 0 straight up.
    auto polar = [&](float phi, float r) { return ScreenPoint{x + r * std::sin(phi), y - r * std::cos(phi)}; };
    if (cleave) {
        // Alpha follows attack_flash: 6 gives 0.3 + 0.7 = 1.0 and 3 gives 0.65, so the fan fades
        // as the counter runs down.
        const Color c = with_alpha(seat, 0.3f + 0.7f * static_cast<float>(u.attack_flash) / 6.0f);
        // atan2 of the sine and cosine folds facing into (-π, π] before the ±π/4 fan is laid out.
        const float a = std::atan2(std::sin(th), std::cos(th));
        const float from = a - PI / 4.0f;
        const float r = 18.0f * z;
        const ScreenPoint left = polar(from, r), right = polar(a + PI / 4.0f, r);
        draw_line(dl, x, y, left.x, left.y, 1.5f, c);
        draw_line(dl, x, y, right.x, right.y, 1.5f, c);
        ScreenPoint prev = left;
        // Sixteen chords of π/32 each approximate the 90° arc from left to right at radius 18z.
        for (int i = 1; i <= 16; ++i) {
            const ScreenPoint next = polar(from + static_cast<float>(i) * (PI / 2.0f) / 16.0f, r);
            draw_line(dl, prev.x, prev.y, next.x, next.y, 1.5f, c);
            prev = next;
        }
        return;
    }
    const float sn = std::sin(th), cs = std::cos(th);
    // Without cleave, the dash is centred 8z ahead of the unit along facing (0 = up, as in polar).
    // It is 8z long and lies across the facing direction.
    draw_line(dl, x + 8.0f * z * sn + 4.0f * z * cs, y - 8.0f * z * cs + 4.0f * z * sn,
              x + 8.0f * z * sn - 4.0f * z * cs, y - 8.0f * z * cs - 4.0f * z * sn, 2.0f, STRIKE_DASH);
}

// The outline is larger than the body: the catapult diamond at 1.2× (25.2z against 21z), and the
// triangle at 10z against 7z. Squares and circles get a circle of radius 8z.
void draw_unit_selection(DrawList& dl, UnitType type, float x, float y, float z, const Rotation& rot) {
    switch (type) {
        case UnitType::Catapult: {
            const float h = 25.2f * z, w = 18.0f * z;
            draw_line(dl, x, y - h, x + w, y, 1.5f, SELECTION_OUTLINE);
            draw_line(dl, x + w, y, x, y + h, 1.5f, SELECTION_OUTLINE);
            draw_line(dl, x, y + h, x - w, y, 1.5f, SELECTION_OUTLINE);
            draw_line(dl, x - w, y, x, y - h, 1.5f, SELECTION_OUTLINE);
            break;
        }
        case UnitType::Triangle: {
            const float e = 10.0f * z;
            const ScreenPoint a = rot.at(0.0f, -e), b = rot.at(-e, e), c = rot.at(e, e);
            stroke_triangle(dl, a.x, a.y, b.x, b.y, c.x, c.y, 1.5f, SELECTION_OUTLINE);
            break;
        }
        case UnitType::Square:
        case UnitType::Circle:
            stroke_circle(dl, x, y, 8.0f * z, 1.5f, SELECTION_OUTLINE);
            break;
    }
}

}  // namespace

// Let d be the ticks since the hit and e = d / 10. For d = 0..2 the colour is solid DAMAGE_FLASH.
// From d = 3, k = (e - 0.3) / 0.7 rises from 0 to 6/7 at d = 9. Red moves from halfway to white
// back to the seat colour, and green and blue rise from 0. From d = 10 flashing is false and the
// seat colour is returned unchanged. Alpha is always 1.
Color unit_body_color(Color seat, uint32_t tick, uint32_t last_damage_tick) {
    if (!flashing(tick, last_damage_tick)) return seat;
    const float e = static_cast<float>(ticks_since(tick, last_damage_tick)) / 10.0f;
    if (e < 0.3f) return DAMAGE_FLASH;
    const float k = (e - 0.3f) / 0.7f;
    return Color{seat.r + (1.0f - k) * (1.0f - seat.r) * 0.5f, k * seat.g, k * seat.b, 1.0f};
}

// 64-bit arithmetic keeps charge × 8 from overflowing, and step = charge × 8 / length uses integer
// division. A Medium star (length 150) at 75 ticks gives step 4 and period 6; at 150 ticks, step 8
// gives period 2. Periods under 3, and any step of 10 or more, become 2, so the caller's modulo
// never divides by zero. A Weak star's length of 0 counts as 1, which gives period 2 from its
// first charge tick.
uint32_t star_blink_period(StarTier tier, uint32_t charge_ticks) {
    const uint64_t step = uint64_t{charge_ticks} * 8u / std::max<uint64_t>(star_charge_length(tier), 1u);
    const uint64_t period = step < 10u ? 10u - step : 0u;
    return period < 3u ? 2u : static_cast<uint32_t>(period);
}

// Filled as ten triangles fanned from the centre, one for each pair of consecutive points,
// wrapping from the last point to the first.
void draw_star_shape(DrawList& dl, Color c, float cx, float cy, float outer, float inner, float rotation) {
    const auto pts = star_points(cx, cy, outer, inner, rotation);
    for (size_t k = 0; k < pts.size(); ++k) {
        const ScreenPoint a = pts[k], b = pts[(k + 1) % pts.size()];
        fill_triangle(dl, a.x, a.y, b.x, b.y, cx, cy, c);
    }
}

void draw_buildings(Ui& ui, const GameView& view, const Camera& cam, const PlayerController& pc,
                    std::span<const uint8_t> vis, PlayerId viewer, const SeatMap& seats) {
    // Buildings have a fixed world half-size of 25, which ws.z turns into pixels.
    const WorldToScreen ws(cam, ui.width, ui.height);
    const GameMap& map = view.map();
    const float s = ws.z(25.0f);
    const float z = cam.zoom;
    const float aura_radius = ws.z(120.0f);
    const float pulse = std::sin(1.5f * static_cast<float>(ui.elapsed));
    for (const Building& b : view.buildings()) {
        // The viewer's own buildings always draw; other buildings draw only where vis shows their
        // position.
        if (b.owner != viewer && !point_visible(vis, map, b.pos)) continue;
        const ScreenPoint p = ws.at(b.pos);
        const Color c = player_color(b.owner, seats);
        // The margin covers the body, the selection ring at s + 4z, and the spawn dot and bar
        // above and below it. Those are drawn only when near is true.
        const bool near = ws.near_window(p, s + 10.0f * z + 4.0f);
        if (near) draw_building_body(ui.dl, b, p, s, z, c, player_color_dark(b.owner, seats));
        // The aura sits on the base centre, wherever this Hematite stands.
        if (b.kind == BuildingKind::Hematite && b.levels[static_cast<size_t>(UpgradeType::HealingAura)] > 0) {
            // The aura is culled against its own 120-world-unit radius, so it still draws when the
            // building is off screen. With no base centroid it is skipped.
            if (const auto centre = view.base_centroid(b.owner)) {
                const ScreenPoint a = ws.at(*centre);
                if (ws.near_window(a, aura_radius + 1.0f)) {
                    // The fill alpha pulses between 0.025 and 0.055 with elapsed time.
                    fill_circle(ui.dl, a.x, a.y, aura_radius, with_alpha(c, 0.04f + 0.015f * pulse));
                    stroke_circle(ui.dl, a.x, a.y, aura_radius, 1.0f, with_alpha(c, 0.12f));
                }
            }
        }
        if (!near) continue;
        if (b.spawn_active) fill_circle(ui.dl, p.x, p.y - s - 5.0f * z, 3.0f * z, HEALTH_BAR_GREEN);
        if (pc.selected_building == b.id) stroke_circle(ui.dl, p.x, p.y, s + 4.0f * z, 2.0f, SELECTION_OUTLINE);
        // Clamped to [0, 1]; a building at full health shows no bar.
        const float fraction = std::clamp(static_cast<float>(b.hp) / static_cast<float>(building_max_hp(b.kind)), 0.0f, 1.0f);
        if (fraction < 1.0f) {
            draw_health_bar(ui.dl, p.x - s, p.y + s + 3.0f * z, 2.0f * s, std::max(4.0f * z, 2.0f), fraction,
                            health_color(fraction));
        }
    }
}

void draw_stars(Ui& ui, const GameView& view, const Camera& cam, uint32_t tick, std::span<const uint8_t> vis) {
    const WorldToScreen ws(cam, ui.width, ui.height);
    const GameMap& map = view.map();
    const float outer = ws.z(36.0f), inner = ws.z(14.4f);
    for (const Star& star : view.stars()) {
        if (!point_visible(vis, map, star.pos)) continue;
        const ScreenPoint p = ws.at(star.pos);
        // Only charging Medium and Strong stars get a ring. q is the charge fraction, and it
        // scales the ring up to 90 world units for Medium or 120 for Strong.
        const bool ringed = star.charge_ticks > 0 && (star.tier == StarTier::Medium || star.tier == StarTier::Strong);
        const float q = ringed ? static_cast<float>(star.charge_ticks) / static_cast<float>(star_charge_length(star.tier)) : 0.0f;
        const float ring_radius = ws.z((star.tier == StarTier::Medium ? 90.0f : 120.0f)) * q;
        // Culled against the larger of two sizes: the star (42 world units plus 3 pixels) or its
        // ring.
        if (!ws.near_window(p, std::max(ws.z(42.0f) + 3.0f, ring_radius + 1.0f))) continue;

        // The star spins by 0.08 radians per charge tick, added to its facing.
        const float rotation = star.facing + static_cast<float>(star.charge_ticks) * 0.08f;
        Color c = star_tier_color(star.tier);
        if (flashing(tick, star.last_damage_tick)) {
            c = DAMAGE_FLASH;
        } else if (star.charge_ticks > 0) {
            const uint32_t period = star_blink_period(star.tier, star.charge_ticks);
            // Blinks during the first half of each period: with period 6, charge ticks 0..2 of
            // each cycle show STAR_BLINK.
            if (star.charge_ticks % period < period / 2) c = STAR_BLINK;
        }
        draw_star_shape(ui.dl, c, p.x, p.y, outer, inner, rotation);
        if (ringed) {
            // Ring alpha is q × 180 on a 0..255 scale. Half charged gives 90 / 255 ≈ 0.35, and
            // fully charged gives 180 / 255 ≈ 0.71.
            const float a = static_cast<float>(sat_cast<int32_t>(std::clamp(q * 180.0f, 0.0f, 255.0f))) / 255.0f;
            stroke_circle(ui.dl, p.x, p.y, ring_radius, 1.5f, with_alpha(STAR_CHARGE_RING, a));
        }
        // The outline recomputes the same ten points, so it lies exactly on the filled star.
        const auto pts = star_points(p.x, p.y, outer, inner, rotation);
        for (size_t k = 0; k < pts.size(); ++k) {
            const ScreenPoint a = pts[k], b = pts[(k + 1) % pts.size()];
            draw_line(ui.dl, a.x, a.y, b.x, b.y, 1.5f, STAR_OUTLINE);
        }
        if (star.aggro) stroke_circle(ui.dl, p.x, p.y, ws.z(39.0f), 1.5f, STAR_AGGRO_RING);
        const float fraction = static_cast<float>(star.hp) / static_cast<float>(star.max_hp);
        if (fraction < 1.0f) {
            draw_health_bar(ui.dl, p.x - ws.z(36.0f), p.y + ws.z(39.0f), ws.z(72.0f), std::max(ws.z(3.0f), 2.0f),
                            fraction, health_color(fraction));
        }
    }
}

void draw_dropped_items(Ui& ui, const GameView& view, const Camera& cam, uint32_t tick, std::span<const uint8_t> vis) {
    const WorldToScreen ws(cam, ui.width, ui.height);
    const GameMap& map = view.map();
    const float h = ws.z(6.0f);
    // The glow radius swings between 0.72h and 1.8h with the tick, and every item in the frame
    // shares it.
    const float glow = 1.8f * h * (0.7f + 0.3f * std::sin(static_cast<float>(tick) * 0.1f));
    for (const DroppedItem& item : view.dropped_items()) {
        if (!point_visible(vis, map, item.pos)) continue;
        const ScreenPoint p = ws.at(item.pos);
        if (!ws.near_window(p, std::max(glow, h) + 2.0f)) continue;
        const ItemColors& ic = item_colors(item.rarity);
        // A diamond with half-height h and half-width 0.7h, filled as two triangles and then
        // outlined in the light colour at full alpha.
        const float x = p.x, y = p.y, w = 0.7f * h;
        fill_circle(ui.dl, x, y, glow, with_alpha(ic.light, 0.18f));
        const Color body = with_alpha(ic.body, 0.901961f);
        fill_triangle(ui.dl, x, y - h, x + w, y, x, y + h, body);
        fill_triangle(ui.dl, x, y - h, x, y + h, x - w, y, body);
        const Color edge = with_alpha(ic.light, 1.0f);
        draw_line(ui.dl, x, y - h, x + w, y, 1.5f, edge);
        draw_line(ui.dl, x + w, y, x, y + h, 1.5f, edge);
        draw_line(ui.dl, x, y + h, x - w, y, 1.5f, edge);
        draw_line(ui.dl, x - w, y, x, y - h, 1.5f, edge);
    }
}

void draw_units(Ui& ui, const GameView& view, const Camera& cam, const PlayerController& pc, uint32_t tick,
                std::span<const uint8_t> vis, float alpha, PlayerId viewer, const SeatMap& seats) {
    const WorldToScreen ws(cam, ui.width, ui.height);
    const GameMap& map = view.map();
    const float z = cam.zoom;
    // Health bars are skipped once zoom falls to 0.1 or below.
    const bool bars = z > 0.1f;
    const float reach = 26.0f * z + 4.0f;  // the catapult's selection diamond and its bar
    for (const Unit& u : view.units()) {
        // Units below 1 hp are not drawn.
        if (u.hp < 1) continue;
        // Interpolated between the previous and current tick positions by alpha, where 0 gives
        // prev_pos and 1 gives pos. Visibility is tested at this drawn position.
        const Position at{u.prev_pos.x + (u.pos.x - u.prev_pos.x) * alpha,
                          u.prev_pos.y + (u.pos.y - u.prev_pos.y) * alpha};
        if (u.owner != viewer && !point_visible(vis, map, at)) continue;
        const ScreenPoint p = ws.at(at);
        if (!ws.near_window(p, reach)) continue;
        const Color seat = player_color(u.owner, seats);
        const Rotation rot{p.x, p.y, std::cos(u.facing), std::sin(u.facing)};
        draw_unit_body(ui.dl, u.unit_type, p.x, p.y, z, rot, unit_body_color(seat, tick, u.last_damage_tick));
        // Only squares and triangles show a melee strike, and only while attack_flash is above 0.
        // Cleave is looked up in the owner's buffs for that unit type.
        if ((u.unit_type == UnitType::Square || u.unit_type == UnitType::Triangle) && u.attack_flash > 0) {
            const bool cleave = view.player_buffs(u.owner).cleave[buff_slot(u.unit_type)];
            draw_melee_strike(ui.dl, u, p.x, p.y, z, seat, cleave);
        }
        if (!pc.selected_units.empty() && pc.selected_units.contains(u.id))
            draw_unit_selection(ui.dl, u.unit_type, p.x, p.y, z, rot);
        if (!bars) continue;
        // Not clamped: a unit above its type's base maximum shows no bar.
        const float fraction = static_cast<float>(u.hp) / static_cast<float>(unit_bar_max_hp(u.unit_type));
        if (fraction < 1.0f) {
            const float w = unit_bar_half_width(u.unit_type) * z;
            // The bar sits just below the body, with its half-width scaled by zoom. It is green
            // above half health and yellow at or below half.
            draw_health_bar(ui.dl, p.x - w, p.y + w + 1.0f, 2.0f * w, std::max(2.0f * z, 1.0f), fraction,
                            fraction > 0.5f ? HEALTH_BAR_GREEN : HEALTH_BAR_YELLOW);
        }
    }
}

void draw_projectiles(Ui& ui, const GameView& view, const Camera& cam, std::span<const uint8_t> vis,
                      const SeatMap& seats, float alpha) {
    const WorldToScreen ws(cam, ui.width, ui.height);
    const GameMap& map = view.map();
    const float zoom = cam.zoom;
    for (const Projectile& pr : view.projectiles()) {
        if (!point_visible(vis, map, pr.pos)) continue;
        const bool timed = pr.flight_ticks > 0;
        // f is the fraction of the flight done, taken from ticks_left over flight_ticks. Untimed
        // shots (flight_ticks 0) use f = 0 and have no arc.
        const float f = timed ? 1.0f - static_cast<float>(pr.ticks_left) / static_cast<float>(pr.flight_ticks) : 0.0f;
        // The parabolic height 4H·f(1 − f) peaks at H mid-flight: an arc_height of 20 at f = 0.25
        // gives 4 × 20 × 0.25 × 0.75 = 15.
        const float arc = timed ? 4.0f * pr.arc_height * f * (1.0f - f) : 0.0f;
        const bool ringed = pr.splash && pr.splash_radius > 0.0f;
        const float ring_f = timed ? f : 1.0f;
        const float ring_k = (ring_f - 0.8f) / 0.2f;
        // The splash ring stays at 4 world units until the last 20% of the flight, then grows from
        // 0 to splash_radius; ring_f 0.9 gives k = 0.5, half the radius. Untimed shots take ring_f
        // = 1, the full radius. On screen the ring is never under 3 pixels.
        const float ring_radius = ring_f > 0.8f ? pr.splash_radius * ring_k : 4.0f;
        const float ring_px = std::max(ring_radius * zoom, 3.0f);
        const ScreenPoint g = ws.at({pr.prev_pos.x + (pr.pos.x - pr.prev_pos.x) * alpha,
                                     pr.prev_pos.y + (pr.pos.y - pr.prev_pos.y) * alpha});
        const float lift = arc * 0.5f * zoom;
        // Culled against the ring or, for the shot itself, its lift plus 16 pixels.
        if (!ws.near_window(g, std::max(ringed ? ring_px + 1.0f : 0.0f, std::fabs(lift) + 16.0f))) continue;

        Color c = STAR_SHOT;
        if (pr.shooter) {
            const Color seat = player_color(*pr.shooter, seats);
            // A shooter's seat colour is blended halfway to white at alpha 0.9; shots with no
            // shooter use STAR_SHOT.
            c = Color{(seat.r + 1.0f) / 2.0f, (seat.g + 1.0f) / 2.0f, (seat.b + 1.0f) / 2.0f, 0.9f};
        }
        // The shadow dot stays at the ground point g, while the body is drawn lift pixels higher.
        if (arc > 1.5f) fill_circle(ui.dl, g.x, g.y, 1.8f, SHOT_SHADOW);
        // Ring alpha fades from 1 to 0.5 over the last 20% of the flight and is 0.25 before that.
        if (ringed) stroke_circle(ui.dl, g.x, g.y, ring_px, 1.5f, with_alpha(c, ring_f > 0.8f ? 1.0f - 0.5f * ring_k : 0.25f));
        const ScreenPoint b{g.x, g.y - lift};
        if (pr.shell) {
            const float u = std::max(3.2f * zoom, 2.5f);
            // A shell is a rock tinted one quarter by c over a fixed base colour, with a smaller,
            // lighter highlight up and to the left. Shells skip the arrow.
            const Color rock{c.r * 0.25f + 0.220588f, c.g * 0.25f + 0.191176f, c.b * 0.25f + 0.147059f, 0.9f};
            fill_circle(ui.dl, b.x, b.y, u, rock);
            fill_circle(ui.dl, b.x - 0.3f * u, b.y - 0.3f * u, 0.45f * u,
                        Color{rock.r + 0.2f, rock.g + 0.15f, rock.b + 0.1f, 0.7f});
            continue;
        }
        const float len = std::sqrt(pr.velocity.x * pr.velocity.x + pr.velocity.y * pr.velocity.y);
        // The 0.001 floor keeps a zero velocity from dividing by zero. Such a shot gets a zero
        // direction, and its arrow collapses to a point.
        const float dx = pr.velocity.x / std::max(len, 0.001f);
        const float dy = pr.velocity.y / std::max(len, 0.001f);
        // The arrow is a 9-pixel shaft ending at b along the flight direction. Its head runs from
        // 3.8 pixels ahead of b back to a base 2.09 behind it, 2.47 pixels to either side.
        draw_line(ui.dl, b.x - 9.0f * dx, b.y - 9.0f * dy, b.x, b.y, 1.5f, c);
        const float bx = b.x - 2.09f * dx, by = b.y - 2.09f * dy;
        fill_triangle(ui.dl, b.x + 3.8f * dx, b.y + 3.8f * dy, bx + 2.47f * dy, by - 2.47f * dx, bx - 2.47f * dy,
                      by + 2.47f * dx, c);
    }
}

}  // namespace quill
