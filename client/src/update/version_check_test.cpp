/*
 * Tests for the update check and the macOS download, each run against local servers. `Install`
 * makes a temporary installed bundle and keeps in memory a zip that would replace it.
 * `run_version_check` or `download_update_macos` is then called directly, with a fresh
 * `UpdateCells` per case. The tests read the notice, error and ready cells, the staged ".app.new"
 * folder, the progress counts and the exact requests each server recorded. `WebTestServer` serves
 * routed answers over plain HTTP or TLS, and the Python `UpdateServer` shapes headers it can't (no
 * length, a cut-short body, a declared length). The last test checks the paths derived from a
 * program path.
 */
#include "update/version_check.h"

#include <gtest/gtest.h>

#include <string>

#include "update/update_paths.h"
#include "update/update_test_support.h"
#include "web/http.h"
#include "web/web_test_server.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using update_test::make_zip;
using update_test::program_like_bytes;
using update_test::TempDir;
using update_test::write_file;
using web_test::WebTestServer;
using Json = nlohmann::json;

// Turns bytes into lowercase hex, high digit first, for the server's "body_hex" field: a byte of
// value 163 gives 163 >> 4 = 10, so 'a', and 163 & 15 = 3, so '3', making "a3".
std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Taken as unsigned char so bytes above 127 shift to 8..15 instead of a negative index into
    // `digits`.
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// An installed bundle in a temporary folder, and an update archive for it.
struct Install {
    // Declared first on purpose: members are set up in declaration order, and `exe` below is built
    // from `dir`.
    TempDir dir;
    fs::path exe = dir / "Quillrow-RTS.app/Contents/MacOS/quillrow-rts";
    // A shell header followed by 150,000 bytes that compress somewhat; seed 11 makes the program
    // the same on every run.
    std::string new_program = "#!/bin/sh\n" + program_like_bytes(150'000, 11);
    std::string zip;
    Install() {
        write_file(exe, "installed");
        // Method 8 (deflate) through Python's zipfile. The program entry carries mode 0100755, a
        // regular file with execute bits, so its mode goes through the script; the bot file keeps
        // the tool's default mode.
        make_zip(dir / "fixture.zip", "zipfile", 8,
                 {{"Quillrow-RTS.app/Contents/MacOS/quillrow-rts", new_program, false, 0100755},
                  {"Quillrow-RTS.app/Contents/Resources/bots/a.py", "bot"}});
        // The archive lives only in memory from here, so the install folder holds just the bundle
        // and any "QuillrowRTS-update.zip" found later came from the download.
        zip = read_whole_file(dir / "fixture.zip");
        fs::remove(dir / "fixture.zip");
    }
    // `updated_to` stays empty. An empty `ca` suits plain HTTP, and TLS tests pass the server's CA
    // file, or another one to see the certificate refused.
    UpdateSetup setup(std::string ca = "") const {
        UpdateSetup s;
        s.exe = exe;
        s.test_ca_file = std::move(ca);
        return s;
    }
};

// The published answer's shape: a version text and a "downloads" object keyed by platform. No
// server route serves the "windows" address.
Json version_answer(const std::string& version, const std::string& url) {
    return {{"version", version}, {"downloads", {{"macos", url}, {"windows", "ignored"}}}};
}

// Runs once over plain HTTP and once over TLS, each with a fresh server and install folder, so
// neither pass sees the other's staging folder or request log.
TEST(VersionCheck, ANewerVersionIsAnnouncedDownloadedAndStaged) {
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "https" : "http to this machine");
        WebTestServer server(tls);
        Install install;
        const std::string url = server.base() + "/files/u.zip";
        server.reply("GET /api/version", 200, version_answer("v0.3.0", url).dump());
        server.route("GET /files/u.zip", Json::array({{{"status", 200}, {"body_hex", hex(install.zip)}}}));
        UpdateCells cells;
        run_version_check(server.base() + "/api/version", cells, install.setup(tls ? server.ca_file() : ""));

