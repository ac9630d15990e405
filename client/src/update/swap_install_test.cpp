/*
 * Exercises the update's swap and relaunch on real temporary folders: a bundle swap, an
 * install-folder swap, starting a program, building its environment, and the whole install with
 * its rollback. Most tests run once per SwapMethod, so the single-step exchange and the two-rename
 * fallback must leave the same result. Failures are forced through the file system itself: paths
 * that do not exist, a staging folder on another device so renames fail with a cross-device error,
 * or an FsyncFn that fails. A FlushLog records each flush by inode, so the order of flushes can be
 * checked after renames have moved the files.
 */
#include "update/swap_install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <vector>

#include "update/update_test_support.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using update_test::mode_of;
using update_test::TempDir;
using update_test::write_file;

// A folder on another file system than the system's temporary folder, so renames into it fail.
class OtherDeviceDir {
public:
    // mkdtemp fills the trailing XXXXXX of the writable string in place, giving a fresh folder; a
    // failure throws, so no test runs against a missing path.
    OtherDeviceDir() {
        std::string tmpl = "/dev/shm/quillrow-update-XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp on /dev/shm");
        path_ = tmpl;
    }
    // Removal uses an error_code so a failure cannot throw out of the destructor.
    ~OtherDeviceDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    fs::path operator/(const std::string& rel) const { return path_ / rel; }

private:
    fs::path path_;
};

// Names the method in SCOPED_TRACE output so a failure tells which of the two loop passes broke.
const char* method_name(SwapMethod m) { return m == SwapMethod::Exchange ? "exchange" : "two renames"; }

// A bundle with its program and one resource file, each holding `program` (plus " bot" for the
// resource), so later reads tell which bundle a file came from.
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
        // B.app.old from an earlier update already exists; the swap must clear it first, as the
        // later check finds the old program there instead.
        const SwapAttempt a = swap_bundle(dir / "B.app", dir / "B.app.new", method);
        EXPECT_TRUE(a.lines.empty());
        ASSERT_TRUE(a.relaunch);
        EXPECT_EQ(*a.relaunch, dir / "B.app/Contents/MacOS/quillrow-rts");
        EXPECT_EQ(read_whole_file(dir / "B.app/Contents/MacOS/quillrow-rts"), "new");
        EXPECT_EQ(read_whole_file(dir / "B.app/Contents/Resources/bots/a.py"), "new bot");
        // This config file was written only into the old bundle, so finding it here shows it was
        // carried into the new one.
        EXPECT_EQ(read_whole_file(dir / "B.app/Contents/MacOS/quillrow_config.json"), R"({"Halt":"H"})");
        EXPECT_FALSE(fs::exists(dir / "B.app.new"));
        // The old bundle waits, whole, until the new program has started.
        ASSERT_TRUE(a.previous);
        EXPECT_EQ(*a.previous, dir / "B.app.old");
        EXPECT_EQ(read_whole_file(dir / "B.app.old/Contents/MacOS/quillrow-rts"), "old");
    }
}

