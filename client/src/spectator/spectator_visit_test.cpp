// A spectator visit driven frame by frame with a clock of the test's own: from a test-held feed
// channel, or from a real feed thread reading a local feed server.
#include "spectator/spectator_visit.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/stderr_test_fixture.h"
#include "core/stuck_test_fixture.h"
#include "io/msgpack_test_writer.h"
#include "render/player_colors.h"
#include "spectator/feed_test_server.h"
#include "ui/ui_test_support.h"
#include "web/service_text.h"
#include "web/web_test_server.h"

namespace quill {
namespace {

using feed_test::FeedServer;
using feed_test::Lines;
using feed_test::poll_until;
using web_test::NOWHERE;
using web_test::WebTestServer;
using msgpack_test::encode_frame;
using msgpack_test::Form;
using testing_ui::find_text;

SpectatorFrame frame_of(uint64_t seed, uint8_t seats, uint64_t tick = 1) {
    SpectatorFrame f;
    f.tick = tick;
    f.map_seed = seed;
    f.num_players = seats;
    f.phase = static_cast<uint8_t>(SpectatorPhase::Running);
    return f;
}

EntityState entity(uint32_t id, EntityKind kind, uint8_t owner, float x, float y) {
    EntityState e;
    e.id = id;
    e.kind = kind;
    e.owner = owner;
    e.x = x;
    e.y = y;
    e.hp = 100;
    e.max_hp = 100;
    return e;
}

PlayerMeta meta(std::string name) {
    PlayerMeta m;
    m.display_name = std::move(name);
    return m;
}

struct Rig {
    Sender<std::vector<uint8_t>> server;
    SpectatorVisit visit;
    VisitClock::time_point t0 = VisitClock::time_point{} + std::chrono::hours(5);
    Ui ui;
    KeyBindings kb = KeyBindings::defaults();