        ASSERT_NE(cells.notice.get(), nullptr);
        EXPECT_EQ(cells.notice.get()->version, "v0.3.0");  // exactly as published
        EXPECT_EQ(cells.notice.get()->download_url, url);
        // gtest evaluates the streamed message only when the assertion fails, so the dereference
        // runs only when an error is stored.
        ASSERT_EQ(cells.error.get(), nullptr) << *cells.error.get();
        ASSERT_NE(cells.ready.get(), nullptr);
        const fs::path staging = install.dir / "Quillrow-RTS.app.new";
        EXPECT_EQ(*cells.ready.get(), staging.string());
        EXPECT_EQ(read_whole_file(staging / "Contents/MacOS/quillrow-rts"), install.new_program);
        EXPECT_EQ(read_whole_file(staging / "Contents/Resources/bots/a.py"), "bot");
        EXPECT_EQ(read_whole_file(install.exe), "installed");  // swapped only by the update screen
        // The downloaded archive is gone once it has been unpacked into the staging folder.
        EXPECT_FALSE(fs::exists(install.dir / "QuillrowRTS-update.zip"));
        const UpdateProgress p = cells.progress();
        // Done and total both equal the archive's size. The no-length test below shows that the
        // total stays 0 when the answer declares no length.
        EXPECT_EQ(p.done, install.zip.size());
        EXPECT_EQ(p.total, install.zip.size());
        // Exactly two requests, version first: a check that asked twice or fetched twice would
        // show here.
        const std::vector<web_test::RecordedRequest> log = server.take_requests();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].request_line, "GET /api/version HTTP/1.1");
        EXPECT_EQ(log[1].request_line, "GET /files/u.zip HTTP/1.1");
    }
}

// The version answer and the archive each come behind a redirect page, the archive's with status
// 307. Progress still counts only the archive's own bytes, not the redirect pages' bodies.
TEST(VersionCheck, RedirectPagesBeforeTheVersionAndTheArchiveAreSkipped) {
    WebTestServer server(true);
    Install install;
    const std::string url = server.base() + "/files/latest.zip";
    server.route("GET /api/version", Json::array({web_test::redirect_page("/api/version/current")}));
    server.reply("GET /api/version/current", 200, version_answer("0.3.0", url).dump());
    server.route("GET /files/latest.zip", Json::array({web_test::redirect_page("/files/u-0.3.0.zip", 307)}));
    server.route("GET /files/u-0.3.0.zip", Json::array({{{"status", 200}, {"body_hex", hex(install.zip)}}}));
    UpdateCells cells;
    run_version_check(server.base() + "/api/version", cells, install.setup(server.ca_file()));
    ASSERT_NE(cells.notice.get(), nullptr);
    ASSERT_EQ(cells.error.get(), nullptr) << *cells.error.get();
    ASSERT_NE(cells.ready.get(), nullptr);
    EXPECT_EQ(read_whole_file(install.dir / "Quillrow-RTS.app.new/Contents/MacOS/quillrow-rts"), install.new_program);
    EXPECT_EQ(cells.progress().done, install.zip.size());
}

