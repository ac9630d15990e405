#include "screens/replay_select.h"

#include <gtest/gtest.h>

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <thread>

#include "core/stderr_test_fixture.h"
#include "core/stuck_test_fixture.h"
#include "core/background_threads.h"
#include "local/open_gate_test_support.h"
#include "local/temp_home_test_support.h"
#include "screens/app_state.h"
#include "sim/scenario_preset.h"
#include "ui/ui_test_support.h"
#include "web/service_text.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using namespace testing_ui;

// The bytes read from files and pipes so far by every thread of this process, or with
// "/proc/thread-self/io" by the calling thread alone.
uint64_t bytes_read_so_far(const char* io_file = "/proc/self/io") {
    std::ifstream io(io_file);
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    ADD_FAILURE() << "no read count in " << io_file;
    return 0;
}

// Threads of this process under `name`, as start_background_thread names them.
int threads_named(const std::string& name) {
    int n = 0;
    std::error_code ec;
    for (fs::directory_iterator it("/proc/self/task", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::ifstream comm(it->path() / "comm");
        std::string line;
        n += std::getline(comm, line) && line == name ? 1 : 0;
    }
    return n;
}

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

    // Clicks row i, then draws frames until the file's load is over: the screen's last answer.
    std::optional<AppState> open_row(ReplaySelectState& s, int i) {
        click(ui_, 200, row_y(i));
        std::optional<AppState> next = update_replay_select(s, ui_);
        if (next) return next;
        return wait_loaded(s);
    }

    // Draws frames with the pointer off the rows until the load under way is over.
    std::optional<AppState> wait_loaded(ReplaySelectState& s) {
        std::optional<AppState> next;
        const auto stuck = std::chrono::steady_clock::now() + test::STUCK_AFTER;
        while (!next && s.loading && std::chrono::steady_clock::now() < stuck) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // never a core taken from the loader
            hover(ui_, 0, 0);
            next = update_replay_select(s, ui_);
        }
        EXPECT_EQ(s.loading, nullptr) << "the load is stuck";
        return next;
    }

    // Draws frames until the search under way is over.
    void wait_scanned(ReplaySelectState& s) {
        const auto stuck = std::chrono::steady_clock::now() + test::STUCK_AFTER;
        while (s.scan && std::chrono::steady_clock::now() < stuck) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            hover(ui_, 0, 0);
            ASSERT_FALSE(update_replay_select(s, ui_).has_value());
        }
        ASSERT_EQ(s.scan, nullptr) << "the search is stuck";
    }

    // The one text drawn under the list, if any.
    const TextRun* status_text() const {
        for (const TextRun& t : ui_.dl.texts) {
            if (t.y == 800.0f - 10.0f) return &t;
        }
        return nullptr;
    }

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

    // Each refusal says why under the list, and once on the standard error stream.
    const char* reasons[] = {"", "", "missing field `seed`", "at most 8", "not valid UTF-8"};
    for (int i = 0; i < 5; ++i) {
        const std::string& path = s.paths[static_cast<size_t>(i)];
        SCOPED_TRACE(path);
        quill::test::capture_stderr();
        EXPECT_FALSE(open_row(s, i).has_value());
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_THAT(err, ::testing::StartsWith("[Replay] Cannot open " + path + ": "));
        EXPECT_THAT(err, ::testing::HasSubstr(reasons[i]));
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
        EXPECT_THAT(s.refusal, ::testing::StartsWith("Cannot open " + replay_row_label(path) + ": "));
        EXPECT_THAT(s.refusal, ::testing::HasSubstr(reasons[i]));
        ASSERT_NE(status_text(), nullptr);
        EXPECT_THAT(status_text()->text, ::testing::StartsWith("Cannot open " + replay_row_label(path) + ": "));
    }
    EXPECT_EQ(s.paths.size(), 6u);

    std::optional<AppState> next = open_row(s, 5);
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
    wait_scanned(s);
    EXPECT_EQ(s.paths, (std::vector<std::string>{"../quillrow-training/replays/t.json"}));
    press(ui_, Key::Escape);
    std::optional<AppState> next = update_replay_select(s, ui_);
    EXPECT_TRUE(next && holds<AppState::MainMenu>(*next));
}