// The staged bundle brings its own bindings file, so the copy from the old bundle is skipped and
// "shipped" wins over "mine".
TEST(SwapBundle, AnUpdateThatBringsKeyBindingsKeepsThem) {
    TempDir dir;
    lay_out_bundle(dir / "B.app", "old");
    write_file(dir / "B.app/Contents/MacOS/quillrow_config.json", "mine");
    lay_out_bundle(dir / "B.app.new", "new");
    write_file(dir / "B.app.new/Contents/MacOS/quillrow_config.json", "shipped");
    ASSERT_TRUE(swap_bundle(dir / "B.app", dir / "B.app.new").relaunch);
    EXPECT_EQ(read_whole_file(dir / "B.app/Contents/MacOS/quillrow_config.json"), "shipped");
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
            EXPECT_EQ(a.failure, "new exe not found in staging");
            EXPECT_FALSE(a.may_pass);
            EXPECT_FALSE(a.relaunch);
            EXPECT_EQ(read_whole_file(dir / "B.app/Contents/MacOS/quillrow-rts"), "old");
        }
        {  // a staged file cannot be flushed: the copy may be incomplete on disk, so it is dropped
            // The FsyncFn fails every call with EIO, so the flush of the staged tree fails before
            // anything is renamed.
            TempDir dir;
            lay_out_bundle(dir / "B.app", "old");
            lay_out_bundle(dir / "B.app.new", "new");
            const FsyncFn failing = [](int) {
                errno = EIO;
                return -1;
            };
            const SwapAttempt a = swap_bundle(dir / "B.app", dir / "B.app.new", method, failing);
            ASSERT_EQ(a.lines.size(), 1u);
            EXPECT_TRUE(a.lines[0].starts_with("Update failed (flush): ")) << a.lines[0];
            EXPECT_TRUE(a.lines[0].ends_with(": Input/output error\n")) << a.lines[0];
            EXPECT_TRUE(a.failure.starts_with("flush: ")) << a.failure;
            EXPECT_FALSE(a.may_pass);  // the staged copy is gone
            EXPECT_FALSE(a.relaunch);
            EXPECT_EQ(read_whole_file(dir / "B.app/Contents/MacOS/quillrow-rts"), "old");
            EXPECT_FALSE(fs::exists(dir / "B.app.new"));
        }
        {  // the bundle cannot be moved aside
            TempDir dir;
            lay_out_bundle(dir / "B.app.new", "new");
            const SwapAttempt a = swap_bundle(dir / "B.app", dir / "B.app.new", method);
            // With no B.app at all, both methods fail on their first move with ENOENT, reported as
            // "rename old"; the staged bundle is untouched, so may_pass is true.
            EXPECT_EQ(a.lines, std::vector<std::string>{"Update failed (rename old): No such file or directory\n"});
            EXPECT_EQ(a.failure, "rename old: No such file or directory");
            EXPECT_TRUE(a.may_pass);
            EXPECT_FALSE(a.relaunch);
            EXPECT_EQ(read_whole_file(dir / "B.app.new/Contents/MacOS/quillrow-rts"), "new");  // kept for the next try
        }
        {  // the staged bundle cannot be moved in: the old one is put back, and each frame retries
            TempDir dir;
            OtherDeviceDir other;
            lay_out_bundle(dir / "B.app", "old");
            lay_out_bundle(other / "B.app.new", "new");
            // The exchange fails outright with EXDEV, which is not among the codes treated as
            // unsupported, so it reports "rename old". Two renames first move B.app aside within
            // its own folder, which works, then fail moving the staged bundle in and rename
            // B.app.old back.
            const std::string want = method == SwapMethod::Exchange
                                         ? "Update failed (rename old): Invalid cross-device link\n"
                                         : "Update failed (rename new): Invalid cross-device link\n";
            // Two rounds show the rollback leaves the state a retry needs: the same line, the old
            // bundle in place, no B.app.old.
            for (int frame = 0; frame < 2; ++frame) {
                const SwapAttempt a = swap_bundle(dir / "B.app", other / "B.app.new", method);
                EXPECT_EQ(a.lines, std::vector<std::string>{want});
                EXPECT_TRUE(a.may_pass);  // the old bundle is back and the staged one intact
                EXPECT_FALSE(a.relaunch);
                EXPECT_EQ(read_whole_file(dir / "B.app/Contents/MacOS/quillrow-rts"), "old");
                EXPECT_FALSE(fs::exists(dir / "B.app.old"));
            }
        }
    }
}

// lstat so a symlink is not followed; 0 stands for a path that could not be read.
ino_t inode_of(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The flushes a swap made, in order: which file or folder (by inode number, which survives the
// renames) and what the installed program held at that moment.
struct FlushLog {
    // inode is left 0 when fstat fails; installed is the whole content of the installed program,
    // read at the moment of the flush.
    struct Call {
        ino_t inode = 0;
        std::string installed;
    };
    std::vector<Call> calls;

    // Flushes for real after noting the call.
    FsyncFn recorder(const fs::path& installed_program) {
        // Captures `this`, so the FlushLog must outlive every use of the returned function. The
        // real fsync result is returned, so the swap under test still sees real failures.
        return [this, installed_program](int fd) {
            calls.push_back({0, read_whole_file(installed_program)});
            struct stat st {};
            if (::fstat(fd, &st) == 0) calls.back().inode = st.st_ino;
            return ::fsync(fd);
        };
    }
    // Index of the first flush of that inode, -1 when it was never flushed; the first flush is the
    // one the order checks rely on.
    long position(ino_t inode) const {
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].inode == inode) return static_cast<long>(i);
        }
        return -1;
    }
};

