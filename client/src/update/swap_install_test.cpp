#include "update/swap_install.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "update/update_test_support.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using update_test::mode_of;
using update_test::read_file;
using update_test::TempDir;
using update_test::write_file;

// A folder on another file system than the system's temporary folder, so renames into it fail.
class OtherDeviceDir {
public:
    OtherDeviceDir() {
        std::string tmpl = "/dev/shm/quillrow-update-XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp on /dev/shm");
        path_ = tmpl;
    }
    ~OtherDeviceDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    fs::path operator/(const std::string& rel) const { return path_ / rel; }

private:
    fs::path path_;
};

const char* method_name(SwapMethod m) { return m == SwapMethod::Exchange ? "exchange" : "two renames"; }

void lay_out_bundle(const fs::path& bundle, const std::string& program) {
    write_file(bundle / "Contents/MacOS/quillrow-rts", program);
    write_file(bundle / "Contents/Resources/bots/a.py", program + " bot");
}

TEST(SwapBundle, SwapsInTheNewBundleAndKeepsTheKeyBindings) {
    for (SwapMethod method : {SwapMethod::Exchange, SwapMethod::TwoRenames}) {
        SCOPED_TRACE(method_name(method));
        TempDir dir;
        lay_out_bundle(dir / "B.app", "old");
        write_file(dir / "B.app/Contents/MacOS/quillrow_config.json", R"({"Halt":"H"})");
        lay_out_bundle(dir / "B.app.new", "new");
        lay_out_bundle(dir / "B.app.old", "from an earlier update");
        const SwapAttempt a = swap_bundle(dir / "B.app", dir / "B.app.new", method);
        EXPECT_TRUE(a.lines.empty());
        ASSERT_TRUE(a.relaunch);
        EXPECT_EQ(*a.relaunch, dir / "B.app/Contents/MacOS/quillrow-rts");
        EXPECT_EQ(read_file(dir / "B.app/Contents/MacOS/quillrow-rts"), "new");
        EXPECT_EQ(read_file(dir / "B.app/Contents/Resources/bots/a.py"), "new bot");
        EXPECT_EQ(read_file(dir / "B.app/Contents/MacOS/quillrow_config.json"), R"({"Halt":"H"})");
        EXPECT_FALSE(fs::exists(dir / "B.app.new"));
        EXPECT_FALSE(fs::exists(dir / "B.app.old"));
    }
}

TEST(SwapBundle, AnUpdateThatBringsKeyBindingsKeepsThem) {
    TempDir dir;
    lay_out_bundle(dir / "B.app", "old");
    write_file(dir / "B.app/Contents/MacOS/quillrow_config.json", "mine");
    lay_out_bundle(dir / "B.app.new", "new");
    write_file(dir / "B.app.new/Contents/MacOS/quillrow_config.json", "shipped");
    ASSERT_TRUE(swap_bundle(dir / "B.app", dir / "B.app.new").relaunch);
    EXPECT_EQ(read_file(dir / "B.app/Contents/MacOS/quillrow_config.json"), "shipped");
}

TEST(SwapBundle, FailuresPrintTheirLineAndLeaveTheInstalledBundle) {
    for (SwapMethod method : {SwapMethod::Exchange, SwapMethod::TwoRenames}) {
        SCOPED_TRACE(method_name(method));
        {  // the staged bundle lacks its program: nothing moves
            TempDir dir;
            lay_out_bundle(dir / "B.app", "old");
            write_file(dir / "B.app.new/Contents/Resources/readme", "x");
            const SwapAttempt a = swap_bundle(dir / "B.app", dir / "B.app.new", method);
            EXPECT_EQ(a.lines, std::vector<std::string>{"Update failed: new exe not found in staging\n"});
            EXPECT_FALSE(a.relaunch);
            EXPECT_EQ(read_file(dir / "B.app/Contents/MacOS/quillrow-rts"), "old");
        }
        {  // the bundle cannot be moved aside
            TempDir dir;
            lay_out_bundle(dir / "B.app.new", "new");
            const SwapAttempt a = swap_bundle(dir / "B.app", dir / "B.app.new", method);
            EXPECT_EQ(a.lines, std::vector<std::string>{"Update failed (rename old): No such file or directory\n"});
            EXPECT_FALSE(a.relaunch);
            EXPECT_EQ(read_file(dir / "B.app.new/Contents/MacOS/quillrow-rts"), "new");  // kept for the next try
        }
        {  // the staged bundle cannot be moved in: the old one is put back, and each frame retries
            TempDir dir;
            OtherDeviceDir other;
            lay_out_bundle(dir / "B.app", "old");
            lay_out_bundle(other / "B.app.new", "new");
            const std::string want = method == SwapMethod::Exchange
                                         ? "Update failed (rename old): Invalid cross-device link\n"
                                         : "Update failed (rename new): Invalid cross-device link\n";
            for (int frame = 0; frame < 2; ++frame) {
                const SwapAttempt a = swap_bundle(dir / "B.app", other / "B.app.new", method);
                EXPECT_EQ(a.lines, std::vector<std::string>{want});
                EXPECT_FALSE(a.relaunch);
                EXPECT_EQ(read_file(dir / "B.app/Contents/MacOS/quillrow-rts"), "old");
                EXPECT_FALSE(fs::exists(dir / "B.app.old"));
            }
        }
    }
}