// Files that once froze the window or were refused without a word: each is read off the window
// thread, with "Loading" under the list meanwhile, and refused with its reason on one line of at
// most MAX_SERVICE_TEXT_CHARS characters, though the reason quote a long path with a line break.
TEST_F(ReplaySelect, OutsizedFilesAreRefusedWithTheirReason) {
    const std::string good = replay_to_json(folded_four_seat_replay());
    const std::string long_name = std::string(200, 'd') + "\nnext line/" + std::string(200, 'e');
    // A sparse size: the file is refused by it, never read.
    const struct { const char* name; std::string text; std::string folder = "replays"; uint64_t size = 0; std::string reason = ""; } cases[] = {
        {"cut.json", good.substr(0, good.size() - 40)},
        {"brackets.json", std::string(1'000'000, '[')},
        {"spaces.json", std::string(size_t{8} << 20, ' ')},
        {"number.json", std::string(size_t{8} << 20, '7')},
        {"huge.json", "", "replays", MAX_REPLAY_BYTES + 1, "replays/huge.json is larger than 256 MiB"},
        {"huge.json", "", "replays/" + long_name, MAX_REPLAY_BYTES + 1, "replays/" + std::string(200, 'd') + " next line/eee"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.folder + "/" + c.name;
        write_file(path, c.text);
        if (c.size > 0) fs::resize_file(path, c.size);
        ReplaySelectState s{{path}, 0.0f};
        click(ui_, 200, row_y(0));
        const uint64_t window_read = bytes_read_so_far("/proc/thread-self/io");
        EXPECT_FALSE(update_replay_select(s, ui_).has_value());
        // Nothing of the file; the count's own read of /proc is about a hundred bytes.
        EXPECT_LT(bytes_read_so_far("/proc/thread-self/io") - window_read, 512u) << "read on the window thread";
        ASSERT_NE(s.loading, nullptr);
        ASSERT_NE(status_text(), nullptr);
        EXPECT_EQ(status_text()->text, std::string("Loading ") + c.name + "...");
        quill::test::capture_stderr();
        EXPECT_FALSE(wait_loaded(s).has_value());
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        const std::string head = std::string("Cannot open ") + c.name + ": ";
        EXPECT_THAT(s.refusal, ::testing::StartsWith(head));
        EXPECT_GT(s.refusal.size(), head.size());
        EXPECT_LE(s.refusal.size(), head.size() + MAX_SERVICE_TEXT_CHARS);  // all ASCII: a byte a character
        EXPECT_EQ(s.refusal.find('\n'), std::string::npos);
        EXPECT_THAT(s.refusal, ::testing::HasSubstr(c.reason));
    }
}

// Back while a file is read leaves at once: the read is told to stop, so it reads at most the
// 256 KiB piece it is in (not the rest of the file), and its thread is joined.
TEST_F(ReplaySelect, EscapeWhileLoadingEndsTheRead) {
    constexpr uint64_t PIECE_BYTES = uint64_t{256} << 10;
    write_file("replays/big.json", std::string(size_t{32} << 20, ' '));
    ReplaySelectState s{discover_replays(), 0.0f};
    click(ui_, 200, row_y(0));
    EXPECT_FALSE(update_replay_select(s, ui_).has_value());
    ASSERT_NE(s.loading, nullptr);
    quill::test::capture_stderr();
    press(ui_, Key::Escape);
    std::optional<AppState> next = update_replay_select(s, ui_);
    ASSERT_TRUE(next && holds<AppState::MainMenu>(*next));
    const uint64_t before = bytes_read_so_far();
    s = ReplaySelectState{};  // the screen's state goes: its load ends, never half-done after it
    const uint64_t after = bytes_read_so_far();
    EXPECT_LT(after - before, 2 * PIECE_BYTES) << "the load read on after it was told to stop";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A FIFO put in place of a listed file is refused unopened: opening it would wait for a writer,
// and leaving the list would wait for the read.
TEST_F(ReplaySelect, AFifoInPlaceOfAReplayIsRefused) {
    fs::create_directories("replays");
    ASSERT_EQ(::mkfifo("replays/pipe.json", 0600), 0);
    ReplaySelectState s{{"replays/pipe.json"}, 0.0f};
    quill::test::capture_stderr();
    EXPECT_FALSE(open_row(s, 0).has_value());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[Replay] Cannot open replays/pipe.json: it is not a regular file\n");
    EXPECT_EQ(s.refusal, "Cannot open pipe.json: it is not a regular file");
}

// Stopped before it reads, a load gives the cancel error and no playback.
TEST_F(ReplaySelect, ACancelledLoadGivesNoPlayback) {
    write_file("replays/good.json", replay_to_json(folded_four_seat_replay()));
    std::atomic<bool> cancel{true};
    Result<ReplayState> r = load_replay_state("replays/good.json", cancel);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), REPLAY_LOAD_CANCELLED);
    cancel = false;
    EXPECT_TRUE(load_replay_state("replays/good.json", cancel).ok());
}

