/*
 * Drives update_login frame by frame against the scripted service that WebScreenTest provides,
 * checking both ways into the game. The cached way reads auth_cache.json on the first frame and,
 * when a token is cached, asks GET /api/users/me for the balance; the form way takes typing, focus
 * and a submit to POST /api/auth/login, then writes the cache. An answer is taken only by a frame
 * after the one that sent the request, so login_frame waits with settle and runs one more frame.
 * Tests script answers with reply or route, hold one until release, and read what the service
 * received with take_requests.
 */
#include "screens/login.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/stuck_test_fixture.h"
#include "io/whole_file_test_support.h"
#include "screens/web_screen_test_support.h"
#include "ui/palette.h"
#include "ui/ui_test_support.h"
#include "web/request_test_support.h"
#include "web/service_text.h"

namespace quill {
namespace {

using namespace testing_ui;
using Json = nlohmann::json;
using web_screen_test::WebScreenTest;
using web_test::cut_short;
using web_test::redirect_page;

// 1200 x 800: boxes at x 450..750; e-mail at y 288, password 350, Remember me 402, Sign In 438.
constexpr float BOX_X = 460.0f;
// Each Y lies a little below the top given above so that a click lands inside that widget, e.g.
// 300 is 12 past the e-mail box's 288; BOX_X is 10 in from 450.
constexpr float EMAIL_Y = 300.0f;
constexpr float PASSWORD_Y = 360.0f;
constexpr float REMEMBER_Y = 410.0f;
constexpr float SIGN_IN_Y = 460.0f;

// Null unless the result is LoggedIn, so a test can ASSERT_NE against nullptr before reading its
// fields.
const LoginResult::LoggedIn* logged_in(const LoginResult& r) { return std::get_if<LoginResult::LoggedIn>(&r.v); }

// With the cache marked as already looked at, update_login goes straight to the form whatever the
// test folder holds.
LoginState form_state() {
    LoginState s;
    s.cache_checked = true;
    return s;
}

// Hovers at the cursor's current place, so no widget changes under it, and hands the text over as
// this frame's typed characters for the focused box.
void type(Ui& ui, const std::u32string& text) {
    hover(ui, ui.input.mouse_x, ui.input.mouse_y);
    ui.input.chars_typed = text;
}

// A sign-in is on its way while either the cached sign-in (waiting for its balance) or the form's
// request exists.
bool signing_in(const LoginState& s) { return s.cached_sign_in || s.sign_in_request; }

// Waits (until stuck) for the answer of the sign-in on its way, so that the next frame finds it.
void settle(const LoginState& s) {
    // The cached sign-in keeps its request in balance; both are settled, so whichever is under way
    // is waited for.
    if (s.cached_sign_in) web_test::settle_answer(s.cached_sign_in->balance);
    web_test::settle_answer(s.sign_in_request);
}

// One frame with the input as set; when it leaves a sign-in on its way, one more with the cursor
// off every widget, which takes the answer (a sign-in's answer is taken by a later frame).
LoginResult login_frame(LoginState& s, Ui& ui) {
    const LoginResult r = update_login(s, ui);
    // Returns at once when the first frame already decided, or when it sent nothing and so has no
    // answer to take.
    if (!std::holds_alternative<LoginResult::Stay>(r.v) || !signing_in(s)) return r;
    settle(s);
    // The cursor goes to 0,0 so that the answering frame presses no button and cannot submit a
    // second time.
    hover(ui, 0, 0);
    return update_login(s, ui);
}

// The grey that the "Signing in..." status is drawn in, compared with later.
const Color8 STATUS_GREY = to_color8(TEXT_DIM);

class LoginScreen : public WebScreenTest {
protected:
    // The server lets the held answer go; the next frame, off every widget, takes it.
    LoginResult release_answer(LoginState& s, Ui& ui, const char* hold) {
        // Waits until the held request has reached the service, so that release finds it held.
        EXPECT_TRUE(server().wait_for_requests(1));
        server().release(hold);
        settle(s);
        hover(ui, 0, 0);
        return update_login(s, ui);
    }
};

TEST_F(LoginScreen, CacheWithoutTokenSignsInWithNoRequest) {
    write_whole_file(folder() / "auth_cache.json", R"({"displayName":"Ann","token":null,"userId":"u1"})");
    LoginState s;
    Ui ui;
    hover(ui, 0, 0);
    const LoginResult r = update_login(s, ui);
    const LoginResult::LoggedIn* in = logged_in(r);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->user_id, "u1");
    EXPECT_EQ(in->display_name, "Ann");
    EXPECT_EQ(in->token, std::nullopt);
    EXPECT_EQ(in->balance, 0);  // nothing asked, nothing failed: 0, as documented
    EXPECT_TRUE(s.cache_checked);
    EXPECT_TRUE(ui.dl.texts.empty());
    EXPECT_TRUE(server().take_requests().empty());
}

// A balance that could not be read is unknown, never 0.
TEST_F(LoginScreen, CacheWithTokenTakesTheBalanceOrNone) {
    // Whole values are taken even when written as a double (4.9e3 becomes 4900); a fraction,
    // 9223372036854775808 (one past the int64 maximum), an overflowing double, a string, a non-200
    // status or a non-JSON body all leave the balance unknown while the sign-in itself still
    // succeeds.
    const struct {
        const char* name;
        int status;
        const char* body;
        std::optional<int64_t> balance;
    } cases[] = {
        {"balance", 200, R"({"balance":-5})", -5},
        {"zero", 200, R"({"balance":0})", 0},
        {"whole balance written with a point", 200, R"({"balance":12.0})", 12},
        {"whole balance with an exponent", 200, R"({"balance":4.9e3})", 4900},
        {"fraction", 200, R"({"balance":12.5})", std::nullopt},
        {"beyond 64 bits", 200, R"({"balance":9223372036854775808})", std::nullopt},
        {"beyond a double", 200, R"({"balance":1e999})", std::nullopt},
        {"not a number", 200, R"({"balance":"NaN"})", std::nullopt},
        {"service down", 503, R"({"balance":9})", std::nullopt},
        {"not json", 200, "<html>", std::nullopt},
    };
    // The one cache serves every case; each case builds a fresh LoginState, so the cache is read
    // again and exactly one GET is expected each time.
    write_whole_file(folder() / "auth_cache.json", R"({"displayName":"Ann","token":"tok-1","userId":"u1"})");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().reply("GET /api/users/me", c.status, c.body);
        LoginState s;
        Ui ui;
        const LoginResult r = login_frame(s, ui);
        ASSERT_NE(logged_in(r), nullptr);
        EXPECT_EQ(logged_in(r)->token, "tok-1");
        EXPECT_EQ(logged_in(r)->balance, c.balance);
        const auto got = server().take_requests();
        ASSERT_EQ(got.size(), 1u);
        // The cached token travels as a bearer token in the Authorization header.
        EXPECT_EQ(got[0].header("Authorization"), "Bearer tok-1");
    }
}