// A run that a relaunch started after installing a version is offered that same version again:
// the program it brought still calls itself older. Fetching it again would relaunch into this
// same check for ever, so it is announced with its failure and nothing is downloaded.
TEST(VersionCheck, TheVersionTheRelaunchInstalledIsNotFetchedAgain) {
    // One plain server is reused. `reply` and `route` are set again for each case, and
    // `take_requests` yields that case's requests alone.
    WebTestServer server(false);
    const std::string url = server.base() + "/files/u.zip";
    const struct {
        const char* updated_to;
        bool fetched;
    } cases[] = {{"0.3.0", false}, {"v0.3.0", false}, {"", true}, {"0.2.9", true}, {"not a version", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.updated_to);
        Install install;
        server.reply("GET /version", 200, version_answer("0.3.0", url).dump());
        server.route("GET /files/u.zip", Json::array({{{"status", 200}, {"body_hex", hex(install.zip)}}}));
        UpdateSetup setup = install.setup();
        setup.updated_to = c.updated_to;
        UpdateCells cells;
        run_version_check(server.base() + "/version", cells, setup);
        ASSERT_NE(cells.notice.get(), nullptr);
        EXPECT_EQ(cells.notice.get()->version, "0.3.0");
        // `installed_already` is set only on the path that stops without downloading.
        EXPECT_EQ(cells.notice.get()->installed_already, !c.fetched);
        const std::vector<web_test::RecordedRequest> log = server.take_requests();
        if (c.fetched) {
            EXPECT_EQ(cells.error.get(), nullptr);
            EXPECT_NE(cells.ready.get(), nullptr);
            EXPECT_EQ(log.size(), 2u);
        } else {
            ASSERT_NE(cells.error.get(), nullptr);
            // "0.2.0" is the built-in version these tests run with; the "same version" case of
            // NoUpdateEndsSilently relies on it too.
            EXPECT_EQ(*cells.error.get(), "the update to 0.3.0 was installed but still calls itself 0.2.0");
            EXPECT_EQ(cells.ready.get(), nullptr);
            ASSERT_EQ(log.size(), 1u) << "the version the relaunch installed was fetched again";
            EXPECT_EQ(log[0].request_line, "GET /version HTTP/1.1");
            EXPECT_FALSE(fs::exists(install.dir / "Quillrow-RTS.app.new"));
        }
    }
}

// Each case ends before a notice is set: an error status, a body that isn't JSON, the built-in
// version 0.2.0, an older one, "1.2" with only two parts, a version or address that isn't text, or
// no downloads at all. One install folder serves every case because nothing is written.
TEST(VersionCheck, NoUpdateEndsSilently) {
    WebTestServer server(false);
    const std::string url = server.base() + "/files/u.zip";
    const struct {
        const char* name;
        int status;
        std::string body;
    } cases[] = {
        {"error status", 500, version_answer("9.0.0", url).dump()},
        {"not JSON", 200, "<html>"},
        {"same version", 200, version_answer("0.2.0", url).dump()},
        {"older version", 200, version_answer("0.1.9", url).dump()},
        {"unreadable version", 200, version_answer("1.2", url).dump()},
        {"version not text", 200, R"({"version":3,"downloads":{"macos":"x"}})"},
        {"no downloads", 200, R"({"version":"0.3.0"})"},
        {"download address not text", 200, R"({"version":"0.3.0","downloads":{"macos":7}})"},
    };
    Install install;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply("GET /version", c.status, c.body);
        UpdateCells cells;
        run_version_check(server.base() + "/version", cells, install.setup());
        EXPECT_EQ(cells.notice.get(), nullptr);
        EXPECT_EQ(cells.error.get(), nullptr);
        EXPECT_EQ(cells.ready.get(), nullptr);
        const std::vector<web_test::RecordedRequest> log = server.take_requests();
        // A single request per case: a check that found no update must not retry.
        ASSERT_EQ(log.size(), 1u) << "a check that found no update asked again";
        EXPECT_EQ(log[0].request_line, "GET /version HTTP/1.1");
    }
    UpdateCells cells;
    // Port 1 has no listener, so the connection fails, and that failure ends the check without a
    // notice or an error.
    run_version_check("http://127.0.0.1:1/version", cells, install.setup());  // nothing listens
    EXPECT_EQ(cells.notice.get(), nullptr);
    EXPECT_EQ(cells.error.get(), nullptr);
}

TEST(VersionCheck, AnUntrustedCertificateIsNoAnswer) {
    WebTestServer server(true);
    Install install;
    server.reply("GET /version", 200, version_answer("0.3.0", server.base() + "/u.zip").dump());
    UpdateCells cells;
    // The client trusts only a CA that did not sign the server's certificate. The handshake fails
    // before any request line arrives, so the log stays empty and the check ends silently.
    run_version_check(server.base() + "/version", cells, install.setup(server.other_ca_file()));
    EXPECT_EQ(cells.notice.get(), nullptr);
    EXPECT_TRUE(server.take_requests().empty());
}