// A staged entry (relative to the staging folder; "" for the folder itself) and its inode.
struct StagedEntry {
    fs::path rel;
    ino_t inode = 0;
};

// Inodes are taken before the swap, while the entries still sit under `staging`; renames keep
// them, so they still match the flush log afterwards. The staging folder itself comes first, with
// an empty relative path.
std::vector<StagedEntry> staged_entries(const fs::path& staging, const std::vector<fs::path>& rels) {
    std::vector<StagedEntry> out = {{"", inode_of(staging)}};
    for (const fs::path& rel : rels) out.push_back({rel, inode_of(staging / rel)});
    return out;
}

// Every staged file and folder was flushed while the old program was still installed, each
// before the folder holding it; the last flush is of `parent`, with the new program in place.
void expect_flush_order(const FlushLog& log, const std::vector<StagedEntry>& staged, const fs::path& parent) {
    // Position of the flush of the folder holding `rel`: a top-level entry such as "Contents" has
    // an empty parent path, matching the staging folder's own entry. A parent missing from
    // `staged` gives -1, which makes the less-than check below fail, so each listed entry's folder
    // must be listed too.
    auto folder_at = [&](const fs::path& rel) {
        for (const StagedEntry& e : staged) {
            if (e.rel == rel.parent_path()) return log.position(e.inode);
        }
        return -1L;
    };
    for (const StagedEntry& e : staged) {
        SCOPED_TRACE(e.rel.string());
        const long at = log.position(e.inode);
        ASSERT_GE(at, 0) << "not flushed";
        // "old" here means the flush happened while the previous program was still installed, that
        // is, before any move.
        EXPECT_EQ(log.calls[static_cast<size_t>(at)].installed, "old");
        if (!e.rel.empty()) {
            EXPECT_LT(at, folder_at(e.rel)) << "flushed after its folder";
        }
    }
    ASSERT_FALSE(log.calls.empty());
    // The final flush is of the folder holding the swapped names, done after the new program is in
    // place.
    EXPECT_EQ(log.calls.back().inode, inode_of(parent));
    EXPECT_EQ(log.calls.back().installed, "new");
}

TEST(SwapBundle, FlushesTheStagedBundleBeforeTheExchangeAndTheirFolderAfter) {
    for (SwapMethod method : {SwapMethod::Exchange, SwapMethod::TwoRenames}) {
        SCOPED_TRACE(method_name(method));
        TempDir dir;
        lay_out_bundle(dir / "B.app", "old");
        write_file(dir / "B.app/Contents/MacOS/quillrow_config.json", "keys");
        lay_out_bundle(dir / "B.app.new", "new");
        // A deeper sdk path adds several levels of nested folders, each to be flushed before the
        // folder holding it.
        write_file(dir / "B.app.new/Contents/Resources/sdk/deep/er/x.py", "x");
        std::vector<StagedEntry> staged = staged_entries(
            dir / "B.app.new", {"Contents", "Contents/MacOS", "Contents/MacOS/quillrow-rts", "Contents/Resources",
                                "Contents/Resources/bots", "Contents/Resources/bots/a.py", "Contents/Resources/sdk",
                                "Contents/Resources/sdk/deep", "Contents/Resources/sdk/deep/er",
                                "Contents/Resources/sdk/deep/er/x.py"});
        FlushLog log;
        const SwapAttempt a = swap_bundle(dir / "B.app", dir / "B.app.new", method,
                                          log.recorder(dir / "B.app/Contents/MacOS/quillrow-rts"));
        ASSERT_TRUE(a.relaunch);
        // The key bindings were copied into the staged bundle before its flush.
        const fs::path bindings = "Contents/MacOS/quillrow_config.json";
        // The copied bindings file exists only after swap_bundle has run, so its inode is read at
        // its new home inside B.app, where the staged bundle now sits.
        staged.push_back({bindings, inode_of(dir / "B.app" / bindings)});
        expect_flush_order(log, staged, dir.path());
    }
}