    explicit Rig(std::optional<std::string> token = std::nullopt, std::string api = NOWHERE) {
        auto [s, r] = make_channel<std::vector<uint8_t>>();
        server = std::move(s);
        visit = start_spectator_visit({"ws://127.0.0.1:9/ws/spectate", std::move(r), {}}, "m1", std::move(token), api, t0);
    }
    void send(const SpectatorFrame& f, Form form = Form::Array) { ASSERT_TRUE(server.send(encode_frame(f, form))); }
    void send_bytes(std::vector<uint8_t> b) { ASSERT_TRUE(server.send(std::move(b))); }
    VisitClock::time_point at(double seconds) const {
        return t0 + std::chrono::duration_cast<VisitClock::duration>(std::chrono::duration<double>(seconds));
    }
    // One display frame at `seconds` after the start, the cursor resting mid-view.
    std::optional<bool> step(double seconds) {
        testing_ui::hover(ui, 600.0f, 300.0f);
        ui.frame_time = 0.016f;
        return update_spectator_visit(visit, ui, kb, at(seconds));
    }
    std::optional<bool> step_with_key(double seconds, Key key) {
        testing_ui::hover(ui, 600.0f, 300.0f);
        press_key(ui.input, key, false);
        return update_spectator_visit(visit, ui, kb, at(seconds));
    }
    std::optional<bool> step_with_click(double seconds, float x, float y) {
        testing_ui::click(ui, x, y);
        return update_spectator_visit(visit, ui, kb, at(seconds));
    }
    // Display frames 16 ms apart from `seconds` on until `done` holds (false at the stuck limit, in
    // real time); returns the clock it stopped at in `seconds`.
    template <typename Done>
    bool steps_until(double& seconds, Done done) {
        return poll_until([&] {
            seconds += 0.016;
            step(seconds);
            return done();
        });
    }
};

TEST(SpectatorVisit, ConnectingScreenShowsTheFeedAddress) {
    Rig r;
    EXPECT_EQ(r.step(0.0), std::nullopt);
    const TextRun* line = find_text(r.ui.dl, "Connecting to spectator feed...");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->x, 600.0f - 130.0f);
    EXPECT_EQ(line->y, 400.0f);
    const TextRun* url = find_text(r.ui.dl, "ws://127.0.0.1:9/ws/spectate");
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(url->y, 428.0f);
    EXPECT_FALSE(r.visit.watching);
}

TEST(SpectatorVisit, AFirstFrameAt44SecondsBeginsWatchingAndTheDeadlineIsOver) {
    Rig r;
    r.step(0.0);
    r.send_bytes({0xc1, 0x00});  // undecodable: dropped without a trace
    r.send(frame_of(77, 2));
    EXPECT_EQ(r.step(44.0), std::nullopt);
    ASSERT_TRUE(r.visit.watching);
    EXPECT_NE(find_text(r.ui.dl, "SPECTATING  |  Running"), nullptr);  // watched in the same frame
    EXPECT_EQ(r.visit.frame_counter, 1u);
    EXPECT_EQ(r.step(500.0), std::nullopt);  // long silent, but watching has no deadline
}

TEST(SpectatorVisit, NoFirstFrameWithin45SecondsGivesUp) {
    Rig r;  // a feed that stays open and silent
    r.send_bytes({0xc1});  // undecodable: no frame
    EXPECT_EQ(r.step(30.0), std::nullopt);
    EXPECT_EQ(r.step(45.0), std::nullopt);  // not yet later than the deadline
    quill::test::capture_stderr();
    EXPECT_EQ(r.step(45.001), false);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[spectate] Timed out waiting for first frame\n");
}

TEST(SpectatorVisit, AFrameArrivingAt46SecondsIsTooLate) {
    Rig r;
    r.send(frame_of(77, 2));
    quill::test::capture_stderr();
    EXPECT_EQ(r.step(46.0), false);
    ::testing::internal::GetCapturedStderr();
}

TEST(SpectatorVisit, NamesComeFromMetadataOnceWatching) {
    Rig r;
    SpectatorFrame first = frame_of(5, 3);
    first.player_meta = {meta("Ann"), meta("Bob"), meta("Cy")};  // not taken while connecting
    r.send(first, Form::MapNames);
    r.step(1.0);
    EXPECT_EQ(r.visit.player_names, (std::vector<std::string>{"P1", "P2", "P3"}));
    EXPECT_EQ(r.visit.panel.num_players, 0u);

    SpectatorFrame f = frame_of(5, 4);
    f.player_meta = {std::nullopt, meta("Bob"), meta("")};  // shorter than the seat count
    r.send(f);
    r.step(1.1);
    EXPECT_EQ(r.visit.player_names, (std::vector<std::string>{"P1", "Bob", "P3", "P4"}));
    EXPECT_EQ(r.visit.panel.num_players, 4u);
    EXPECT_EQ(r.visit.num_players, 3u);  // the overlay's row count was taken when watching began
    EXPECT_NE(find_text(r.ui.dl, "Bob"), nullptr);  // the bet panel's seat row

    r.send(frame_of(5, 4));  // no metadata: names stay
    r.step(1.2);
    EXPECT_EQ(r.visit.player_names[1], "Bob");
}

// A display name of a megabyte is cut where the frame is taken, before any row fits it to a width.
TEST(SpectatorVisit, NamesFromTheFeedAreCutWhereTheFrameIsRead) {
    Rig r;
    r.send(frame_of(5, 2));
    r.step(1.0);
    SpectatorFrame f = frame_of(5, 2);
    const std::string huge(1'000'000, 'n');
    f.player_meta = {meta(huge), meta("Bob")};
    r.send(f);
    r.step(1.1);
    ASSERT_EQ(r.visit.player_names.size(), 2u);
    EXPECT_EQ(r.visit.player_names[0].size(), MAX_SERVICE_TEXT_CHARS);  // all 'n': a prefix of it
    EXPECT_TRUE(huge.starts_with(r.visit.player_names[0]));
    EXPECT_EQ(r.visit.player_names[1], "Bob");
}

TEST(SpectatorVisit, SeveralWaitingFramesAreAllAppliedInOrder) {
    Rig r;
    r.send(frame_of(9, 2, 1));
    r.step(0.5);
    for (uint64_t tick = 2; tick <= 4; ++tick) {
        SpectatorFrame f = frame_of(9, 2, tick);
        f.entities = {entity(40, EntityKind::UnitCircle, 1, 100.0f * static_cast<float>(tick), 500.0f)};
        f.player_bankrolls = {static_cast<int32_t>(tick), 0};
        r.send(f, tick == 3 ? Form::MapIndexes : Form::Array);
    }
    r.step(1.0);
    ASSERT_NE(r.visit.view, nullptr);
    EXPECT_EQ(r.visit.view->tick(), 4u);
    ASSERT_EQ(r.visit.view->units().size(), 1u);
    EXPECT_EQ(r.visit.view->units()[0].pos.x, 400.0f);
    EXPECT_EQ(r.visit.view->units()[0].prev_pos.x, 300.0f);  // moved from the frame before
    EXPECT_EQ(r.visit.player_bankrolls, (std::vector<int32_t>{4, 0}));
    EXPECT_EQ(r.visit.last_frame_at, r.at(1.0));
}

// A display frame takes at most so many messages, or messages of so many bytes (one at least);
// the rest wait for the next. Bytes after a frame are ignored, so padding makes a message large.
TEST(SpectatorVisit, AFloodOfFramesIsTakenOverSeveralDisplayFrames) {
    const struct {
        const char* name;
        size_t messages;
        size_t message_bytes;  // padded to at least this
        size_t per_display_frame;
    } cases[] = {
        {"small frames", MAX_MESSAGES_PER_FRAME + 6, 0, MAX_MESSAGES_PER_FRAME},
        {"frames of a mebibyte", 20, size_t{1} << 20, MAX_FEED_BYTES_PER_FRAME >> 20},
        {"frames above the byte cap", 3, MAX_FEED_BYTES_PER_FRAME + 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.send(frame_of(9, 2, 1));
        r.step(0.5);
        for (uint64_t tick = 2; tick <= c.messages + 1; ++tick) {
            std::vector<uint8_t> message = encode_frame(frame_of(9, 2, tick), Form::Array);
            if (message.size() < c.message_bytes) message.resize(c.message_bytes);
            r.send_bytes(std::move(message));
        }
        size_t taken = 0;
        for (double t = 1.0; taken < c.messages; t += 0.1) {
            r.step(t);
            taken = std::min(c.messages, taken + c.per_display_frame);
            ASSERT_EQ(r.visit.view->tick(), taken + 1) << "at " << t << " s";
        }
    }
}

TEST(SpectatorVisit, InterpolationIsTheTickFractionSinceTheLastFrame) {
    const VisitClock::time_point t{std::chrono::seconds(100)};
    const auto ms = [](double v) {
        return std::chrono::duration_cast<VisitClock::duration>(std::chrono::duration<double, std::milli>(v));
    };
    EXPECT_EQ(interpolation_alpha(t, t), 0.0f);
    EXPECT_NEAR(interpolation_alpha(t, t + ms(1000.0 / 48.0)), 0.5f, 1e-6f);
    EXPECT_EQ(interpolation_alpha(t, t + ms(1000.0 / 24.0 + 0.01)), 1.0f);
    EXPECT_EQ(interpolation_alpha(t, t + ms(5000.0)), 1.0f);
    EXPECT_EQ(interpolation_alpha(t, t - ms(10.0)), 0.0f);  // a clock that went back
}

TEST(SpectatorVisit, ANewSeedIsANewMatchButTheViewerKeepsCameraAndSelection) {
    WebTestServer service;
    service.route("GET /api/pool/m1", nlohmann::json::array({{{"hold", "pool"}, {"body", "{}"}}}));
    Rig r(std::nullopt, service.api());
    SpectatorFrame f = frame_of(100, 2);
    f.entities = {entity(1, EntityKind::BuildingSquarracks, 1, 600.0f, 600.0f),
                  entity(2, EntityKind::UnitSquare, 0, 700.0f, 700.0f)};
    f.phase = static_cast<uint8_t>(SpectatorPhase::Ended);
    f.player_bankrolls = {9000, 11000};
    r.send(f);
    r.step(1.0);
    r.step(3.0);
    ASSERT_TRUE(r.visit.end_overlay_shown);
    EXPECT_FALSE(r.visit.fog_memory.buildings.empty());
    r.visit.camera.x = 321.0f;
    r.visit.controller.selected_units = {2};
    r.visit.panel.selected = 1;
    r.visit.panel.status = "Bet placed!";
    r.visit.panel.bets = {ActiveBet{}};
    r.visit.panel.pool = Pool{};

    SpectatorFrame next = frame_of(200, 5);
    r.send(next);
    r.step(3.1);
    EXPECT_EQ(r.visit.last_map_seed, 200u);
    EXPECT_EQ(r.visit.view->map(), spectator_map(200, 5));
    EXPECT_EQ(r.visit.view->num_players(), 5u);
    EXPECT_TRUE(r.visit.fog_memory.buildings.empty());
    EXPECT_FALSE(r.visit.end_overlay_shown);
    EXPECT_FALSE(r.visit.ended_at.has_value());
    EXPECT_TRUE(r.visit.player_bankrolls.empty());
    EXPECT_TRUE(r.visit.panel.bets.empty());
    EXPECT_FALSE(r.visit.panel.pool.has_value());
    EXPECT_FALSE(r.visit.panel.selected.has_value());
    EXPECT_TRUE(r.visit.panel.status.empty());
    EXPECT_TRUE(r.visit.panel.pending_pool.again);  // the new match's pool waits for frame 1's
    EXPECT_FALSE(r.visit.panel.pending_bets.busy());  // not signed in: no bets request
    EXPECT_EQ(r.visit.camera.x, 321.0f);
    EXPECT_EQ(r.visit.controller.selected_units, (std::set<uint32_t>{2}));
    EXPECT_EQ(r.visit.num_players, 2u);
    EXPECT_EQ(find_text(r.ui.dl, "MATCH OVER"), nullptr);
    service.release("pool");
    double t = 3.1;
    ASSERT_TRUE(r.steps_until(t, [&] { return service.requests().size() >= 2; }));
    EXPECT_EQ(service.requests()[1].request_line, "GET /api/pool/m1 HTTP/1.1");
}

// A feed that changes the seed in every frame: of one display frame's seeds only the last is
// acted on, and the pool and bets asked for the new match wait for the ones in flight.
TEST(SpectatorVisit, ManySeedsInOneDisplayFrameActOnTheLastOnly) {
    WebTestServer service;
    service.route("GET /api/pool/m1", nlohmann::json::array({{{"hold", "slow"}, {"body", R"({"totalPool": 5})"}}}));
    service.route("GET /api/bets?matchId=m1", nlohmann::json::array({{{"hold", "slow"}, {"body", R"({"bets": []})"}}}));
    service.reply("GET /api/users/me", 200, R"({"balance": 10})");
    Rig r(std::string("tok"), service.api());
    r.send(frame_of(1, 2));
    r.step(1.0);
    ASSERT_TRUE(service.wait_for_requests(3));  // balance, bets and pool of the first match
    const uint32_t matches_before = r.visit.panel.match_number;
    for (uint64_t seed = 2; seed <= 200; ++seed) r.send(frame_of(seed, 3, seed));
    for (uint64_t tick = 300; tick <= 302; ++tick) {  // the last seed's run, applied in order
        SpectatorFrame f = frame_of(200, 3, tick);
        f.entities = {entity(40, EntityKind::UnitCircle, 1, 100.0f * static_cast<float>(tick - 299), 500.0f)};
        r.send(f);
    }
    r.step(1.1);
    EXPECT_EQ(r.visit.panel.match_number, matches_before + 1);  // one new match, not 199
    EXPECT_EQ(r.visit.last_map_seed, 200u);
    EXPECT_EQ(r.visit.view->map(), spectator_map(200, 3));
    EXPECT_EQ(r.visit.view->tick(), 302u);
    ASSERT_EQ(r.visit.view->units().size(), 1u);
    EXPECT_EQ(r.visit.view->units()[0].prev_pos.x, 200.0f);
    EXPECT_TRUE(r.visit.panel.pending_pool.again);
    EXPECT_TRUE(r.visit.panel.pending_bets.again);

    service.release("slow");  // the first match's answers come, are dropped, and one more of each goes
    double t = 1.1;
    ASSERT_TRUE(r.steps_until(t, [&] {
        return r.visit.panel.pool.has_value() && !r.visit.panel.pending_bets.busy() && service.requests().size() >= 5;
    }));
    EXPECT_EQ(service.requests().size(), 5u);
    EXPECT_EQ(service.most_in_flight("GET /api/pool/"), 1u);
    EXPECT_EQ(service.most_in_flight("GET /api/bets"), 1u);
}

TEST(SpectatorVisit, EscapeWithinTheEndBoxDelayReturnsFalseWithoutTheBox) {
    Rig r;
    SpectatorFrame f = frame_of(3, 2);
    f.phase = static_cast<uint8_t>(SpectatorPhase::Ended);
    r.send(f);
    r.step(10.0);
    EXPECT_EQ(r.visit.ended_at, r.at(10.0));
    EXPECT_EQ(r.step(11.5), std::nullopt);  // exactly 1.5 s: not more than it
    EXPECT_FALSE(r.visit.end_overlay_shown);
    EXPECT_EQ(r.step_with_key(11.5, Key::Escape), false);
    EXPECT_FALSE(r.visit.end_overlay_shown);
}

TEST(SpectatorVisit, AnEndedFeedEndsTheMatchAndTheBoxOffersTheWaysOut) {
    for (const bool watch_another : {true, false}) {
        SCOPED_TRACE(watch_another);
        WebTestServer service;  // answers nothing about bets until the end
        service.route("GET /api/bets?matchId=m1", nlohmann::json::array({{{"hold", "end"}, {"body", R"({"bets": []})"}}}));
        Rig r(std::string("tok"), service.api());
        SpectatorFrame f = frame_of(3, 2);
        f.entities = {entity(1, EntityKind::BuildingCirchery, 0, 600.0f, 600.0f),
                      entity(2, EntityKind::BuildingCirchery, 1, 900.0f, 600.0f)};
        r.send(f);
        r.step(1.0);
        r.server = Sender<std::vector<uint8_t>>{};  // the feed thread ends
        ASSERT_TRUE(service.wait_for_requests(3));  // frame 1's balance, bets and pool
        r.step(2.0);
        ASSERT_EQ(r.visit.ended_at, r.at(2.0)) << "an ended feed ends the match; it is never reopened";
        // The end asks for the user's bets once more, as soon as frame 1's have come.
        EXPECT_TRUE(r.visit.panel.pending_bets.again);
        service.release("end");
        // Frames go by while it waits, so the panel's timed refresh may ask for the balance first.
        const auto asked_bets_again = [&] {
            const auto requests = service.requests();
            return std::any_of(requests.begin() + 3, requests.end(), [](const auto& q) {
                return q.request_line == "GET /api/bets?matchId=m1 HTTP/1.1";
            });
        };
        ASSERT_TRUE(poll_until([&] {
            r.step(2.0);
            return service.requests().size() > 3 && asked_bets_again();
        }));
        r.step(3.4);
        EXPECT_FALSE(r.visit.end_overlay_shown);
        r.step(3.6);
        ASSERT_TRUE(r.visit.end_overlay_shown);
        EXPECT_NE(find_text(r.ui.dl, "Match Ended"), nullptr);  // phase was Running all along
        EXPECT_NE(find_text(r.ui.dl, "No bets placed for this match"), nullptr);
        const float box_top = 400.0f - 236.0f / 2.0f;
        const float x = watch_another ? 600.0f - 100.0f : 600.0f + 100.0f;
        EXPECT_EQ(r.step_with_click(3.7, x, box_top + 236.0f - 40.0f), watch_another);
        EXPECT_EQ(r.visit.watch_another, watch_another);
    }
}

TEST(SpectatorVisit, TopLabelBettingOverlayAndChipLabels) {
    EXPECT_EQ(spectator_top_label(9, std::nullopt), "SPECTATING  |  Unknown");
    SpectatorBettingState b;
    EXPECT_EQ(spectator_top_label(3, b), "SPECTATING  |  Betting");
    b.pot = 450;
    EXPECT_EQ(spectator_top_label(3, b), "SPECTATING  |  Betting  |  In-Game Pot: 450");

    Rig r;
    SpectatorFrame f = frame_of(11, 2);
    f.phase = static_cast<uint8_t>(SpectatorPhase::Betting);
    b.pot = 0;
    b.players = {{9000, 300, 2}, {9800, 200, 3}, {9700, 250, 1}};  // seat 1 folded, seat 2 has no base
    f.betting = b;
    r.send(f);
    r.step(1.0);
    EXPECT_NE(find_text(r.ui.dl, "SPECTATING  |  Betting"), nullptr);
    EXPECT_NE(find_text(r.ui.dl, "BETTING ROUND 1  -  POT: 0"), nullptr);  // drawn even with pot 0
    const TextRun* chips = find_text(r.ui.dl, "300");
    ASSERT_NE(chips, nullptr);
    const Position base = r.visit.view->map().bases[0];
    const ScreenPoint at = world_to_screen(r.visit.camera, {base.x, base.y + 40.0f}, 1200.0f, 800.0f);
    EXPECT_EQ(chips->x, at.x - 14.0f);
    EXPECT_EQ(chips->y, at.y);
    EXPECT_EQ(chips->size, 17.0f);
    EXPECT_EQ(chips->color, to_color8(PLAYER_COLORS[0]));
    EXPECT_EQ(find_text(r.ui.dl, "200"), nullptr);
    EXPECT_EQ(find_text(r.ui.dl, "250"), nullptr);
}

TEST(SpectatorVisit, OddFramesAreDrawnWithoutHarm) {
    Rig r;
    SpectatorFrame f = frame_of(12, 0);  // no seats at all: the map still has two bases
    f.entities = {entity(1, EntityKind::UnitSquare, 200, 100.0f, 100.0f),
                  entity(2, EntityKind::BuildingSquarracks, 9, 300.0f, 300.0f)};
    f.phase = static_cast<uint8_t>(SpectatorPhase::Betting);
    f.betting = SpectatorBettingState{0, 10, 5, 250, {{1, 2, 0}, {1, 2, 0}, {1, 2, 0}}};
    f.player_meta = {meta("A")};
    r.send(f);
    r.step(1.0);
    SpectatorFrame g = frame_of(12, 255);
    g.entities = f.entities;
    g.player_bankrolls = {1};
    g.player_meta = {meta("A")};
    r.send(g);
    r.step(1.1);
    EXPECT_EQ(r.visit.player_names.size(), 255u);
    r.visit.items_popup = 254;
    r.step(1.2);
    EXPECT_NE(find_text(r.ui.dl, "P255"), nullptr);
    r.send(frame_of(12, 255, 2));
    r.visit.controller.inspected = 2;
    r.step(1.3);
}

size_t thread_count() { return feed_test::thread_names().size(); }

// A visit of a real feed: the "spectate-ws" thread reading `server`, the panel asking `api`.
struct LiveRig {
    std::shared_ptr<Lines> lines = std::make_shared<Lines>();
    std::future<void> exited = lines->exited.get_future();
    SpectatorVisit visit;
    Ui ui;
    KeyBindings kb = KeyBindings::defaults();
    VisitClock::time_point now = VisitClock::time_point{} + std::chrono::hours(5);

    LiveRig(const FeedServer& server, std::optional<std::string> token, std::string api, std::string path = "") {
        visit = start_spectator_visit(start_spectator_feed(server.base() + path, feed_test::capture(lines)), "m1",
                                      std::move(token), std::move(api), now);
    }
    // One display frame `advance` after the last: the clock stands still unless told, so no
    // deadline passes however long the machine takes.
    std::optional<bool> step(VisitClock::duration advance = {}, bool escape = false) {
        now += advance;
        testing_ui::hover(ui, 600.0f, 300.0f);
        ui.frame_time = 0.016f;
        if (escape) press_key(ui.input, Key::Escape, false);
        return update_spectator_visit(visit, ui, kb, now);
    }
    std::optional<bool> click(float x, float y) {
        testing_ui::click(ui, x, y);
        return update_spectator_visit(visit, ui, kb, now);
    }
    // The feed thread has ended and, with the request threads, left the process (up to the stuck limit).
    bool threads_gone(size_t threads_before) {
        return exited.wait_for(test::STUCK_AFTER) == std::future_status::ready &&
               poll_until([&] { return thread_count() <= threads_before; });
    }
};

// The attack from a real feed server, which changes the seed in every frame, against a slow web
// API: one pool and one bets request at most in flight, a handful of threads, the newest match's
// pool asked for and shown, and Escape leaves at its frame.
TEST(SpectatorVisit, AFeedChangingTheSeedEveryFrameStartsFewRequests) {
    WebTestServer service;
    service.route("GET /api/pool/m1", nlohmann::json::array({{{"delay_s", 0.05}, {"body", R"({"totalPool": 5})"}}}));
    service.route("GET /api/bets?matchId=m1", nlohmann::json::array({{{"delay_s", 0.05}, {"body", R"({"bets": []})"}}}));
    service.reply("GET /api/users/me", 200, R"({"balance": 10})");
    constexpr int SEEDS = 2000;
    FeedServer server({"--mode", "seeds", "--count", std::to_string(SEEDS)});
    const size_t threads_before = thread_count();
    size_t most_threads = threads_before;
    {
        LiveRig r(server, std::string("tok"), service.api());
        ASSERT_TRUE(poll_until([&] {
            r.step();
            most_threads = std::max(most_threads, thread_count());
            // The panel refreshes every few frames and the frames come as fast as the loop
            // runs, so requests keep going: the newest match's pool shown is the end.
            return r.visit.last_map_seed == uint64_t{SEEDS} && r.visit.panel.pool.has_value();
        })) << "seed " << r.visit.last_map_seed.value_or(0);
        EXPECT_EQ(r.step({}, true), false);
        EXPECT_TRUE(r.threads_gone(threads_before));
    }
    EXPECT_EQ(service.most_in_flight("GET /api/pool/"), 1u);
    EXPECT_EQ(service.most_in_flight("GET /api/bets"), 1u);
    // The feed thread and one thread per kind of request, each maybe still ending as the next
    // of its kind starts.
    EXPECT_LE(most_threads - threads_before, 7u);
}

// A server that keeps TCP open after its close message or a protocol violation: the feed ends
// from our side and the visit takes it as the end of the match, the end box 1.5 s later.
TEST(SpectatorVisit, AFeedWhoseServerKeepsTheConnectionOpenStillEnds) {
    for (const char* mode : {"close-hold", "overcap-hold", "hugelen-hold", "badtext-hold"}) {
        SCOPED_TRACE(mode);
        FeedServer server({"--mode", mode});
        const size_t threads_before = thread_count();
        LiveRig r(server, std::nullopt, NOWHERE);
        ASSERT_TRUE(poll_until([&] {
            r.step();
            return r.visit.ended_at.has_value();
        })) << "the server keeps the connection open: our side ends it CLOSE_WAIT (1 s) after the close";
        EXPECT_EQ(r.visit.last_map_seed, 7u);  // the frame after the skipped text message
        r.step(END_OVERLAY_DELAY);
        EXPECT_FALSE(r.visit.end_overlay_shown);
        r.step(std::chrono::milliseconds(16));
        EXPECT_TRUE(r.visit.end_overlay_shown);
        EXPECT_TRUE(r.threads_gone(threads_before));
        EXPECT_TRUE(poll_until([&] { return server.logged("client_closed") || server.logged("gave_up"); }));
        EXPECT_TRUE(server.logged("client_closed"));
    }
}

// Leaving a visit in any way ends its feed from our side, whatever the server sends: the thread
// (and the read buffer it holds) goes, and the server sees the connection close.
TEST(SpectatorVisit, LeavingEndsTheFeedWhateverTheServerSends) {
    enum class Leave { Escape, WatchAnother, MainMenu, DropTheVisit };
    const struct { const char* mode; Leave leave; } cases[] = {
        {"silent-hold", Leave::Escape},       {"text-hold", Leave::Escape},   {"ping-hold", Leave::Escape},
        {"silent-hold", Leave::WatchAnother}, {"ping-hold", Leave::MainMenu}, {"text-hold", Leave::DropTheVisit},
    };
    constexpr size_t BIG = size_t{4} << 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " left by " + std::to_string(static_cast<int>(c.leave)));
        const bool end_box = c.leave == Leave::WatchAnother || c.leave == Leave::MainMenu;
        FeedServer server({"--mode", c.mode, "--size", std::to_string(BIG), "--phase", end_box ? "4" : "2"});
        const size_t threads_before = thread_count();
        LiveRig r(server, std::nullopt, NOWHERE);
        // Watching, and the silent server's big message taken: after it the thread can only read.
        const bool silent = std::string(c.mode) == "silent-hold";
        ASSERT_TRUE(poll_until([&] {
            r.step();
            return r.visit.watching && (!silent || r.visit.feed.peak_load().bytes >= BIG);
        }));
        switch (c.leave) {
            case Leave::Escape:
                EXPECT_EQ(r.step({}, true), false);
                break;
            case Leave::WatchAnother:
            case Leave::MainMenu: {
                r.step(END_OVERLAY_DELAY + std::chrono::milliseconds(16));
                ASSERT_TRUE(r.visit.end_overlay_shown);
                const float box_top = 400.0f - 236.0f / 2.0f;
                const bool another = c.leave == Leave::WatchAnother;
                EXPECT_EQ(r.click(another ? 500.0f : 700.0f, box_top + 236.0f - 40.0f), another);
                break;
            }
            case Leave::DropTheVisit:  // as when an update notice replaces the screen
                r.visit = SpectatorVisit{};
                break;
        }
        EXPECT_TRUE(r.threads_gone(threads_before));
        EXPECT_TRUE(poll_until([&] { return server.logged("client_closed") || server.logged("gave_up"); }));
        EXPECT_TRUE(server.logged("client_closed")) << "the server had to give up";
    }
}