// `download_update_macos` is called directly, since the version step is not under test.
// "example.invalid" is plain HTTP to a host other than this machine and fails with the download
// prefix. An `exe` holding an error gives "Can't locate exe: " followed by its text.
TEST(DownloadUpdate, FailuresAreStoredOnceWithTheirText) {
    WebTestServer server(false);
    const struct {
        const char* name;
        std::string url;
        bool exe_known;
        bool archive_is_folder;
        const char* want;  // the error text's start
    } cases[] = {
        {"status 404", server.base() + "/missing.zip", true, false, "Download failed: HTTP status 404"},
        {"plain http to another host", "http://example.invalid/u.zip", true, false, "Download failed: "},
        {"no program path", server.base() + "/u.zip", false, false, "Can't locate exe: no such place"},
        {"archive path taken by a folder", server.base() + "/u.zip", true, true, "Can't write update: "},
        // Ends at the status, though the body would outlast the download's time-out.
        {"status 500 whose body never ends", server.base() + "/broken.zip", true, false,
         "Download failed: HTTP status 500"},
        {"connection closed after the headers", server.base() + "/cut.zip", true, false, "Download read error: "},
    };
    Install install;
    server.route("GET /u.zip", Json::array({{{"status", 200}, {"body_hex", hex(install.zip)}}}));
    server.route("GET /broken.zip", Json::array({{{"status", 500}, {"endless", true}}}));
    server.route("GET /cut.zip", Json::array({web_test::cut_short("")}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateSetup setup = install.setup();
        if (!c.exe_known) setup.exe = Error{"no such place"};
        // A folder with a child sits at the archive path, so the archive file can't be written
        // there.
        if (c.archive_is_folder) fs::create_directories(install.dir / "QuillrowRTS-update.zip/x");
        UpdateCells cells;
        download_update_macos(c.url, cells, setup);
        ASSERT_NE(cells.error.get(), nullptr);
        EXPECT_EQ(cells.error.get()->rfind(c.want, 0), 0u) << *cells.error.get();
        EXPECT_EQ(cells.ready.get(), nullptr);
        // `set` returns false once an error is stored and leaves the first text in place.
        EXPECT_FALSE(cells.error.set("a later failure"));  // the first one stays
        EXPECT_EQ(cells.error.get()->rfind(c.want, 0), 0u);
        // A partial archive goes with its failure, not at the next start; a folder was not ours.
        EXPECT_EQ(fs::exists(install.dir / "QuillrowRTS-update.zip"), c.archive_is_folder);
        // Clears the folder case so the next case starts with a free archive path.
        fs::remove_all(install.dir / "QuillrowRTS-update.zip");
    }
}

// An archive that declares more than the cap is refused at its headers: the connection is closed
// on them alone, so the server, holding the body back for a while, never sends a byte of it,
// and nothing is written.
TEST(DownloadUpdate, ADeclaredLengthAboveTheCapIsRefusedAtTheHeaders) {
    // The version file's content is never read by these downloads, and `served.zip` is the real
    // archive. Both must exist for the Python server to start.
    Install install;
    write_file(install.dir / "version.json", "{}");
    write_file(install.dir / "served.zip", install.zip);
    // One past the cap, and a value far beyond it, both refused the same way.
    for (const uint64_t declared : {MAX_UPDATE_ARCHIVE_BYTES + 1, uint64_t{1} << 40}) {
        SCOPED_TRACE(declared);
        update_test::UpdateServer server(install.dir / "version.json", install.dir / "served.zip",
                                         "--declare=" + std::to_string(declared));
        UpdateCells cells;
        download_update_macos(server.base() + "/update.zip", cells, install.setup());
        ASSERT_NE(cells.error.get(), nullptr);
        EXPECT_EQ(*cells.error.get(), "Download read error: the update is larger than 2048 MiB");
        const std::optional<Json> report = server.next_report("body_sent");
        ASSERT_TRUE(report.has_value()) << "the server never ended the answer";
        EXPECT_EQ(report->at("body_sent").get<uint64_t>(), 0u)
            << "a body declared past MAX_UPDATE_ARCHIVE_BYTES (2048 MiB) was read instead of refused at its headers";
        EXPECT_EQ(cells.progress().done, 0u);
        // The declared size is still published as the total, even though no body byte was read.
        EXPECT_EQ(cells.progress().total, declared);
        EXPECT_FALSE(fs::exists(install.dir / "QuillrowRTS-update.zip"));
    }
    // At the cap itself the download waits for its body (and here ends short of its promise).
    update_test::UpdateServer server(install.dir / "version.json", install.dir / "served.zip",
                                     "--declare=" + std::to_string(MAX_UPDATE_ARCHIVE_BYTES));
    UpdateCells cells;
    download_update_macos(server.base() + "/update.zip", cells, install.setup());
    ASSERT_NE(cells.error.get(), nullptr);
    EXPECT_EQ(cells.error.get()->rfind("Download read error: ", 0), 0u) << *cells.error.get();
    const std::optional<Json> report = server.next_report("body_sent");
    ASSERT_TRUE(report.has_value()) << "the server never ended the answer";
    EXPECT_EQ(report->at("body_sent").get<uint64_t>(), install.zip.size());
    EXPECT_EQ(cells.progress().done, install.zip.size());
    EXPECT_FALSE(fs::exists(install.dir / "QuillrowRTS-update.zip"));
}

// An archive whose answer never ends where headers belong stops the download at once with the
// cap's error (not at the 120 s time-out), the service having sent little more than the cap.
TEST(DownloadUpdate, EndlessHeadersTrailersOrInterimAnswersStopIt) {
    // Each flood goes through `run_version_check`, so the version step comes first. "interim"
    // fails before any final answer, hence "Download failed" and not a read error.
    WebTestServer server(false);
    Install install;
    const std::string cap = "answer headers longer than " + std::to_string(MAX_HEADER_BYTES) + " bytes";
    const struct {
        const char* flood;
        std::string want;
    } cases[] = {
        {"trailers", "Download read error: " + cap},
        {"headers", "Download read error: " + cap},
        {"interim", "Download failed: " + cap},  // no answer yet: the service was never reached
    };
    server.reply("GET /version", 200, version_answer("0.3.0", server.base() + "/u.zip").dump());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flood);
        server.route("GET /u.zip", Json::array({{{"flood", c.flood}}}));
        UpdateCells cells;
        run_version_check(server.base() + "/version", cells, install.setup());
        // Waits until the server has stopped flooding and returns how much it sent. The bound
        // below allows the header cap plus the server's slack.
        const std::optional<size_t> sent = server.wait_for_flood_end();
        ASSERT_NE(cells.error.get(), nullptr);
        EXPECT_EQ(*cells.error.get(), c.want);
        EXPECT_EQ(cells.ready.get(), nullptr);
        ASSERT_TRUE(sent.has_value());
        EXPECT_LT(*sent, MAX_HEADER_BYTES + web_test::FLOOD_SLACK_BYTES);
    }
}