// Both bundles are whole on disk by then, so the swap goes on, but the failure is told.
TEST(SwapBundle, AFailedFlushOfTheFolderHoldingTheBundlesIsReported) {
    for (SwapMethod method : {SwapMethod::Exchange, SwapMethod::TwoRenames}) {
        SCOPED_TRACE(method_name(method));
        TempDir dir;
        lay_out_bundle(dir / "B.app", "old");
        lay_out_bundle(dir / "B.app.new", "new");
        const ino_t parent = inode_of(dir.path());
        // Fails only the flush of the folder holding both bundles, matched by inode; every staged
        // flush succeeds, so only the final step is hit.
        const FsyncFn failing_for_parent = [parent](int fd) {
            struct stat st {};
            if (::fstat(fd, &st) == 0 && st.st_ino == parent) {
                errno = EIO;
                return -1;
            }
            return ::fsync(fd);
        };
        const SwapAttempt a = swap_bundle(dir / "B.app", dir / "B.app.new", method, failing_for_parent);
        ASSERT_TRUE(a.relaunch);
        // The message names the folder by its last path component, and it is the only line: the
        // swap still finishes with the new program in place.
        EXPECT_EQ(a.lines, std::vector<std::string>{"Update: can't flush " + dir.path().filename().string() +
                                                    ": Input/output error; a power loss now may undo the renames\n"});
        EXPECT_EQ(read_whole_file(dir / "B.app/Contents/MacOS/quillrow-rts"), "new");
    }
}

// `bots` decides whether a bots folder is written, to test an update that leaves a folder out.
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
        // The staging folder sits inside the install folder and carries no bots folder.
        lay_out_folder(dir / "game/_update_staging", "new", false);
        const SwapAttempt a = swap_install_folder(dir / "game/quillrow.exe", dir / "game/_update_staging", method);
        EXPECT_TRUE(a.lines.empty());
        ASSERT_TRUE(a.relaunch);
        EXPECT_EQ(*a.relaunch, dir / "game/quillrow.exe");
        EXPECT_EQ(read_whole_file(dir / "game/quillrow.exe"), "new");
        // The test never sets this mode on the staged program, so 0755 comes from the swap.
        EXPECT_EQ(mode_of(dir / "game/quillrow.exe"), 0755u);
        EXPECT_EQ(read_whole_file(dir / "game/quillrow.old.exe"), "old");
        EXPECT_EQ(read_whole_file(dir / "game/sdk/quillrow_sdk.py"), "new sdk");
        EXPECT_EQ(read_whole_file(dir / "game/bots/b.py"), "old bot");  // not in the update: kept
        // The staging folder goes once the previous program has reached quillrow.old.exe.
        EXPECT_FALSE(fs::exists(dir / "game/_update_staging"));
        ASSERT_TRUE(a.previous);
        EXPECT_EQ(*a.previous, dir / "game/quillrow.old.exe");
    }
}

TEST(SwapInstallFolder, FlushesTheStagedFilesBeforeTheMovesAndTheProgramsFolderAfter) {
    for (SwapMethod method : {SwapMethod::Exchange, SwapMethod::TwoRenames}) {
        SCOPED_TRACE(method_name(method));
        TempDir dir;
        lay_out_folder(dir / "game", "old", true);
        lay_out_folder(dir / "game/_update_staging", "new", true);
        const std::vector<StagedEntry> staged = staged_entries(
            dir / "game/_update_staging", {"quillrow.exe", "sdk", "sdk/quillrow_sdk.py", "bots", "bots/b.py"});
        FlushLog log;
        const SwapAttempt a = swap_install_folder(dir / "game/quillrow.exe", dir / "game/_update_staging", method,
                                                  log.recorder(dir / "game/quillrow.exe"));
        ASSERT_TRUE(a.relaunch);
        expect_flush_order(log, staged, dir / "game");
    }
}