TEST_F(LoginScreen, UnusableCacheShowsTheForm) {
    // Cases: no displayName, not JSON, a numeric userId, a token holding a line break, a
    // duplicated token key and a numeric token; each must leave the form showing rather than sign
    // in.
    for (const char* text : {R"({"token":null,"userId":"u1"})", "garbage", R"({"displayName":"A","userId":7})",
                             R"({"displayName":"A","token":"t\r\nX-Injected: yes","userId":"u1"})",
                             R"({"displayName":"A","token":"t","token":"t","userId":"u1"})",
                             R"({"displayName":"A","token":17,"userId":"u1"})"}) {
        SCOPED_TRACE(text);
        write_whole_file(folder() / "auth_cache.json", text);
        LoginState s;
        Ui ui;
        EXPECT_TRUE(std::holds_alternative<LoginResult::Stay>(update_login(s, ui).v));
        EXPECT_TRUE(s.cache_checked);
        ASSERT_NE(find_text(ui.dl, "QUILLROW"), nullptr);
        // The title sits at 18% of the 800-high window, 144.
        EXPECT_EQ(find_text(ui.dl, "QUILLROW")->y, 0.18f * 800.0f);
        EXPECT_NE(find_text(ui.dl, "Sign in to your account"), nullptr);
    }
    // Reading an unusable cache asks the service nothing.
    EXPECT_TRUE(server().take_requests().empty());
}

