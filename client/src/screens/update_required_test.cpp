/*
 * Tests the update screen without a window or download. progress text formatting, the frames
 * draw_update_screen builds for download progress, failure, ready and a repeated last update, and
 * note_failed_swap's printing and attempt limit. Each test fills its own UpdateCells, draws one
 * frame into a fresh Ui, and checks the draw list for texts, rectangles, positions, sizes and
 * colours. Clicks and hovers come from the testing_ui helpers, and stderr capture checks what a
 * failed swap prints.
 */
#include "screens/update_required.h"

#include <gtest/gtest.h>

#include "core/stderr_test_fixture.h"
#include "ui/ui_test_support.h"

namespace quill {
namespace {

using namespace testing_ui;

// Megabytes are 1,048,576 bytes with one decimal. 104,857 bytes is about 0.09999 MB, which rounds
// to "0.1". A single byte with no total still takes the "downloaded" form as "0.0", because only a
// zero count falls back to "Downloading update...".
TEST(UpdateScreen, ProgressText) {
    const struct {
        uint64_t done;
        uint64_t total;
        const char* want;
    } cases[] = {
        {5'242'880, 10'485'760, "5.0 / 10.0 MB"},
        {0, 10'485'760, "0.0 / 10.0 MB"},
        {104'857, 1'048'576, "0.1 / 1.0 MB"},
        {1'572'864, 0, "1.5 MB downloaded"},
        {1, 0, "0.0 MB downloaded"},
        {0, 0, "Downloading update..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(update_progress_text(UpdateProgress{c.done, c.total}), c.want);
    }
}

TEST(UpdateScreen, DrawsTitleVersionsAndABarFilledByTheProgress) {
    const struct {
        uint64_t done;
        uint64_t total;
        float fill;
    } cases[] = {{5'242'880, 10'485'760, 150.0f}, {20, 10, 300.0f}, {1'572'864, 0, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fill);
        UpdateCells cells;
        cells.set_progress(UpdateProgress{c.done, c.total});
        Ui ui;
        ui.width = 1000.0f;
        ui.height = 600.0f;
        hover(ui, 0, 0);
        EXPECT_FALSE(draw_update_screen("1.0.0", cells, "https://w.example", ui).staged);
        const TextRun* title = find_text(ui.dl, "Updating...");
        ASSERT_NE(title, nullptr);
        // The title sits at cy - 60 = 240 and the versions line at cy - 30 = 270.
        EXPECT_EQ(title->y, 240.0f);
        EXPECT_EQ(title->size, 28.0f);
        // The left version is BUILT_IN_VERSION, which this test expects to be 0.2.0.
        const TextRun* versions = find_text(ui.dl, "v0.2.0 \u2192 v1.0.0");
        ASSERT_NE(versions, nullptr);
        EXPECT_EQ(versions->y, 270.0f);
        // A full bar's fill covers exactly the same rectangle as its background, so two shapes
        // match; otherwise only the background does.
        EXPECT_EQ(shapes_at(ui.dl, ShapeKind::Rect, 350.0f, 300.0f, 300.0f, 16.0f).size(), c.fill == 300.0f ? 2u : 1u);
        const auto filled = shapes_at(ui.dl, ShapeKind::Rect, 350.0f, 300.0f, c.fill, 16.0f);
        ASSERT_FALSE(filled.empty());
        // back() is the rectangle drawn last, which is the fill.
        EXPECT_TRUE(filled.back()->color == to_color8(Color{80 / 255.0f, 160 / 255.0f, 1.0f, 1.0f}));
        const TextRun* progress = find_text(ui.dl, update_progress_text(UpdateProgress{c.done, c.total}));
        ASSERT_NE(progress, nullptr);
        // The progress text sits at cy + 34 = 334.
        EXPECT_EQ(progress->y, 334.0f);
        EXPECT_EQ(find_text(ui.dl, "Restarting..."), nullptr);
    }
}

TEST(UpdateScreen, AnErrorWinsOverReadyAndShowsTheManualAddress) {
    UpdateCells cells;
    cells.ready.set("/x/B.app.new");
    cells.error.set("Download failed: HTTP status 404");
    Ui ui;
    hover(ui, 0, 0);
    const UpdateScreenStep step = draw_update_screen("0.3.0", cells, "https://w.example", ui);
    EXPECT_FALSE(step.staged);  // no swap
    EXPECT_FALSE(step.go_on);
    const TextRun* failed = find_text(ui.dl, "Update failed: Download failed: HTTP status 404");
    ASSERT_NE(failed, nullptr);
    // With the default Ui the failure at 405 and the address at 428 are cy + 5 and cy + 28, so cy
    // is 400 here.
    EXPECT_EQ(failed->y, 405.0f);
    EXPECT_TRUE(failed->color == to_color8(Color{1.0f, 80 / 255.0f, 80 / 255.0f, 1.0f}));
    const TextRun* manual = find_text(ui.dl, "Please download manually at https://w.example/play");
    ASSERT_NE(manual, nullptr);
    EXPECT_EQ(manual->y, 428.0f);
    EXPECT_EQ(manual->size, 14.0f);
    EXPECT_EQ(find_text(ui.dl, "Restarting..."), nullptr);
    EXPECT_EQ(find_text(ui.dl, "Downloading update..."), nullptr);
    // No notice was set, so nothing marks this as an update installed already, and no button is
    // offered.
    EXPECT_EQ(find_text(ui.dl, "Continue"), nullptr);  // a failed download is never left
}

// A failure quoting a service at length and an outsized version stay within the window less its
// margins, cut with "...", at any width.
TEST(UpdateScreen, LongTextsAreCutToTheWindow) {
    UpdateCells cells;
    cells.error.set("Download failed: HTTP status 503: " + std::string(256, 'W'));
    // Every text must stay within a 20-pixel margin on each side, with 0.01 of slack, at a wide
    // and a narrow width.
    for (const float width : {1200.0f, 500.0f}) {
        SCOPED_TRACE(width);
        Ui ui;
        ui.width = width;
        hover(ui, 0, 0);
        (void)draw_update_screen(std::string(256, 'W'), cells, "https://w.example", ui);
        size_t cut = 0;
        for (const TextRun& t : ui.dl.texts) {
            const TextExtent e = text_extent(ui, t);
            EXPECT_GE(e.left, 20.0f - 0.01f) << t.text.substr(0, 60);
            EXPECT_LE(e.right, width - 20.0f + 0.01f) << t.text.substr(0, 60);
            // Only texts cut inside the run of W's are counted, so the address line, whether cut
            // or not, does not add to the count.
            cut += t.text.ends_with("WW...") ? 1 : 0;
        }
        EXPECT_EQ(cut, 2u);  // the versions and the failure
        const TextRun* failed = find_text_holding(ui.dl, "Update failed: Download failed: HTTP status 503");
        ASSERT_NE(failed, nullptr);
    }
}

TEST(UpdateScreen, ReadyShowsRestartingAndHandsOverTheStagedPath) {
    UpdateCells cells;
    // Full progress is set, yet ready wins over progress, so no size text is drawn.
    cells.set_progress(UpdateProgress{10, 10});
    cells.ready.set("/x/B.app.new");
    Ui ui;
    hover(ui, 0, 0);
    const std::optional<std::string> staged = draw_update_screen("0.3.0", cells, "https://w.example", ui).staged;
    ASSERT_TRUE(staged);
    EXPECT_EQ(*staged, "/x/B.app.new");
    const TextRun* restarting = find_text(ui.dl, "Restarting...");
    ASSERT_NE(restarting, nullptr);
    // The text sits at cy + 5 with the default Ui's cy of 400.
    EXPECT_EQ(restarting->y, 405.0f);
    EXPECT_TRUE(restarting->color == to_color8(Color{100 / 255.0f, 1.0f, 100 / 255.0f, 1.0f}));
    EXPECT_EQ(find_text(ui.dl, "10.0 / 10.0 MB"), nullptr);
}

// The version the last relaunch installed, offered again: the failure shows, and the player
// may go on past it.
TEST(UpdateScreen, ARepeatOfTheLastUpdateCanBeLeft) {
    UpdateCells cells;
    // The notice's true flag marks the offered version as installed already, which is what lets
    // the failure be left.
    cells.notice.set(UpdateNotice{"0.3.0", "https://d.example/u.zip", true});
    cells.error.set("the update to 0.3.0 was installed but still calls itself 0.2.0");
    Ui ui;
    hover(ui, 0, 0);
    UpdateScreenStep step = draw_update_screen("0.3.0", cells, "https://w.example", ui);
    // The first frame only hovers at (0, 0), so the button is drawn but not pressed.
    EXPECT_FALSE(step.go_on);
    ASSERT_NE(find_text(ui.dl, "Update failed: the update to 0.3.0 was installed but still calls itself 0.2.0"), nullptr);
    ASSERT_NE(find_text(ui.dl, "Continue"), nullptr);
    // With the default cx of 600 the button is 300 wide at x 600 - 150 = 450, and 50 high at y cy
    // + 60 = 460.
    EXPECT_EQ(shapes_at(ui.dl, ShapeKind::Rect, 450.0f, 460.0f, 300.0f, 50.0f).size(), 1u);

    Ui clicked;
    // The point (600, 485) is the button's centre. A fresh Ui is used so only this frame's click
    // counts.
    click(clicked, 600.0f, 485.0f);
    step = draw_update_screen("0.3.0", cells, "https://w.example", clicked);
    EXPECT_TRUE(step.go_on);
    // An error still outranks any staged path, so going on never comes with a swap.
    EXPECT_FALSE(step.staged);
}

// Builds a failed attempt from only its printed lines, its failure text and whether the failure
// might pass.
SwapAttempt failed_attempt(std::vector<std::string> lines, std::string failure, bool may_pass) {
    SwapAttempt a;
    a.lines = std::move(lines);
    a.failure = std::move(failure);
    a.may_pass = may_pass;
    return a;
}

// A failure that another frame cannot mend ends the attempts at once and shows; one that
// might pass is tried again, its line printed once, until the attempts run out.
TEST(UpdateScreen, FailedSwapsPrintEachLineOnceAndEndWhenTheyCannotPass) {
    {
        UpdateCells cells;
        UpdateScreenState s{"0.3.0", {}, 0};
        quill::test::capture_stderr();
        // A failure that cannot pass stores its error after the first attempt, whatever the count.
        note_failed_swap(s, cells, failed_attempt({"Update failed (flush): x: Input/output error\n"},
                                                  "flush: x: Input/output error", false));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Update failed (flush): x: Input/output error\n");
        ASSERT_NE(cells.error.get(), nullptr);
        EXPECT_EQ(*cells.error.get(), "flush: x: Input/output error");
        Ui ui;
        hover(ui, 0, 0);
        EXPECT_FALSE(draw_update_screen("0.3.0", cells, "https://w.example", ui).staged);  // nothing more to swap
        // Ready set after the error changes nothing: the error is checked first, so no swap path
        // is ever handed out again.
        cells.ready.set("/x/B.app.new");
        EXPECT_FALSE(draw_update_screen("0.3.0", cells, "https://w.example", ui).staged);
    }
    {
        UpdateCells cells;
        UpdateScreenState s{"0.3.0", {}, 0};
        const SwapAttempt refused = failed_attempt({"Update failed (rename old): Device or resource busy\n"},
                                                   "rename old: Device or resource busy", true);
        quill::test::capture_stderr();
        // Attempts 1 to 119 stay below MAX_SWAP_ATTEMPTS (120), so the error cell stays empty and
        // the screen keeps retrying.
        for (uint32_t i = 1; i < MAX_SWAP_ATTEMPTS; ++i) {
            note_failed_swap(s, cells, refused);
            ASSERT_EQ(cells.error.get(), nullptr) << "attempt " << i;
        }
        // The 120th attempt reaches the limit and stores the failure. The same line came 120 times
        // but was printed only once, since the state remembers it.
        note_failed_swap(s, cells, refused);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Update failed (rename old): Device or resource busy\n");
        ASSERT_NE(cells.error.get(), nullptr);
        EXPECT_EQ(*cells.error.get(), "rename old: Device or resource busy");
    }
}

}  // namespace
}  // namespace quill
