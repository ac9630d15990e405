#include "screens/replay_select.h"

#include <gtest/gtest.h>

#include <chrono>

#include "local/temp_home_test_support.h"
#include "screens/app_state.h"
#include "sim/scenario_preset.h"
#include "ui/ui_test_support.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using namespace testing_ui;

class ReplaySelect : public testing_local::TempHomeTest {
protected:
    // Oldest last: the file written with the largest age is listed last.
    void write_aged(const fs::path& p, const std::string& text, int age_seconds) {
        write_file(p, text);
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(age_seconds));
    }

    static ReplayData folded_four_seat_replay() {
        return ReplayData::from_log(77, terrain_cfg(ScenarioPreset::Standard), ScenarioConfig{}, {4, 1, 4},
                                    {100, 0, 100}, {}, 4, {0, 2, 3}, {{"scenario", "Standard"}}, {}, {});
    }

    float row_y(int i) const { return 80.0f + 36.0f * static_cast<float>(i) + 10.0f; }

    Ui ui_;
};

TEST_F(ReplaySelect, BadFilesAreListedButOpenNothing) {
    const std::string good = replay_to_json(folded_four_seat_replay());
    ReplayData nine = folded_four_seat_replay();
    nine.base_income.assign(9, 1);
    nine.player_session_indices.clear();
    nine.num_map_players = 0;
    write_aged("replays/good.json", good, 100);
    write_aged("replays/not_json.json", "this is not JSON", 10);
    write_aged("replays/truncated.json", good.substr(0, good.size() / 2), 20);
    write_aged("replays/foreign.json", R"({"name": "a save file of another game"})", 30);
    write_aged("replays/nine_seats.json", replay_to_json(nine), 40);
    write_aged("replays/bad\xff.json", good, 50);  // a good replay under a name that is not UTF-8

    ReplaySelectState s{discover_replays(), 0.0f};
    ASSERT_EQ(s.paths, (std::vector<std::string>{"replays/not_json.json", "replays/truncated.json",
                                                 "replays/foreign.json", "replays/nine_seats.json",
                                                 "replays/bad\xff.json", "replays/good.json"}));
    hover(ui_, 0, 0);
    EXPECT_FALSE(update_replay_select(s, ui_).has_value());
    ASSERT_NE(find_text(ui_.dl, "unknown"), nullptr);
    ASSERT_NE(find_text(ui_.dl, "truncated.json"), nullptr);
    EXPECT_EQ(find_text(ui_.dl, "truncated.json")->x, 128.0f);
    EXPECT_EQ(find_text(ui_.dl, "truncated.json")->y, 80.0f + 36.0f + 22.0f);

    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(s.paths[static_cast<size_t>(i)]);
        click(ui_, 200, row_y(i));
        EXPECT_FALSE(update_replay_select(s, ui_).has_value());
    }
    EXPECT_EQ(s.paths.size(), 6u);

    click(ui_, 200, row_y(5));
    std::optional<AppState> next = update_replay_select(s, ui_);
    ASSERT_TRUE(next && holds<AppState::Replay>(*next));
    const ReplayState& r = std::get<AppState::Replay>(next->v).state;
    // Three seats on the bases of lobby seats 0, 2 and 3 of a map made for four.
    const GameMap four = GameMap::generate_with_config(77, 4, terrain_cfg(ScenarioPreset::Standard), 2500, 2500);
    EXPECT_EQ(r.game.num_players, 3u);
    EXPECT_EQ(r.game.map.bases, (std::vector<Position>{four.bases[0], four.bases[2], four.bases[3]}));
    EXPECT_EQ(r.game.base_income[1], 1);
    EXPECT_EQ(r.game.resources[0], 300);
    EXPECT_EQ(r.labels, (std::vector<std::string>{"P1", "P2", "P3"}));
    EXPECT_EQ(r.camera.x, 1250.0f);
    EXPECT_EQ(r.speed, 1.0);
    EXPECT_EQ(r.next_frame, 0u);
    EXPECT_FALSE(r.divergence.has_value());
}

TEST_F(ReplaySelect, EmptyFoldersShowTheMessageAndRefreshFindsNewFiles) {
    ReplaySelectState s{discover_replays(), 0.0f};
    hover(ui_, 0, 0);
    update_replay_select(s, ui_);
    ASSERT_NE(find_text(ui_.dl, "No replays found in quillrow-training/replays/"), nullptr);
    write_aged("../quillrow-training/replays/t.json", "{}", 5);
    click(ui_, 150, 30);
    update_replay_select(s, ui_);
    EXPECT_EQ(s.paths, (std::vector<std::string>{"../quillrow-training/replays/t.json"}));
    press(ui_, Key::Escape);
    std::optional<AppState> next = update_replay_select(s, ui_);
    EXPECT_TRUE(next && holds<AppState::MainMenu>(*next));
}

TEST_F(ReplaySelect, ScrollStaysWithinTheList) {
    ReplaySelectState s;
    for (int i = 0; i < 40; ++i) s.paths.push_back("replays/r" + std::to_string(i) + ".json");
    hover(ui_, 0, 0);
    ui_.input.wheel_y = -100.0f;
    update_replay_select(s, ui_);
    EXPECT_EQ(s.scroll, 36.0f * 40.0f - (800.0f - 80.0f));
    EXPECT_EQ(find_text(ui_.dl, "r0.json"), nullptr);  // scrolled out of view
    EXPECT_NE(find_text(ui_.dl, "r39.json"), nullptr);
    hover(ui_, 0, 0);
    ui_.input.wheel_y = 3.0f;
    update_replay_select(s, ui_);
    EXPECT_EQ(s.scroll, 36.0f * 40.0f - 720.0f - 90.0f);
}

}  // namespace
}  // namespace quill