TEST_F(LoginScreen, TypingFocusAndTab) {
    LoginState s = form_state();
    Ui ui;
    type(ui, U"a@b.c\u00e9\t");  // é and control characters are dropped
    (void)update_login(s, ui);
    EXPECT_EQ(s.email, "a@b.c");
    press(ui, Key::Backspace);
    (void)update_login(s, ui);
    EXPECT_EQ(s.email, "a@b.");
    // The Tab key moves the focus from the e-mail box to the password box; as a typed character it
    // was dropped above.
    press(ui, Key::Tab);
    (void)update_login(s, ui);
    EXPECT_TRUE(s.password_focused);
    press(ui, Key::Backspace);  // on an empty box: nothing
    (void)update_login(s, ui);
    // Spaces in a password are kept, leading, inner and trailing.
    type(ui, U" p w ");
    (void)update_login(s, ui);
    EXPECT_EQ(s.password, " p w ");
    EXPECT_EQ(s.email, "a@b.");
    // A frame with the cursor away from every widget redraws the form without new input.
    hover(ui, 0, 0);
    (void)update_login(s, ui);
    EXPECT_NE(find_text(ui.dl, "*****"), nullptr);  // one star per byte, never the password
    EXPECT_EQ(find_text(ui.dl, " p w "), nullptr);
    click(ui, BOX_X, EMAIL_Y);
    (void)update_login(s, ui);
    EXPECT_FALSE(s.password_focused);
    click(ui, BOX_X, PASSWORD_Y);
    (void)update_login(s, ui);
    EXPECT_TRUE(s.password_focused);
    click(ui, 600, 50);  // elsewhere: the focus stays
    (void)update_login(s, ui);
    EXPECT_TRUE(s.password_focused);
    // Remember me starts ticked, so one click clears it.
    click(ui, BOX_X, REMEMBER_Y);
    (void)update_login(s, ui);
    EXPECT_FALSE(s.remember_me);
    // Typing, focusing and ticking never reach the service.
    EXPECT_TRUE(server().take_requests().empty());
}