// Escape while connecting leaves at once, whether the server never answers the upgrade or never
// ends its answer's headers; the connection ends from our side.
TEST(SpectatorVisit, EscapeWhileConnectingLeavesAtOnce) {
    for (const char* mode : {"mute-upgrade", "endless-headers"}) {
        SCOPED_TRACE(mode);
        FeedServer server({"--mode", mode});
        const size_t threads_before = thread_count();
        LiveRig r(server, std::nullopt, NOWHERE);
        ASSERT_TRUE(poll_until([&] { return r.step() == std::nullopt && server.logged("path"); }));
        EXPECT_NE(find_text(r.ui.dl, "Connecting to spectator feed..."), nullptr)
            << "the window thread draws while the feed connects on its own thread";
        EXPECT_EQ(r.step({}, true), false) << "Escape while connecting leaves at once";
        EXPECT_TRUE(r.threads_gone(threads_before));
        EXPECT_TRUE(poll_until([&] { return server.logged("client_closed") || server.logged("gave_up"); }));
        EXPECT_TRUE(server.logged("client_closed"));
    }
}

// The first text the draw list holds that starts with `prefix`, or null.
const TextRun* find_text_starting(const DrawList& dl, std::string_view prefix) {
    for (const TextRun& t : dl.texts)
        if (t.text.starts_with(prefix)) return &t;
    return nullptr;
}

