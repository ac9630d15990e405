// The shared default operations of GameView.
#include "view/game_view.h"

namespace quill {

bool is_resource_item(std::string_view item) {
    // A plain case-sensitive substring test: "+30 Hematite (Uncommon)" matches, while "hematite"
    // in lower case would not.
    return item.find("resource income rate") != std::string_view::npos ||
           item.find("Hematite") != std::string_view::npos;
}

std::vector<uint32_t> resource_item_positions(const std::vector<std::string>& items) {
    std::vector<uint32_t> at;
    // Stops as soon as 4 positions are found, so a long list is walked in full only when it holds
    // fewer than 4 matches.
    for (size_t i = 0; i < items.size() && at.size() < MAX_RESOURCE_ITEM_LINES; ++i)
        if (is_resource_item(items[i])) at.push_back(static_cast<uint32_t>(i));
    return at;
}

std::vector<std::string_view> GameView::resource_items(PlayerId seat) const {
    const std::vector<std::string>& items = player_buffs(seat).collected_items;
    std::vector<std::string_view> out;
    // The views point into the seat's collected_items and stay valid only while that list is
    // unchanged.
    for (const uint32_t i : resource_item_positions(items)) out.emplace_back(items[i]);
    return out;
}

size_t GameView::units_owned(PlayerId seat) const {
    size_t n = 0;
    for (const Unit& u : units()) n += u.owner == seat ? 1 : 0;
    return n;
}

size_t GameView::buildings_owned(PlayerId seat) const {
    size_t n = 0;
    for (const Building& b : buildings()) n += b.owner == seat ? 1 : 0;
    return n;
}

std::vector<const Unit*> GameView::units_for_player(PlayerId seat) const {
    std::vector<const Unit*> out;
    // The pointers refer into the span from units() and share its lifetime.
    for (const Unit& u : units())
        if (u.owner == seat) out.push_back(&u);
    return out;
}

std::vector<const Building*> GameView::buildings_for_player(PlayerId seat) const {
    std::vector<const Building*> out;
    for (const Building& b : buildings())
        if (b.owner == seat) out.push_back(&b);
    return out;
}

const Unit* GameView::find_unit(uint32_t id) const {
    // Linear in the list; if ids repeat, the earliest in list order wins.
    for (const Unit& u : units())
        if (u.id == id) return &u;
    return nullptr;
}

std::optional<Position> GameView::base_centroid(PlayerId seat) const {
    // Starting from -0 makes the first addition return the first coordinate exactly.
    float sum_x = -0.0f;
    float sum_y = -0.0f;
    uint32_t count = 0;
    for (const Building& b : buildings()) {
        if (b.owner != seat) continue;
        sum_x += b.pos.x;
        sum_y += b.pos.y;
        ++count;
    }
    // No buildings: returning none avoids dividing 0 by 0.
    if (count == 0) return std::nullopt;
    const float n = static_cast<float>(count);
    // Example: buildings at x 400 and 460 sum to 860, and 860 / 2 gives 430.
    return Position{sum_x / n, sum_y / n};
}

}  // namespace quill