// A link at the archive path points at a file outside the download. The download still succeeds,
// and the file the link pointed at keeps its bytes.
TEST(DownloadUpdate, ALinkAtTheArchivePathIsReplacedNotFollowed) {
    WebTestServer server(false);
    Install install;
    write_file(install.dir / "outside.txt", "precious");
    fs::create_symlink(install.dir / "outside.txt", install.dir / "QuillrowRTS-update.zip");
    server.route("GET /u.zip", Json::array({{{"status", 200}, {"body_hex", hex(install.zip)}}}));
    UpdateCells cells;
    download_update_macos(server.base() + "/u.zip", cells, install.setup());
    ASSERT_EQ(cells.error.get(), nullptr) << *cells.error.get();
    EXPECT_NE(cells.ready.get(), nullptr);
    EXPECT_EQ(read_whole_file(install.dir / "outside.txt"), "precious");
}

// `download_to_file` returns true on failure. Without Content-Length the file still arrives whole,
// done counts its bytes, and total stays 0.
TEST(DownloadUpdate, WithoutContentLengthTheTotalStaysZero) {
    Install install;
    write_file(install.dir / "version.json", "{}");
    write_file(install.dir / "served.zip", install.zip);
    update_test::UpdateServer server(install.dir / "version.json", install.dir / "served.zip", "--no-length");
    UpdateCells cells;
    const bool failed = download_to_file(server.base() + "/update.zip", install.dir / "got.zip", cells, install.setup());
    ASSERT_FALSE(failed) << *cells.error.get();
    EXPECT_EQ(read_whole_file(install.dir / "got.zip"), install.zip);
    const UpdateProgress p = cells.progress();
    EXPECT_EQ(p.done, install.zip.size());
    EXPECT_EQ(p.total, 0u);
}