// A feed that ends before its first frame shows why at once, with the clock standing still, in
// place of the connecting text; it stays past the first-frame deadline until Escape.
TEST(SpectatorVisit, AFeedEndingBeforeItsFirstFrameShowsWhyAtOnce) {
    const struct { std::vector<std::string> args; const char* why; } cases[] = {
        {{"--status", "403"}, "Could not connect: HTTP error: 403 Forbidden"},
        {{"--mode", "huge-headers"}, "Could not connect: handshake failed: header limit exceeded"},
        {{"--mode", "deflate-upgrade"}, "Could not connect: handshake failed: the server answered with an extension"},
        {{"--mode", "big", "--size", "5"}, "The feed ended before the match's first frame"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        FeedServer server(c.args);
        const size_t threads_before = thread_count();
        LiveRig r(server, std::nullopt, NOWHERE);
        ASSERT_TRUE(poll_until([&] {
            r.step();
            return find_text(r.ui.dl, "Spectator feed ended") != nullptr;
        }));
        const TextRun* why = find_text_starting(r.ui.dl, c.why);
        ASSERT_NE(why, nullptr);
        EXPECT_EQ(find_text(r.ui.dl, "Connecting to spectator feed..."), nullptr);
        EXPECT_NE(find_text(r.ui.dl, "Press Escape to go back"), nullptr);
        EXPECT_EQ(r.step(FIRST_FRAME_DEADLINE + std::chrono::seconds(1)), std::nullopt);
        EXPECT_NE(find_text_starting(r.ui.dl, c.why), nullptr);
        EXPECT_EQ(r.step({}, true), false);
        EXPECT_TRUE(r.threads_gone(threads_before));
    }
}

// An error of opening may quote the server at any length (here a redirect's Location of 3,000
// characters): the visit keeps its first 256 characters, and draws of them what fits the window.
TEST(SpectatorVisit, AnOpeningErrorQuotingTheServerIsCutWhereTheFeedKeepsIt) {
    FeedServer server({"--mode", "script"});
    const size_t threads_before = thread_count();
    LiveRig r(server, std::nullopt, NOWHERE, "/far-scheme");
    ASSERT_TRUE(poll_until([&] {
        r.step();
        return find_text(r.ui.dl, "Spectator feed ended") != nullptr;
    }));
    const std::string prefix = "Could not connect: ";
    const std::string quoted = "redirect to an unsupported scheme: gopher://";
    ASSERT_TRUE(r.visit.ended_early.has_value());
    EXPECT_EQ(r.visit.ended_early->size(), prefix.size() + MAX_SERVICE_TEXT_CHARS)
        << "the feed's error text is cut to MAX_SERVICE_TEXT_CHARS (" << MAX_SERVICE_TEXT_CHARS << ")";
    EXPECT_EQ(*r.visit.ended_early, prefix + quoted + std::string(MAX_SERVICE_TEXT_CHARS - quoted.size(), 'g'));
    const TextRun* why = find_text_starting(r.ui.dl, prefix + quoted);
    ASSERT_NE(why, nullptr);
    EXPECT_TRUE(why->text.ends_with("...")) << why->text;
    EXPECT_LE(testing_ui::text_extent(r.ui, *why).right, r.ui.width);
    EXPECT_EQ(r.step({}, true), false);
    EXPECT_TRUE(r.threads_gone(threads_before));
}

// While no frame comes for a few seconds the screen says so under the top label; the next frame
// takes the note away, and so does the feed's end.
TEST(SpectatorVisit, AQuietFeedIsShownAsWaiting) {
    Rig r;
    r.send(frame_of(9, 2, 1));
    r.step(1.0);
    r.step(3.9);
    EXPECT_EQ(find_text_starting(r.ui.dl, "Waiting for the feed"), nullptr);
    r.step(4.0);
    EXPECT_NE(find_text(r.ui.dl, "Waiting for the feed: no frame for 3 s"), nullptr);
    r.step(9.5);
    EXPECT_NE(find_text(r.ui.dl, "Waiting for the feed: no frame for 8 s"), nullptr);
    r.send(frame_of(9, 2, 2));
    r.step(9.6);
    EXPECT_EQ(find_text_starting(r.ui.dl, "Waiting for the feed"), nullptr);
    r.server = Sender<std::vector<uint8_t>>{};  // the feed ends
    r.step(20.0);
    EXPECT_EQ(find_text_starting(r.ui.dl, "Waiting for the feed"), nullptr);
}

// A feed cut by an error or by the server's close with a reason ends the visit with that reason in
// the end box, not as a finished match; a plain close is the match's end as before.
TEST(SpectatorVisit, AFeedCutByAnErrorOrAReasonSaysSoInTheEndBox) {
    const struct { const char* mode; const char* says; } cases[] = {
        {"close-reason-hold", "closed by the server: 1011 server restarting"},
        {"masked-hold", "The WebSocket frame was masked"},
        {"ping-flood", "too many control frames"},
        {"empty-cont-flood", "frames that carry no data"},
        {"close-hold", "Match Ended"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        FeedServer server({"--mode", c.mode});
        const size_t threads_before = thread_count();
        LiveRig r(server, std::nullopt, NOWHERE);
        ASSERT_TRUE(poll_until([&] {
            r.step();
            return r.visit.ended_at.has_value();
        }));
        r.step(END_OVERLAY_DELAY + std::chrono::milliseconds(16));
        ASSERT_TRUE(r.visit.end_overlay_shown);
        const bool cut = std::string(c.mode) != "close-hold";
        EXPECT_NE(find_text(r.ui.dl, cut ? "FEED ENDED" : "MATCH OVER"), nullptr);
        EXPECT_EQ(find_text(r.ui.dl, cut ? "MATCH OVER" : "FEED ENDED"), nullptr);
        EXPECT_NE(find_text_starting(r.ui.dl, c.says), nullptr);
        if (cut) {
            EXPECT_EQ(find_text(r.ui.dl, "Match Ended"), nullptr);
        }
        EXPECT_EQ(r.step({}, true), false);
        EXPECT_TRUE(r.threads_gone(threads_before));
    }
}

}  // namespace
}  // namespace quill