// The folders are searched off the window thread: with the replay folder held at its opening,
// as on a slow disk, Watch Replay's screen draws "Scanning replays..." frame after frame, and the
// list follows once the disk answers.
TEST_F(ReplaySelect, TheSearchDoesNotHoldAFrame) {
    write_aged("replays/old.json", "{}", 50);
    write_aged("replays/new.json", "{}", 5);
    write_aged("replays/deep/mid.json", "{}", 20);
    testing_local::OpenGate gate("replays", false);
    if (!gate.available()) GTEST_SKIP() << "fanotify needs CAP_SYS_ADMIN";
    ReplaySelectState s;
    ASSERT_TRUE(testing_local::returns_while_held(gate, [&] { s = open_replay_select(); }))
        << "opening Watch Replay held the frame until the replay folder's held open went through";
    ASSERT_TRUE(gate.wait_held()) << "the search never opened the folder";
    for (int frame = 0; frame < 3; ++frame) {
        std::optional<AppState> next;
        ASSERT_TRUE(testing_local::returns_while_held(gate, [&] {
            hover(ui_, 0, 0);
            next = update_replay_select(s, ui_);
        })) << "frame " << frame << " of Watch Replay waited on the replay folder's held open";
        EXPECT_FALSE(next.has_value());
        EXPECT_NE(find_text(ui_.dl, "Scanning replays... 0 files"), nullptr) << "frame " << frame;
        EXPECT_TRUE(s.paths.empty());
    }
    gate.release();
    wait_scanned(s);
    EXPECT_EQ(s.paths, (std::vector<std::string>{"replays/new.json", "replays/deep/mid.json", "replays/old.json"}));
    hover(ui_, 0, 0);
    update_replay_select(s, ui_);
    EXPECT_NE(find_text(ui_.dl, "new.json"), nullptr);
    EXPECT_EQ(find_text(ui_.dl, "Scanning replays... 0 files"), nullptr);
}