TEST(SwapInstallFolder, FailuresPrintTheirLinesRollBackAndDropTheStaging) {
    for (SwapMethod method : {SwapMethod::Exchange, SwapMethod::TwoRenames}) {
        SCOPED_TRACE(method_name(method));
        {  // no program in the update: nothing is swapped, not even its folders
            // The staged program check comes before the sdk and bots loop, so the old sdk stays
            // and the staging folder is still removed.
            TempDir dir;
            lay_out_folder(dir / "game", "old", false);
            write_file(dir / "game/_update_staging/sdk/quillrow_sdk.py", "new sdk");
            const SwapAttempt a = swap_install_folder(dir / "game/quillrow.exe", dir / "game/_update_staging", method);
            EXPECT_EQ(a.lines, std::vector<std::string>{"Update failed: new exe not found in staging\n"});
            EXPECT_EQ(read_whole_file(dir / "game/sdk/quillrow_sdk.py"), "old sdk");
            EXPECT_FALSE(fs::exists(dir / "game/_update_staging"));
        }
        {  // the running program is not where it was
            // The install folder has no quillrow.exe: the staged sdk moves in (there is no sdk
            // there to swap with), then both methods fail moving the program with ENOENT, as
            // "rename old exe".
            TempDir dir;
            lay_out_folder(dir / "game/_update_staging", "new", false);
            const SwapAttempt a = swap_install_folder(dir / "game/quillrow.exe", dir / "game/_update_staging", method);
            EXPECT_EQ(a.lines, std::vector<std::string>{"Update failed (rename old exe): No such file or directory\n"});
            EXPECT_FALSE(a.may_pass);  // the staging folder is gone with it
            EXPECT_FALSE(a.relaunch);
            EXPECT_FALSE(fs::exists(dir / "game/_update_staging"));
        }
        {  // staged on another device: every move fails, the install is as it was; the next
           // frame finds the staging gone
            TempDir dir;
            // Each swap of sdk and bots fails with EXDEV: the exchange directly, two renames when
            // moving the old folder aside into the staging device. For the program, the exchange
            // fails as "rename old exe"; two renames move the old program aside, fail to move the
            // new one in, and rename it back, as "rename new exe".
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
            EXPECT_EQ(read_whole_file(dir / "game/quillrow.exe"), "old");
            EXPECT_EQ(read_whole_file(dir / "game/sdk/quillrow_sdk.py"), "old sdk");
            EXPECT_EQ(read_whole_file(dir / "game/bots/b.py"), "old bot");
            EXPECT_FALSE(fs::exists(other / "staging"));
            // The failed attempt removed the staging folder, so a retry finds no staged program.
            const SwapAttempt again = swap_install_folder(dir / "game/quillrow.exe", other / "staging", method);
            EXPECT_EQ(again.lines, std::vector<std::string>{"Update failed: new exe not found in staging\n"});
        }
    }
}