TEST_F(LoginScreen, SubmitSendsTrimmedEmailAndWritesThePrivateCache) {
    server().reply("POST /api/auth/login", 200, R"({"userId":"u1","displayName":"Ann","balance":5,"token":"t-9"})");
    LoginState s = form_state();
    s.email = "  a@b.c  ";
    s.password = " p w ";
    Ui ui;
    // x 600 is the middle of the 1200-wide window, where the Sign In button is centred.
    click(ui, 600, SIGN_IN_Y);
    const LoginResult r = login_frame(s, ui);
    ASSERT_NE(logged_in(r), nullptr);
    EXPECT_EQ(logged_in(r)->user_id, "u1");
    EXPECT_EQ(logged_in(r)->display_name, "Ann");
    EXPECT_EQ(logged_in(r)->balance, 5);
    EXPECT_EQ(logged_in(r)->token, "t-9");
    const auto got = server().take_requests();
    ASSERT_EQ(got.size(), 1u);
    // The e-mail is trimmed of spaces at both ends, but the password is sent exactly as typed.
    EXPECT_EQ(got[0].body, R"({"email":"a@b.c","password":" p w "})");
    const auto cache = folder() / "auth_cache.json";
    // The cache holds displayName, token and userId with their keys in that order, and neither
    // balance nor password.
    EXPECT_EQ(read_whole_file(cache), R"({"displayName":"Ann","token":"t-9","userId":"u1"})");
    struct stat st{};
    ASSERT_EQ(::stat(cache.c_str(), &st), 0);
    // 0600 gives the owner read and write and gives nobody else any access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LoginScreen, AHugeDisplayNameIsCutAndTheIdsKeptWhole) {
    const std::string id(1000, 'u');
    const std::string huge(3'900'000, 'n');
    // The display name is expected cut to MAX_SERVICE_TEXT_CHARS characters, while the
    // 1000-character ids come back whole.
    const std::string cut(MAX_SERVICE_TEXT_CHARS, 'n');
    server().reply("POST /api/auth/login", 200,
                   R"({"userId":")" + id + R"(","displayName":")" + huge + R"(","token":")" + id + R"("})");
    LoginState s = form_state();
    Ui ui;
    click(ui, 600, SIGN_IN_Y);
    const LoginResult signed_in = login_frame(s, ui);
    ASSERT_NE(logged_in(signed_in), nullptr);
    EXPECT_EQ(logged_in(signed_in)->display_name, cut);
    EXPECT_EQ(logged_in(signed_in)->user_id, id);
    EXPECT_EQ(logged_in(signed_in)->token, id);

    // A cache file with a long name (written by an older build, or by hand) is cut alike.
    const std::string long_name(60'000, 'n');
    write_whole_file(folder() / "auth_cache.json",
                     R"({"displayName":")" + long_name + R"(","token":null,"userId":"u1"})");
    // A fresh LoginState reads the cache on its first frame, taking the cached way even though the
    // earlier sign-in succeeded.
    LoginState first;
    hover(ui, 0, 0);
    const LoginResult cached = update_login(first, ui);
    ASSERT_NE(logged_in(cached), nullptr);
    EXPECT_EQ(logged_in(cached)->display_name, cut);
}

TEST_F(LoginScreen, CacheIsWrittenOnlyWhileRememberMeIsTicked) {
    // An answer that carries only userId still signs in, with the display name falling back to
    // "Player".
    server().reply("POST /api/auth/login", 200, R"({"userId":"u1"})");
    LoginState s = form_state();
    s.remember_me = false;
    // Enter submits only from the password box, so focus is put there first.
    s.password_focused = true;
    Ui ui;
    press(ui, Key::Enter);
    const LoginResult r = login_frame(s, ui);
    ASSERT_NE(logged_in(r), nullptr);
    EXPECT_EQ(logged_in(r)->display_name, "Player");
    // With Remember me cleared, a successful sign-in leaves no cache behind.
    EXPECT_FALSE(std::filesystem::exists(folder() / "auth_cache.json"));
}

TEST_F(LoginScreen, EnterSubmitsOnlyFromThePasswordBox) {
    server().reply("POST /api/auth/login", 200, R"({"userId":"u1"})");
    LoginState s = form_state();
    Ui ui;
    press(ui, Key::Enter);
    // From the e-mail box Enter starts nothing and sends nothing.
    EXPECT_TRUE(std::holds_alternative<LoginResult::Stay>(update_login(s, ui).v));
    EXPECT_FALSE(signing_in(s));
    EXPECT_TRUE(server().take_requests().empty());
    s.password_focused = true;
    press(ui, Key::Enter);
    EXPECT_NE(logged_in(login_frame(s, ui)), nullptr);
    EXPECT_EQ(server().take_requests().size(), 1u);
}

TEST_F(LoginScreen, FailuresLeaveTheFormWithTheirStatus) {
    const struct {
        int status;
        const char* body;
        const char* want;
    } cases[] = {
        {401, R"({"userId":"u1"})", "Cannot reach server: HTTP status 401"},
        {401, R"({"error":"Wrong password"})", "Cannot reach server: HTTP status 401: Wrong password"},
        {200, R"({"error":"wrong password"})", "Invalid credentials"},
        {200, "not json", "Invalid credentials"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        server().reply("POST /api/auth/login", c.status, c.body);
        LoginState s = form_state();
        s.email = "a@b.c";
        s.password = "pw";
        Ui ui;
        click(ui, 600, SIGN_IN_Y);
        EXPECT_TRUE(std::holds_alternative<LoginResult::Stay>(login_frame(s, ui).v));
        EXPECT_FALSE(signing_in(s));
        EXPECT_EQ(s.status, c.want);
        EXPECT_EQ(s.email, "a@b.c");
        EXPECT_EQ(s.password, "pw");
        const TextRun* status = find_text(ui.dl, c.want);
        ASSERT_NE(status, nullptr);
        // The status sits 102 below Remember me's 402, at 504.
        EXPECT_EQ(status->y, 402.0f + 102.0f);
        EXPECT_EQ(status->color, to_color8(Color{220.0f / 255.0f, 120.0f / 255.0f, 120.0f / 255.0f, 1.0f}));
        // A second of frames off every widget: nothing is sent until the player submits again.
        for (int frame = 0; frame < 60; ++frame) {
            hover(ui, 0, 0);
            (void)update_login(s, ui);
            settle(s);
        }
        EXPECT_EQ(server().take_requests().size(), 1u) << "a failed sign-in was sent again without the player";
    }
    // No failed case writes the cache.
    EXPECT_FALSE(std::filesystem::exists(folder() / "auth_cache.json"));
}

// A reason as long as a new user may meet (229 characters, with a 503): the status stays inside
// its box and the window, cut with "...", and still says the status, whatever the window's width.
TEST_F(LoginScreen, ALongReasonIsCutToTheStatusBoxAndKeepsTheStatus) {
    // The prefix is 43 characters, so 186 W make 229.
    const std::string reason = "Service temporarily unavailable, try later " + std::string(186, 'W');
    ASSERT_EQ(reason.size(), 229u);
    server().reply("POST /api/auth/login", 503, R"({"error":")" + reason + R"("})");
    // At 420 wide the window, less 40, may be narrower than LOGIN_STATUS_W, and then the status
    // box shrinks to it.
    for (const float width : {1200.0f, 420.0f}) {
        SCOPED_TRACE(width);
        LoginState s = form_state();
        s.email = "a@b.c";
        s.password = "pw";
        Ui ui;
        ui.width = width;
        click(ui, width / 2.0f, SIGN_IN_Y);
        (void)login_frame(s, ui);
        // The text is cut, so it is found by what it contains rather than matched whole.
        const TextRun* status = find_text_holding(ui.dl, "HTTP status 503");
        ASSERT_NE(status, nullptr) << s.status;
        const TextExtent e = text_extent(ui, *status);
        const float box = std::min(LOGIN_STATUS_W, width - 40.0f);
        // The box is centred on the window; 0.01 allows for float rounding in the extent.
        EXPECT_GE(e.left, width / 2.0f - box / 2.0f - 0.01f) << status->text;
        EXPECT_LE(e.right, width / 2.0f + box / 2.0f + 0.01f) << status->text;
        EXPECT_TRUE(status->text.ends_with("...")) << status->text;
    }
}

TEST_F(LoginScreen, SignInTakesOnlyAWholeFinalAnswerWithASendableToken) {
    // The redirect case leads here, and this answer signs in as Ann with t-1.
    server().reply("GET /api/auth/session", 200, R"({"userId":"u1","displayName":"Ann","token":"t-1"})");
    const struct {
        const char* name;
        Json answers;      // to POST /api/auth/login
        const char* want;  // the status shown; empty: signed in as Ann
    } cases[] = {
        {"a redirect page before the answer", Json::array({redirect_page("/api/auth/session")}), ""},
        {"an answer cut short", Json::array({cut_short(R"({"userId":"u1"})")}), "Invalid credentials"},
        {"a token with a line break", Json::array({{{"body", R"({"userId":"u1","token":"t\r\nX-Injected: yes"})"}}}),
         "Invalid credentials"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().route("POST /api/auth/login", c.answers);
        LoginState s = form_state();
        s.email = "a@b.c";
        s.password = "pw";
        Ui ui;
        click(ui, 600, SIGN_IN_Y);
        const LoginResult r = login_frame(s, ui);
        // An empty want marks the case that must sign in.
        if (*c.want == '\0') {
            ASSERT_NE(logged_in(r), nullptr) << s.status;
            EXPECT_EQ(logged_in(r)->display_name, "Ann");
            EXPECT_EQ(logged_in(r)->token, "t-1");
            // The sign-in wrote the cache (Remember me is ticked), so it is removed before the
            // later cases check that none exists.
            std::filesystem::remove(folder() / "auth_cache.json");
        } else {
            EXPECT_TRUE(std::holds_alternative<LoginResult::Stay>(r.v));
            EXPECT_EQ(s.status, c.want);
            EXPECT_FALSE(std::filesystem::exists(folder() / "auth_cache.json"));
        }
    }
}

TEST_F(LoginScreen, CachedSignInReadsTheBalanceAfterARedirectPage) {
    write_whole_file(folder() / "auth_cache.json", R"({"displayName":"Ann","token":"tok-1","userId":"u1"})");
    // The balance request meets a redirect page, which is followed to /api/users/u1 for the 9.
    server().route("GET /api/users/me", Json::array({redirect_page("/api/users/u1")}));
    server().reply("GET /api/users/u1", 200, R"({"balance":9})");
    LoginState s;
    Ui ui;
    const LoginResult r = login_frame(s, ui);
    ASSERT_NE(logged_in(r), nullptr);
    EXPECT_EQ(logged_in(r)->balance, 9);
}

TEST_F(LoginScreen, UnreachableServiceIsReported) {
    // API_URL points at an address that cannot be reached, only for this test's scope; the status
    // keeps its fixed prefix and then gives the reason.
    web_screen_test::ScopedEnvVar api("API_URL", web_test::NOWHERE);
    LoginState s = form_state();
    Ui ui;
    click(ui, 600, SIGN_IN_Y);
    (void)login_frame(s, ui);
    EXPECT_TRUE(s.status.starts_with("Cannot reach server: ")) << s.status;
}

TEST_F(LoginScreen, ACachedSignInWaitingForItsBalanceKeepsTheFormDrawing) {
    write_whole_file(folder() / "auth_cache.json", R"({"displayName":"Ann","token":"tok-1","userId":"u1"})");
    // The service holds the balance answer under the name "balance" until release_answer lets it
    // go.
    server().route("GET /api/users/me", Json::array({{{"hold", "balance"}, {"body", R"({"balance":7})"}}}));
    LoginState s;
    Ui ui;
    for (int i = 0; i < 3; ++i) {
        hover(ui, 0, 0);
        ASSERT_TRUE(std::holds_alternative<LoginResult::Stay>(update_login(s, ui).v));
        if (i == 0) {
            // Only the first frame sends the request, so only then is it waited for.
            ASSERT_TRUE(server().wait_for_requests(1));  // the service holds the balance
        }
        EXPECT_NE(find_text(ui.dl, "QUILLROW"), nullptr);
        const TextRun* status = find_text(ui.dl, "Signing in...");
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->y, 402.0f + 102.0f);
        EXPECT_EQ(status->color, STATUS_GREY);
    }
    type(ui, U"a@b.c");  // the form takes input meanwhile, but sends nothing
    EXPECT_TRUE(std::holds_alternative<LoginResult::Stay>(update_login(s, ui).v));
    EXPECT_EQ(s.email, "a@b.c");
    // While the cached sign-in waits, Sign In starts no form request of its own.
    click(ui, 600, SIGN_IN_Y);
    EXPECT_TRUE(std::holds_alternative<LoginResult::Stay>(update_login(s, ui).v));
    EXPECT_FALSE(s.sign_in_request.has_value());

    const LoginResult r = release_answer(s, ui, "balance");
    ASSERT_NE(logged_in(r), nullptr);
    EXPECT_EQ(logged_in(r)->user_id, "u1");
    EXPECT_EQ(logged_in(r)->display_name, "Ann");
    EXPECT_EQ(logged_in(r)->token, "tok-1");
    EXPECT_EQ(logged_in(r)->balance, 7);
    EXPECT_TRUE(ui.dl.texts.empty());  // the frame that signs in draws nothing
    const auto got = server().take_requests();
    ASSERT_EQ(got.size(), 1u) << "the cached sign-in's balance was asked again by itself";
    EXPECT_EQ(got[0].request_line, "GET /api/users/me HTTP/1.1");
}

TEST_F(LoginScreen, ASubmitWaitingForItsAnswerKeepsTheFormDrawingAndIsSentOnce) {
    const char* answer = R"({"userId":"u1","displayName":"Ann","token":"t-9"})";
    // The answer is held under "sign-in", so the form's request stays on its way through the loop.
    server().route("POST /api/auth/login", Json::array({{{"hold", "sign-in"}, {"body", answer}}}));
    LoginState s = form_state();
    s.email = "a@b.c";
    s.password = "pw";
    s.password_focused = true;
    Ui ui;
    click(ui, 600, SIGN_IN_Y);
    ASSERT_TRUE(std::holds_alternative<LoginResult::Stay>(update_login(s, ui).v));
    ASSERT_TRUE(web_test::still_on_its_way(s.sign_in_request));
    // Clicks and an Enter (password focused) during the wait neither send again nor change the
    // status.
    for (int i = 0; i < 3; ++i) {
        if (i == 1) {
            press(ui, Key::Enter);
        } else {
            click(ui, 600, SIGN_IN_Y);
        }
        ASSERT_TRUE(std::holds_alternative<LoginResult::Stay>(update_login(s, ui).v));
        EXPECT_EQ(s.status, "Signing in...");
        const TextRun* status = find_text(ui.dl, "Signing in...");
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->color, STATUS_GREY);
    }
    type(ui, U"x");
    (void)update_login(s, ui);
    // Typing still reaches the focused password box while the request waits.
    EXPECT_EQ(s.password, "pwx");
    // The cache is written only when the answer is taken, not at submit.
    EXPECT_FALSE(std::filesystem::exists(folder() / "auth_cache.json"));

    const LoginResult r = release_answer(s, ui, "sign-in");
    ASSERT_NE(logged_in(r), nullptr);
    EXPECT_EQ(logged_in(r)->display_name, "Ann");
    EXPECT_EQ(logged_in(r)->token, "t-9");
    EXPECT_EQ(read_whole_file(folder() / "auth_cache.json"), R"({"displayName":"Ann","token":"t-9","userId":"u1"})");
    const auto got = server().take_requests();
    ASSERT_EQ(got.size(), 1u);
    // The body carries the password as it was at submit, without the "x" typed afterwards.
    EXPECT_EQ(got[0].body, R"({"email":"a@b.c","password":"pw"})");
}

}  // namespace
}  // namespace quill