// With "--cut-short" the server declares 1000 bytes more than it sends, so total is the archive
// size plus 1000 and the read fails.
TEST(DownloadUpdate, ABodyCutShortIsAReadError) {
    Install install;
    write_file(install.dir / "version.json", "{}");
    write_file(install.dir / "served.zip", install.zip);
    update_test::UpdateServer server(install.dir / "version.json", install.dir / "served.zip", "--cut-short");
    UpdateCells cells;
    download_update_macos(server.base() + "/update.zip", cells, install.setup());
    ASSERT_NE(cells.error.get(), nullptr);
    EXPECT_EQ(cells.error.get()->rfind("Download read error: ", 0), 0u) << *cells.error.get();
    EXPECT_EQ(cells.ready.get(), nullptr);
    EXPECT_EQ(cells.progress().total, install.zip.size() + 1000);
}

// The nearest ".app" ancestor wins: C.app inside B.app, or the executable itself. The archive sits
// in the bundle's parent, next to the bundle. "/games/.app" has no extension under
// std::filesystem's dot-file rule, and ".apps" is not "app", so those two get the folder layout
// with "_update_staging".
TEST(UpdatePaths, DerivedFromTheProgramPath) {
    const struct {
        const char* exe;
        const char* bundle;  // "" for none
        const char* archive;
        const char* staging;
    } cases[] = {
        {"/opt/Q.app/Contents/MacOS/quillrow-rts", "/opt/Q.app", "/opt/QuillrowRTS-update.zip", "/opt/Q.app.new"},
        {"/a/B.app/C.app/x", "/a/B.app/C.app", "/a/B.app/QuillrowRTS-update.zip", "/a/B.app/C.app.new"},
        {"/opt/tool.app", "/opt/tool.app", "/opt/QuillrowRTS-update.zip", "/opt/tool.app.new"},
        {"/games/q/quillrow.exe", "", "/games/q/QuillrowRTS-update.zip", "/games/q/_update_staging"},
        {"/games/.app/quillrow", "", "/games/.app/QuillrowRTS-update.zip", "/games/.app/_update_staging"},
        {"/games/x.apps/quillrow", "", "/games/x.apps/QuillrowRTS-update.zip", "/games/x.apps/_update_staging"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exe);
        Result<UpdatePaths> p = update_paths(c.exe);
        ASSERT_TRUE(p) << p.message();
        EXPECT_EQ(p->bundle.value_or(""), fs::path(c.bundle));
        EXPECT_EQ(p->archive, fs::path(c.archive));
        EXPECT_EQ(p->staging, fs::path(c.staging));
    }
    EXPECT_EQ(previous_bundle_path("/opt/Q.app"), fs::path("/opt/Q.app.old"));
    EXPECT_EQ(previous_executable_path("/g/quillrow.exe"), fs::path("/g/quillrow.old.exe"));
    // A name without an extension still gains ".old.exe".
    EXPECT_EQ(previous_executable_path("/g/quillrow"), fs::path("/g/quillrow.old.exe"));
    // A relative bundle path has no folder above the bundle to hold the update, so it fails.
    Result<UpdatePaths> rootless = update_paths("Q.app/Contents/MacOS/quillrow-rts");
    ASSERT_FALSE(rootless);
    EXPECT_EQ(rootless.message(), "Can't find parent .app dir");
    Result<UpdatePaths> bare = update_paths("quillrow.exe");
    ASSERT_FALSE(bare);
    EXPECT_EQ(bare.message(), "Can't find install dir");
}

}  // namespace
}  // namespace quill