// Records its arguments and the relaunch's variable beside itself.
const char* const RECORDING_PROGRAM =
    "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"${0%/*}/args.txt\"\n"
    "printf '%s' \"$QUILLROW_UPDATED_TO\" > \"${0%/*}/updated_to.txt\"\n";

// Reaps the child so its output files are complete before they are read, and requires a zero exit
// status.
void wait_for_exit(pid_t pid) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(StartProgram, PassesTheArgumentsInOrderAndTheExtraVariables) {
    TempDir dir;
    const fs::path program = dir / "B.app/Contents/MacOS/quillrow-rts";
    write_file(program, RECORDING_PROGRAM);
    // owner_all sets the execute bit the script needs to start.
    fs::permissions(program, fs::perms::owner_all);
    // An empty argument and one with a space check that each element stays one argument; the
    // script writes one per line, so "" becomes a blank line.
    const std::vector<std::string> args = {"42", "two words", "", "--flag=x"};
    const Result<pid_t> pid = start_program(program, args, {"QUILLROW_UPDATED_TO=v0.3.0"});
    ASSERT_TRUE(pid) << pid.message();
    wait_for_exit(*pid);
    EXPECT_EQ(read_whole_file(dir / "B.app/Contents/MacOS/args.txt"), "42\ntwo words\n\n--flag=x\n");
    EXPECT_EQ(read_whole_file(dir / "B.app/Contents/MacOS/updated_to.txt"), "v0.3.0");
}

// A relaunch after a relaunch names only the version it installed itself.
TEST(EnvironmentWith, AddsEntriesReplacingThoseOfTheSameName) {
    // Replacement matches the name up to and including '=', so QUILLROW_UPDATED_TO_X is kept; the
    // replaced entry drops out and the new one is appended last, after the kept entries in their
    // order.
    const char* const base[] = {"PATH=/bin", "QUILLROW_UPDATED_TO=0.2.5", "QUILLROW_UPDATED_TO_X=kept", "HOME=/h",
                                nullptr};
    EXPECT_EQ(environment_with(base, {"QUILLROW_UPDATED_TO=0.3.0"}),
              (std::vector<std::string>{"PATH=/bin", "QUILLROW_UPDATED_TO_X=kept", "HOME=/h", "QUILLROW_UPDATED_TO=0.3.0"}));
    // With no extra entries the base comes back unchanged.
    EXPECT_EQ(environment_with(base, {}),
              (std::vector<std::string>{"PATH=/bin", "QUILLROW_UPDATED_TO=0.2.5", "QUILLROW_UPDATED_TO_X=kept", "HOME=/h"}));
}

// What cannot be started is reported as such, not taken for a started program.
TEST(StartProgram, AProgramThatCannotStartIsAFailure) {
    TempDir dir;
    const struct {
        const char* name;
        const char* bytes;
        const char* want;
    } cases[] = {
        {"empty", "", "Exec format error"},
        {"text without a #! line", "echo hello\n", "Exec format error"},
        {"a missing interpreter", "#!/no/such/interpreter\n", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path program = dir / c.name;
        write_file(program, c.bytes);
        fs::permissions(program, fs::perms::owner_all);
        // Each file is executable yet cannot run; start_program must return the failure from
        // posix_spawn instead of a pid.
        const Result<pid_t> pid = start_program(program, {});
        ASSERT_FALSE(pid);
        EXPECT_EQ(pid.message(), c.want);
    }
    // A path with no file at all also fails.
    EXPECT_FALSE(start_program(dir / "missing", {}));
}

// Whatever is installed at `program` as text ("" when nothing is there).
std::string installed(const fs::path& program) { return fs::exists(program) ? read_whole_file(program) : ""; }

TEST(InstallUpdate, StartsTheNewProgramThenDropsThePreviousBundle) {
    for (SwapMethod method : {SwapMethod::Exchange, SwapMethod::TwoRenames}) {
        SCOPED_TRACE(method_name(method));
        TempDir dir;
        lay_out_bundle(dir / "B.app", "old");
        lay_out_bundle(dir / "B.app.new", "new");
        write_file(dir / "B.app.new/Contents/MacOS/quillrow-rts", RECORDING_PROGRAM);
        fs::permissions(dir / "B.app.new/Contents/MacOS/quillrow-rts", fs::perms::owner_all);  // as unpacked
        Result<UpdatePaths> paths = update_paths(dir / "B.app/Contents/MacOS/quillrow-rts");
        ASSERT_TRUE(paths);
        // The staging path comes from update_paths, and this layout puts the staged bundle at
        // B.app.new. "7" is the one argument, and "v0.3.0" is the version the script reads back
        // from QUILLROW_UPDATED_TO.
        const SwapAttempt a = install_update(*paths, paths->staging, Relaunch{{"7"}, "v0.3.0"}, method);
        ASSERT_TRUE(a.started) << a.failure;
        // Waiting comes first, since the child writes args.txt and updated_to.txt itself.
        wait_for_exit(*a.started);
        EXPECT_TRUE(a.lines.empty());
        EXPECT_EQ(read_whole_file(dir / "B.app/Contents/MacOS/args.txt"), "7\n");
        EXPECT_EQ(read_whole_file(dir / "B.app/Contents/MacOS/updated_to.txt"), "v0.3.0");
        // A bundle's previous copy goes once the new program has started, and the staging name is
        // gone too.
        EXPECT_FALSE(fs::exists(dir / "B.app.old"));
        EXPECT_FALSE(fs::exists(dir / "B.app.new"));
    }
}

// A staged program that does not start never stays installed: the previous copy comes back,
// whole, the new one goes, and the failure is final.
TEST(InstallUpdate, AProgramThatDoesNotStartGivesWayToThePreviousOne) {
    const struct {
        const char* name;
        const char* program;
        const char* why;
    } programs[] = {
        {"empty", "", "Exec format error"},
        {"a missing interpreter", "#!/no/such/interpreter\n", "No such file or directory"},
    };
    for (SwapMethod method : {SwapMethod::Exchange, SwapMethod::TwoRenames}) {
        for (const auto& p : programs) {
            SCOPED_TRACE(std::string(method_name(method)) + ", " + p.name);
            {  // a bundle
                TempDir dir;
                lay_out_bundle(dir / "B.app", "old");
                lay_out_bundle(dir / "B.app.new", "new");
                // The new bundle is whole except its program, replaced by one that exec cannot
                // run.
                write_file(dir / "B.app.new/Contents/MacOS/quillrow-rts", p.program);
                fs::permissions(dir / "B.app.new/Contents/MacOS/quillrow-rts", fs::perms::owner_all);
                Result<UpdatePaths> paths = update_paths(dir / "B.app/Contents/MacOS/quillrow-rts");
                ASSERT_TRUE(paths);
                const SwapAttempt a = install_update(*paths, paths->staging, Relaunch{{}, "0.3.0"}, method);
                EXPECT_FALSE(a.started);
                EXPECT_FALSE(a.may_pass);
                EXPECT_EQ(a.lines, std::vector<std::string>{std::string("Update failed (start new exe): ") + p.why + "\n"});
                EXPECT_EQ(a.failure,
                          std::string("the new version does not start (") + p.why + "); the previous version is back in place");
                EXPECT_EQ(read_whole_file(dir / "B.app/Contents/MacOS/quillrow-rts"), "old");
                EXPECT_EQ(read_whole_file(dir / "B.app/Contents/Resources/bots/a.py"), "old bot");
                // The old bundle was put back at B.app and the new one removed, so neither side
                // name remains.
                EXPECT_FALSE(fs::exists(dir / "B.app.old"));
                EXPECT_FALSE(fs::exists(dir / "B.app.new"));
            }
            {  // an install folder: its program comes back (its sdk and bots stay new)
                TempDir dir;
                lay_out_folder(dir / "game", "old", false);
                lay_out_folder(dir / "game/_update_staging", "new", false);
                // No permissions are set here: swap_install_folder makes the staged program 0755
                // itself, so the failure comes from the file's content.
                write_file(dir / "game/_update_staging/quillrow.exe", p.program);
                Result<UpdatePaths> paths = update_paths(dir / "game/quillrow.exe");
                ASSERT_TRUE(paths);
                const SwapAttempt a = install_update(*paths, paths->staging, Relaunch{{}, "0.3.0"}, method);
                EXPECT_FALSE(a.started);
                EXPECT_FALSE(a.may_pass);
                EXPECT_EQ(a.lines, std::vector<std::string>{std::string("Update failed (start new exe): ") + p.why + "\n"});
                EXPECT_EQ(installed(dir / "game/quillrow.exe"), "old");
                // The previous program was renamed back to quillrow.exe, so no .old copy remains.
                EXPECT_FALSE(fs::exists(dir / "game/quillrow.old.exe"));
                EXPECT_FALSE(fs::exists(dir / "game/_update_staging"));
            }
        }
    }
}

}  // namespace
}  // namespace quill