void lay_out_folder(const fs::path& dir, const std::string& program, bool bots) {
    write_file(dir / "quillrow.exe", program);
    write_file(dir / "sdk/quillrow_sdk.py", program + " sdk");
    if (bots) write_file(dir / "bots/b.py", program + " bot");
}

TEST(SwapInstallFolder, SwapsProgramAndFoldersAndKeepsThePreviousProgram) {
    for (SwapMethod method : {SwapMethod::Exchange, SwapMethod::TwoRenames}) {
        SCOPED_TRACE(method_name(method));
        TempDir dir;
        lay_out_folder(dir / "game", "old", true);
        lay_out_folder(dir / "game/_update_staging", "new", false);
        const SwapAttempt a = swap_install_folder(dir / "game/quillrow.exe", dir / "game/_update_staging", method);
        EXPECT_TRUE(a.lines.empty());
        ASSERT_TRUE(a.relaunch);
        EXPECT_EQ(*a.relaunch, dir / "game/quillrow.exe");
        EXPECT_EQ(read_file(dir / "game/quillrow.exe"), "new");
        EXPECT_EQ(mode_of(dir / "game/quillrow.exe"), 0755u);
        EXPECT_EQ(read_file(dir / "game/quillrow.old.exe"), "old");
        EXPECT_EQ(read_file(dir / "game/sdk/quillrow_sdk.py"), "new sdk");
        EXPECT_EQ(read_file(dir / "game/bots/b.py"), "old bot");  // not in the update: kept
        EXPECT_FALSE(fs::exists(dir / "game/_update_staging"));
    }
}

TEST(SwapInstallFolder, FailuresPrintTheirLinesRollBackAndDropTheStaging) {
    for (SwapMethod method : {SwapMethod::Exchange, SwapMethod::TwoRenames}) {
        SCOPED_TRACE(method_name(method));
        {  // no program in the update: nothing is swapped, not even its folders
            TempDir dir;
            lay_out_folder(dir / "game", "old", false);
            write_file(dir / "game/_update_staging/sdk/quillrow_sdk.py", "new sdk");
            const SwapAttempt a = swap_install_folder(dir / "game/quillrow.exe", dir / "game/_update_staging", method);
            EXPECT_EQ(a.lines, std::vector<std::string>{"Update failed: new exe not found in staging\n"});
            EXPECT_EQ(read_file(dir / "game/sdk/quillrow_sdk.py"), "old sdk");
            EXPECT_FALSE(fs::exists(dir / "game/_update_staging"));
        }
        {  // the running program is not where it was
            TempDir dir;
            lay_out_folder(dir / "game/_update_staging", "new", false);
            const SwapAttempt a = swap_install_folder(dir / "game/quillrow.exe", dir / "game/_update_staging", method);
            EXPECT_EQ(a.lines, std::vector<std::string>{"Update failed (rename old exe): No such file or directory\n"});
            EXPECT_FALSE(a.relaunch);
            EXPECT_FALSE(fs::exists(dir / "game/_update_staging"));
        }
        {  // staged on another device: every move fails, the install is as it was; the next
           // frame finds the staging gone
            TempDir dir;
            OtherDeviceDir other;
            lay_out_folder(dir / "game", "old", true);
            lay_out_folder(other / "staging", "new", true);
            const SwapAttempt a = swap_install_folder(dir / "game/quillrow.exe", other / "staging", method);
            const std::vector<std::string> want = {
                "Update failed (swap sdk): Invalid cross-device link\n",
                "Update failed (swap bots): Invalid cross-device link\n",
                method == SwapMethod::Exchange ? "Update failed (rename old exe): Invalid cross-device link\n"
                                               : "Update failed (rename new exe): Invalid cross-device link\n"};
            EXPECT_EQ(a.lines, want);
            EXPECT_FALSE(a.relaunch);
            EXPECT_EQ(read_file(dir / "game/quillrow.exe"), "old");
            EXPECT_EQ(read_file(dir / "game/sdk/quillrow_sdk.py"), "old sdk");
            EXPECT_EQ(read_file(dir / "game/bots/b.py"), "old bot");
            EXPECT_FALSE(fs::exists(other / "staging"));
            const SwapAttempt again = swap_install_folder(dir / "game/quillrow.exe", other / "staging", method);
            EXPECT_EQ(again.lines, std::vector<std::string>{"Update failed: new exe not found in staging\n"});
        }
    }
}

TEST(StartProgram, PassesTheArgumentsInOrder) {
    TempDir dir;
    const fs::path program = dir / "B.app/Contents/MacOS/quillrow-rts";
    write_file(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n");
    fs::permissions(program, fs::perms::owner_all);
    const std::vector<std::string> args = {"42", "two words", "", "--flag=x"};
    const std::optional<pid_t> pid = start_program(program, args);
    ASSERT_TRUE(pid);
    int status = 0;
    ASSERT_EQ(::waitpid(*pid, &status, 0), *pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_file(dir / "B.app/Contents/MacOS/args.txt"), "42\ntwo words\n\n--flag=x\n");
    EXPECT_FALSE(start_program(dir / "missing", {}));
}

}  // namespace
}  // namespace quill
