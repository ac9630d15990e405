// Fog ghosts, the inspected entity, event texts, click marker, focus-fire ring, range rings, drag box, reticle.
#include "render/world_markers.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "control/visibility.h"
#include "render/entity_renderer.h"
#include "render/world_draw.h"

namespace quill {
namespace {

// Max hit points per unit type for the inspection bar; the return after the switch covers values
// outside the listed enumerators.
int32_t inspected_unit_max_hp(UnitType t) {
    switch (t) {
        case UnitType::Square: return 100;
        case UnitType::Circle: return 60;
        case UnitType::Triangle: return 100;
        case UnitType::Catapult: return 200;
    }
    return 100;
}

// Linear scan of the view's buildings by id; nullptr when nothing matches, which callers treat as
// the entity being gone.
const Building* find_building(const GameView& view, uint32_t id) {
    for (const Building& b : view.buildings())
        if (b.id == id) return &b;
    return nullptr;
}
const Star* find_star(const GameView& view, uint32_t id) {
    for (const Star& s : view.stars())
        if (s.id == id) return &s;
    return nullptr;
}

// Where the inspection ring, bar and label go, relative to the entity's screen point.
struct InspectLayout {
    // Ring radius and bar offsets and width arrive already scaled by the caller through ws.z;
    // ring_width and bar_h are fixed pixel sizes.
    float ring_radius, ring_width;
    float bar_dx, bar_dy, bar_w, bar_h;
};

// Order: ring, then the bar at the point plus the offsets, then the label centred on the entity, 2
// px above the bar's top edge.
void draw_inspection(Ui& ui, ScreenPoint p, const InspectLayout& l, int32_t hp, int32_t max_hp, const std::string& label) {
    stroke_circle(ui.dl, p.x, p.y, l.ring_radius, l.ring_width, INSPECTED_RING);
    const float fraction = static_cast<float>(hp) / static_cast<float>(max_hp);
    const float bar_x = p.x + l.bar_dx, bar_y = p.y + l.bar_dy;
    // bar_fill_fraction clamps the fill to 0..1 and the colour uses the clamped value. Example: hp
    // 40 of 60 gives 0.67, green; hp above max still draws a full bar.
    draw_health_bar(ui.dl, bar_x, bar_y, l.bar_w, l.bar_h, fraction, health_color(bar_fill_fraction(fraction)));
    const float width = measure_text(ui, label, 12.0f).width;
    draw_text(ui, label, p.x - width * 0.5f, bar_y - 2.0f, 12.0f, INSPECTED_LABEL);
}

std::string owner_label(std::span<const std::string> names, PlayerId owner, std::string_view kind, int32_t hp,
                        int32_t max_hp) {
    // An unknown owner gives an empty name, but the label keeps its shape: two spaces, the kind,
    // then "hp/max".
    std::string s = owner < names.size() ? names[owner] : std::string();
    s += "  ";
    s += kind;
    s += ' ';
    s += std::to_string(hp);
    s += '/';
    s += std::to_string(max_hp);
    return s;
}

}  // namespace

void draw_building_ghosts(Ui& ui, const Camera& cam, const std::map<uint32_t, RememberedBuilding>& remembered,
                          std::span<const uint8_t> vis, PlayerId viewer, const GameMap& map) {
    // Ghosts extend 25 world units to each side, scaled once per call; the cull reach adds 2 px to
    // that half-size.
    const WorldToScreen ws(cam, ui.width, ui.height);
    const float s = ws.z(25.0f);
    for (const auto& [id, ghost] : remembered) {
        // Skipped when owned by the viewer or standing on a visible cell, so a ghost appears only
        // while its spot is fogged.
        if (ghost.owner == viewer || point_visible(vis, map, ghost.pos)) continue;
        const ScreenPoint p = ws.at(ghost.pos);
        if (!ws.near_window(p, s + 2.0f)) continue;
        const float x = p.x, y = p.y;
        // Each kind gets its own grey shape: square, circle, upward triangle, ringed circle, or an
        // X of two lines reaching 0.75 of the half-size.
        switch (ghost.kind) {
            case BuildingKind::Squarracks:
                fill_rect(ui.dl, x - s, y - s, 2.0f * s, 2.0f * s, GHOST_BODY);
                break;
            case BuildingKind::Circhery:
                fill_circle(ui.dl, x, y, s, GHOST_BODY);
                break;
            case BuildingKind::Triables:
                fill_triangle(ui.dl, x, y - s, x - s, y + s, x + s, y + s, GHOST_BODY);
                break;
            case BuildingKind::Hematite:
                fill_circle(ui.dl, x, y, s, GHOST_BODY);
                stroke_circle(ui.dl, x, y, s, 2.0f, GHOST_OUTLINE);
                break;
            case BuildingKind::ArrowTower: {
                const float t = 0.75f * s;
                draw_line(ui.dl, x - t, y - t, x + t, y + t, 2.5f, GHOST_OUTLINE);
                draw_line(ui.dl, x + t, y - t, x - t, y + t, 2.5f, GHOST_OUTLINE);
                break;
            }
        }
    }
}

void draw_star_ghosts(Ui& ui, const Camera& cam, const std::map<uint32_t, RememberedStar>& remembered,
                      std::span<const uint8_t> vis, const GameMap& map) {
    const WorldToScreen ws(cam, ui.width, ui.height);
    // The inner radius is 0.4 of this 25.2-unit outer radius; the cull adds 1 px.
    const float outer = ws.z(25.2f);
    for (const auto& [id, ghost] : remembered) {
        if (point_visible(vis, map, ghost.pos)) continue;
        const ScreenPoint p = ws.at(ghost.pos);
        if (!ws.near_window(p, outer + 1.0f)) continue;
        draw_star_shape(ui.dl, GHOST_BODY, p.x, p.y, outer, 0.4f * outer, 0.0f);
    }
}

void draw_inspected_entity(Ui& ui, const GameView& view, const Camera& cam, const PlayerController& pc,
                           std::span<const uint8_t> vis, PlayerId viewer, std::span<const std::string> names) {
    // Lookup order is unit, building, star, and the first match returns, so an id found in more
    // than one list is drawn only as the earliest kind.
    if (!pc.inspected) return;
    const uint32_t id = *pc.inspected;
    const WorldToScreen ws(cam, ui.width, ui.height);
    const GameMap& map = view.map();
    if (const Unit* u = view.find_unit(id)) {
        if (u->owner != viewer && !point_visible(vis, map, u->pos)) return;
        const int32_t max_hp = inspected_unit_max_hp(u->unit_type);
        // Unit layout: ring 8 world units, bar 20 wide centred (dx -10), 13 units above the
        // centre, 3 px tall.
        draw_inspection(ui, ws.at(u->pos), {ws.z(8.0f), 1.5f, ws.z(-10.0f), ws.z(-13.0f), ws.z(20.0f), 3.0f}, u->hp,
                        max_hp, owner_label(names, u->owner, unit_type_name(u->unit_type), u->hp, max_hp));
        return;
    }
    if (const Building* b = find_building(view, id)) {
        if (b->owner != viewer && !point_visible(vis, map, b->pos)) return;
        const int32_t max_hp = building_max_hp(b->kind);
        // Building layout: ring 28, bar 50 wide (dx -25), 35 above, 4 px tall.
        draw_inspection(ui, ws.at(b->pos), {ws.z(28.0f), 1.5f, ws.z(-25.0f), ws.z(-35.0f), ws.z(50.0f), 4.0f}, b->hp,
                        max_hp, owner_label(names, b->owner, building_kind_name(b->kind), b->hp, max_hp));
        return;
    }
    if (const Star* s = find_star(view, id)) {
        // Stars have no owner, so any star in fog is hidden.
        if (!point_visible(vis, map, s->pos)) return;
        // Example label: tier name, then " Star 300/500" for hp 300 of max 500.
        std::string label(star_tier_name(s->tier));
        label += " Star " + std::to_string(s->hp) + "/" + std::to_string(s->max_hp);
        draw_inspection(ui, ws.at(s->pos), {ws.z(41.0f), 2.0f, ws.z(-30.0f), ws.z(-48.0f), ws.z(60.0f), 4.0f}, s->hp,
                        s->max_hp, label);
    }
}

void draw_game_events(Ui& ui, const GameView& view, const Camera& cam, std::span<const uint8_t> vis,
                      PlayerId viewer, const SeatMap& seats) {
    const WorldToScreen ws(cam, ui.width, ui.height);
    const GameMap& map = view.map();
    const uint32_t now = view.tick();
    for (const GameEvent& e : view.events()) {
        if (e.player != viewer && !point_visible(vis, map, e.pos)) continue;
        // ticks_since saturates, so an event stamped after now reads as age 0 and shows at full
        // strength.
        const uint32_t age = ticks_since(now, e.tick);
        if (age > EVENT_SHOWN_TICKS) continue;
        // Opaque for 24 ticks, then a linear fade over 72 ticks. Age 60 gives 1 - 36/72 = 0.5; age
        // 95, the last age shown, gives 1 - 71/72, about 0.014.
        const float alpha = age < 24 ? 1.0f : 1.0f - static_cast<float>(age - 24) / 72.0f;
        const ScreenPoint p = ws.at(e.pos);
        // Example: at age 50 the text sits 0.6 x 50 + 40 = 70 px above the event's point.
        const float y = p.y - 0.6f * static_cast<float>(age) - 40.0f;
        // The 16 and 6 px margins match the backdrop below, which spans y - 16 to y + 6.
        if (!(y + 6.0f >= 0.0f && y - 16.0f <= ws.sh)) continue;  // off screen (or not a number)
        const float width = measure_text(ui, e.text, 18.0f).width;
        const float x = p.x - width * 0.5f;
        if (!(x + width + 3.0f >= 0.0f && x - 3.0f <= ws.sw)) continue;
        // Backdrop padded 3 px on each side, half as opaque as the text.
        fill_rect(ui.dl, x - 3.0f, y - 16.0f, width + 6.0f, 22.0f, Color{0.0f, 0.0f, 0.0f, alpha * 0.5f});
        draw_text(ui, e.text, x, y, 18.0f, with_alpha(player_color(e.player, seats), alpha));
    }
}

void draw_click_marker(Ui& ui, const PlayerController& pc, const Camera& cam) {
    if (!pc.click_marker) return;
    const WorldToScreen ws(cam, ui.width, ui.height);
    const ClickMarker& m = *pc.click_marker;
    const float t = m.seconds_left;
    // alpha = 2t: full with half a second left, zero when it runs out.
    const Color c = with_alpha(m.attack ? CLICK_MARKER_ATTACK : CLICK_MARKER_MOVE, 2.0f * t);
    const ScreenPoint p = ws.at(m.pos);
    // The radius grows from 10 world units at t = 0.5 to 15 at t = 0. Example: t = 0.25 gives 1.25
    // x 10 = 12.5 units.
    const float radius = (1.0f + (1.0f - 2.0f * t) * 0.5f) * ws.z(10.0f);
    // The cull uses the larger of ring radius and cross arm, so the cross is still tested when the
    // radius is small or negative.
    if (!ws.near_window(p, std::max(radius, ws.z(5.0f)) + 2.0f)) return;
    if (radius > 0.0f) stroke_circle(ui.dl, p.x, p.y, radius, 2.0f, c);  // a marker set above 1.5 s would invert
    const float arm = ws.z(5.0f);
    draw_line(ui.dl, p.x - arm, p.y, p.x + arm, p.y, 1.0f, c);
    draw_line(ui.dl, p.x, p.y - arm, p.x, p.y + arm, 1.0f, c);
}

void draw_focus_fire_ring(Ui& ui, const GameView& view, const PlayerController& pc, const Camera& cam, uint32_t tick) {
    if (!pc.focus_fire) return;
    const uint32_t id = pc.focus_fire->target_id;
    std::optional<Position> target;
    if (const Unit* u = view.find_unit(id)) target = u->pos;
    else if (const Building* b = find_building(view, id)) target = b->pos;
    else if (const Star* s = find_star(view, id)) target = s->pos;
    if (!target) return;
    const WorldToScreen ws(cam, ui.width, ui.height);
    const ScreenPoint p = ws.at(*target);
    if (!ws.near_window(p, ws.z(15.0f) + 2.0f)) return;
    // Pulse from 0.7 to 1.0 over sin(0.2·tick), a period of about 31 ticks. It is multiplied by a
    // fade that stays 1 while 2 s or more remain and falls linearly to 0; 1 s left halves it.
    const float alpha = (0.85f + 0.15f * std::sin(0.2f * static_cast<float>(tick))) *
                        std::clamp(pc.focus_fire->seconds_left / 2.0f, 0.0f, 1.0f);
    const Color c = with_alpha(FOCUS_FIRE_RING, alpha);
    stroke_circle(ui.dl, p.x, p.y, ws.z(11.0f), 2.5f, c);
    // Inner ring at 0.65 of the 11-unit outer ring.
    stroke_circle(ui.dl, p.x, p.y, 0.65f * ws.z(11.0f), 1.5f, c);
    // The ticks run from 7 to 15 world units out, crossing the outer ring at 11; the cull above
    // uses the 15-unit tip plus 2 px.
    const float in = ws.z(7.0f), out = ws.z(15.0f);
    draw_line(ui.dl, p.x, p.y - in, p.x, p.y - out, 2.0f, c);  // up
    draw_line(ui.dl, p.x + in, p.y, p.x + out, p.y, 2.0f, c);  // right
    draw_line(ui.dl, p.x, p.y + in, p.x, p.y + out, 2.0f, c);  // down
    draw_line(ui.dl, p.x - in, p.y, p.x - out, p.y, 2.0f, c);  // left
}

void draw_catapult_range_rings(Ui& ui, const GameView& view, const PlayerController& pc, const Camera& cam) {
    if (pc.selected_units.empty()) return;
    const WorldToScreen ws(cam, ui.width, ui.height);
    // Radii of 160 and 50 world units, scaled once per call; culling tests only the larger ring.
    const float max_r = ws.z(160.0f), min_r = ws.z(50.0f);
    for (const Unit& u : view.units()) {
        if (u.unit_type != UnitType::Catapult || !pc.selected_units.contains(u.id)) continue;
        const ScreenPoint p = ws.at(u.pos);
        if (!ws.near_window(p, max_r + 1.0f)) continue;
        stroke_circle(ui.dl, p.x, p.y, max_r, 1.5f, CATAPULT_MAX_RANGE);
        stroke_circle(ui.dl, p.x, p.y, min_r, 1.5f, CATAPULT_MIN_RANGE);
    }
}

void draw_drag_box(Ui& ui, const PlayerController& pc) {
    // Drawn only while a drag start is recorded and the left button is still held.
    if (!pc.drag_start || !mouse_down(ui, MouseButton::Left)) return;
    const auto [sx, sy] = *pc.drag_start;
    const float mx = ui.input.mouse_x, my = ui.input.mouse_y;
    const float dx = mx - sx, dy = my - sy;
    // Below 5 px no box is drawn; the negated comparison also drops a NaN distance.
    if (!(std::sqrt(dx * dx + dy * dy) >= 5.0f)) return;
    // Normalised to a top-left corner and positive size whichever way the mouse moved. Example:
    // start (100, 100) and mouse (40, 130) give x 40, y 100, w 60, h 30.
    const float x = std::min(sx, mx), y = std::min(sy, my), w = std::fabs(dx), h = std::fabs(dy);
    fill_rect(ui.dl, x, y, w, h, DRAG_BOX_FILL);
    stroke_rect(ui.dl, x, y, w, h, 1.5f, DRAG_BOX_OUTLINE);
}

// Screen space at the mouse, with no camera. Attack-ground takes priority and is larger (12 px
// arms, rings 10 and 5) than the enemy cross (10 px arms, ring 8).
void draw_cursor_reticle(Ui& ui, const PlayerController& pc) {
    const float mx = ui.input.mouse_x, my = ui.input.mouse_y;
    if (pc.attack_ground_armed) {
        draw_line(ui.dl, mx - 12.0f, my, mx + 12.0f, my, 2.0f, RETICLE_ATTACK_GROUND);
        draw_line(ui.dl, mx, my - 12.0f, mx, my + 12.0f, 2.0f, RETICLE_ATTACK_GROUND);
        stroke_circle(ui.dl, mx, my, 10.0f, 2.0f, RETICLE_ATTACK_GROUND);
        stroke_circle(ui.dl, mx, my, 5.0f, 1.0f, RETICLE_ATTACK_GROUND);
    } else if (pc.hover_enemy) {
        draw_line(ui.dl, mx - 10.0f, my, mx + 10.0f, my, 2.0f, RETICLE_ENEMY);
        draw_line(ui.dl, mx, my - 10.0f, mx, my + 10.0f, 2.0f, RETICLE_ENEMY);
        stroke_circle(ui.dl, mx, my, 8.0f, 1.5f, RETICLE_ENEMY);
    }
}

}  // namespace quill