// Escape while the search is held leaves in that frame; the search stops at its next entry when
// the disk answers: of a folder of sub-folders, it opens none.
TEST_F(ReplaySelect, EscapeLeavesDuringASearch) {
    constexpr int FOLDERS = 40;
    for (int i = 0; i < FOLDERS; ++i) write_aged("replays/f" + std::to_string(i) + "/a.json", "{}", 5);
    testing_local::OpenGate gate("replays", true);
    if (!gate.available()) GTEST_SKIP() << "fanotify needs CAP_SYS_ADMIN";
    ReplaySelectState s;
    ASSERT_TRUE(testing_local::returns_while_held(gate, [&] { s = open_replay_select(); }))
        << "opening Watch Replay held the frame until the replay folder's held open went through";
    ASSERT_TRUE(gate.wait_held());
    hover(ui_, 0, 0);
    EXPECT_FALSE(update_replay_select(s, ui_).has_value());
    press(ui_, Key::Escape);
    std::optional<AppState> next = update_replay_select(s, ui_);
    ASSERT_TRUE(next && holds<AppState::MainMenu>(*next));
    s = ReplaySelectState{};  // the screen goes; its search is told to stop
    gate.release();
    // Left to end by itself: leaving the program would stop it too, and hide a search that the
    // list's going did not stop.
    EXPECT_TRUE(test::poll_until([] { return threads_named("replay-scan") == 0; })) << "the search is stuck";
    EXPECT_EQ(gate.opens_seen(), 1) << "folders opened past the replay folder: the search went on after the list went "
                                       "instead of stopping at its next entry";
    EXPECT_TRUE(end_background_threads(std::chrono::milliseconds{0}, test::STUCK_AFTER));
}

// A folder past the list's bound lists its newest files and says how many there are in all;
// the frame lays out the rows in view only.
TEST_F(ReplaySelect, AHugeFolderListsTheNewestAndSaysHowMany) {
    const size_t n = MAX_LISTED_REPLAYS + 5;
    fs::create_directories("replays");
    for (size_t i = 0; i < n; ++i) std::ofstream("replays/r" + std::to_string(i) + ".json") << "{}";
    fs::last_write_time("replays/r77.json", fs::file_time_type::clock::now() + std::chrono::hours(1));
    ReplaySelectState s = open_replay_select();
    wait_scanned(s);
    ASSERT_EQ(s.paths.size(), MAX_LISTED_REPLAYS);
    EXPECT_EQ(s.found, n);
    EXPECT_EQ(s.paths[0], "replays/r77.json");
    hover(ui_, 0, 0);
    update_replay_select(s, ui_);
    ASSERT_NE(status_text(), nullptr);
    EXPECT_EQ(status_text()->text, "Showing the newest 10000 of 10005 replays");
    EXPECT_NE(find_text(ui_.dl, "r77.json"), nullptr);
    hover(ui_, 0, 0);
    ui_.input.wheel_y = -1e9f;  // to the end
    update_replay_select(s, ui_);
    EXPECT_NE(find_text(ui_.dl, replay_row_label(s.paths.back())), nullptr);
    size_t rows = 0;
    for (const TextRun& t : ui_.dl.texts) rows += t.text.ends_with(".json");
    EXPECT_LE(rows, 22u) << "the frame draws only the rows in view: (800 - 80) / 36 + 2";
}

TEST_F(ReplaySelect, ScrollStaysWithinTheList) {
    ReplaySelectState s;
    for (int i = 0; i < 40; ++i) s.paths.push_back("replays/r" + std::to_string(i) + ".json");
    hover(ui_, 0, 0);
    ui_.input.wheel_y = -100.0f;
    update_replay_select(s, ui_);
    EXPECT_EQ(s.scroll, 36.0f * 40.0f - (800.0f - 80.0f));
    EXPECT_EQ(find_text(ui_.dl, "r0.json"), nullptr) << "scrolled out of view, yet drawn: the frame draws only the rows in view";
    EXPECT_NE(find_text(ui_.dl, "r39.json"), nullptr);
    size_t rows = 0;
    for (const TextRun& t : ui_.dl.texts) rows += t.text.ends_with(".json");
    EXPECT_EQ(rows, 21u) << "the frame draws only the rows in view: 720 / 36 + 1 partly shown";
    hover(ui_, 0, 0);
    ui_.input.wheel_y = 3.0f;
    update_replay_select(s, ui_);
    EXPECT_EQ(s.scroll, 36.0f * 40.0f - 720.0f - 90.0f);
}

}  // namespace
}  // namespace quill
