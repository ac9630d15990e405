// Test helpers for the heads-up display: small matches and lookups in the recorded frame.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui.h"
#include "sim/state_test_fixture.h"
#include "ui/ui_test_support.h"
#include "view/local_view.h"

namespace quill::hud_test {

using testing_ui::click;
using testing_ui::find_text;
using testing_ui::hover;

// Two seats (or more), no buildings, no units, 200 Hematite each.
inline GameState bare_match(uint32_t seats = 2) {
    // Clears whatever units empty_state seeded, so every test starts from a match with none.
    GameState s = test::empty_state(seats);
    s.units.clear();
    return s;
}

// Every text run of the frame, in drawing order.
inline std::vector<std::string> texts_of(const DrawList& dl) {
    // Copies each run's string, so the result outlives the draw list and compares directly against
    // a vector of expected strings.
    std::vector<std::string> out;
    for (const TextRun& t : dl.texts) out.push_back(t.text);
    return out;
}

// Returns the first run in drawing order whose text begins with prefix, or nullptr when none does,
// so callers must check before dereferencing; an empty prefix matches the first run.
inline const TextRun* text_starting(const DrawList& dl, std::string_view prefix) {
    for (const TextRun& t : dl.texts) {
        if (t.text.starts_with(prefix)) return &t;
    }
    return nullptr;
}

// Converts the expected float colour with to_color8 and compares the bytes exactly, so two float
// colours that round to the same bytes count as equal.
inline bool same_color(Color8 got, Color want) { return got == to_color8(want); }

// Filled rectangles exactly at (x, y, w, h).
inline size_t rects_at(const DrawList& dl, float x, float y, float w, float h) {
    // Compares p[0..3] as x, y, w, h with exact float equality; outlines and other kinds are
    // skipped, and duplicates at the same spot each add one.
    size_t n = 0;
    for (const Shape& s : dl.shapes) {
        if (s.kind == ShapeKind::Rect && s.p[0] == x && s.p[1] == y && s.p[2] == w && s.p[3] == h) n += 1;
    }
    return n;
}

// Counts every shape of the given kind anywhere in the frame, whatever its position or colour.
inline size_t shapes_of_kind(const DrawList& dl, ShapeKind kind) {
    size_t n = 0;
    for (const Shape& s : dl.shapes) n += s.kind == kind ? 1 : 0;
    return n;
}

// Forwards every operation to another view; a test overrides the ones it watches.
struct ForwardingView : GameView {
    // Held by reference, so the wrapped view must outlive this forwarding view.
    const GameView& inner;
    explicit ForwardingView(const GameView& v) : inner(v) {}
    const GameMap& map() const override { return inner.map(); }
    std::span<const Unit> units() const override { return inner.units(); }
    std::span<const Building> buildings() const override { return inner.buildings(); }
    std::span<const Projectile> projectiles() const override { return inner.projectiles(); }
    std::span<const Star> stars() const override { return inner.stars(); }
    std::span<const DroppedItem> dropped_items() const override { return inner.dropped_items(); }
    std::span<const GameEvent> events() const override { return inner.events(); }
    uint32_t tick() const override { return inner.tick(); }
    size_t num_players() const override { return inner.num_players(); }
    int32_t player_resources(PlayerId p) const override { return inner.player_resources(p); }
    const PlayerBuffs& player_buffs(PlayerId p) const override { return inner.player_buffs(p); }
    bool is_player_defeated(PlayerId p) const override { return inner.is_player_defeated(p); }
    bool is_game_over() const override { return inner.is_game_over(); }
    std::pair<uint8_t, uint8_t> game_result() const override { return inner.game_result(); }
    std::span<const uint8_t> vis_for_player(PlayerId p) const override { return inner.vis_for_player(p); }
    std::vector<std::string_view> resource_items(PlayerId p) const override { return inner.resource_items(p); }
    size_t units_owned(PlayerId p) const override { return inner.units_owned(p); }
    size_t buildings_owned(PlayerId p) const override { return inner.buildings_owned(p); }
};

}  // namespace quill::hud_test
