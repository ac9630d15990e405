/*
 * Tests for the bots folder on a temporary home. They cover where get_bots_dir points and how
 * bot_display_name shapes names. They also check how prepare_bots_folder seeds only a missing or
 * empty folder, including when the copy is stopped or the process is killed midway. Finally they
 * check which files list_bots accepts and in what order. Each test writes real files under the
 * fixture's roots and checks the folder afterwards.
 */
#include "local/bots_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "io/fifo_test_support.h"
#include "io/whole_file_test_support.h"
#include "local/open_gate_test_support.h"
#include "local/temp_home_test_support.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using testing_local::TempHomeTest;

class BotsFolder : public TempHomeTest {
protected:
    // This is the folder get_bots_dir falls back to when the config does not name an existing
    // entry.
    fs::path default_dir() const { return home_ / "quillrow" / "bots"; }
    void write_config(const std::string& text) { write_file(home_ / ".quillrow" / "config.json", text); }
};

TEST_F(BotsFolder, ConfigNamesAnExistingEntryElseTheDefaultSilently) {
    const fs::path custom = root_ / "my bots";
    fs::create_directories(custom);
    // Only a JSON object whose one "bots_dir" key holds a text naming an existing entry is used. A
    // key given twice is refused even when both values match. A file about 64 KiB long is still
    // read, while one past MAX_BOTS_CONFIG_BYTES counts as broken.
    const struct { const char* name; std::string config; bool custom; } cases[] = {
        {"valid", R"({"bots_dir": ")" + custom.string() + R"("})", true},
        {"extra keys", R"({"theme": 1, "bots_dir": ")" + custom.string() + R"("})", true},
        {"broken json", R"({"bots_dir": ")" + custom.string(), false},
        {"not an object", R"([")" + custom.string() + R"("])", false},
        {"not a text", R"({"bots_dir": 17})", false},
        {"null", R"({"bots_dir": null})", false},
        {"names nothing", R"({"bots_dir": ""})", false},
        {"missing folder", R"({"bots_dir": ")" + (root_ / "gone").string() + R"("})", false},
        {"no key", R"({})", false},
        {"given twice", R"({"bots_dir": ")" + custom.string() + R"(", "bots_dir": ")" + (root_ / "gone").string() + R"("})", false},
        {"given twice alike", R"({"bots_dir": ")" + custom.string() + R"(", "bots_dir": ")" + custom.string() + R"("})", false},
        {"not utf-8", "{\"bots_dir\": \"\xff\"}", false},
        {"roomy, within the size limit", R"({"bots_dir": ")" + custom.string() + R"("})" + std::string(64 << 10, ' '), true},
        {"past the size limit", R"({"bots_dir": ")" + custom.string() + R"("})" + std::string(MAX_BOTS_CONFIG_BYTES, ' '),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same config file, so the cases do not depend on one another.
        write_config(c.config);
        EXPECT_EQ(get_bots_dir(), c.custom ? custom : default_dir());
    }
}

TEST_F(BotsFolder, HomeComesFromUserProfileThenHomeThenTheWorkingFolder) {
    // With the fixture's environment unchanged, the default folder under home_ is expected.
    EXPECT_EQ(get_bots_dir(), default_dir());
    ::setenv("USERPROFILE", (root_ / "profile").c_str(), 1);
    // USERPROFILE is read before HOME.
    EXPECT_EQ(get_bots_dir(), root_ / "profile" / "quillrow" / "bots");
    ::unsetenv("USERPROFILE");
    ::unsetenv("HOME");
    // With neither variable set, the path is relative to the working folder.
    EXPECT_EQ(get_bots_dir(), fs::path(".") / "quillrow" / "bots");
}

// A folder where the setting should be is not read; nor is a FIFO, whether nobody writes to it
// (its open must not wait for a writer) or a writer holds a setting in it (it is left unread).
TEST_F(BotsFolder, AConfigThatIsNotAFileIsIgnored) {
    const fs::path config = home_ / ".quillrow" / "config.json";
    // A directory in the config's place is not a regular file, so it is skipped.
    fs::create_directories(config);
    EXPECT_EQ(get_bots_dir(), default_dir());
    fs::remove(config);
    const fs::path custom = root_ / "my bots";
    fs::create_directories(custom);
    const std::string setting = R"({"bots_dir": ")" + custom.string() + R"("})";
    // Two rounds run: one with an empty FIFO and one with a writer holding a valid setting that
    // would point elsewhere.
    for (const std::optional<std::string>& held : {std::optional<std::string>(), std::optional<std::string>(setting)}) {
        SCOPED_TRACE(held ? "a writer holds a setting in it" : "nobody writes to it");
        test::FifoInPlace fifo(config, held);
        ASSERT_TRUE(fifo.ready(held.has_value())) << std::strerror(errno);
        const fs::path got = fifo.read_without_waiting(
            [] { return get_bots_dir(); },
            "reading the bots setting waited on a FIFO in its place: only a regular file may be opened");
        // Even with a valid setting waiting in the FIFO, the default is returned.
        EXPECT_EQ(got, default_dir());
        if (held) {
            // Everything the writer put in must still be unread.
            EXPECT_EQ(fifo.unread(), *held) << "the bots setting was read from a FIFO in its place";
        }
        fs::remove(config);
        if (HasFailure()) break;  // one stuck reader is enough: the next would wait as long
    }
}

TEST(BotDisplayName, SplitsAtUnderscoresAndCapitalisesEachPart) {
    const struct { const char* stem; const char* want; } cases[] = {
        {"rusher", "Rusher"},
        {"my_cool_bot", "My Cool Bot"},
        {"double__gap", "Double  Gap"},
        {"_lead", " Lead"},
        {"trail_", "Trail "},
        {"x2_AI", "X2 AI"},
        {"9lives", "9lives"},
        {"\xc3\xa9t\xc3\xa9_bot", "\xc3\x89t\xc3\xa9 Bot"},  // été -> Été
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        EXPECT_EQ(bot_display_name(c.stem), c.want);
    }
}

TEST_F(BotsFolder, AMissingOrEmptyFolderIsSeededFromTheFirstExistingSource) {
    const fs::path source = root_ / "bundle" / "bots";
    // Only rusher.py gets copied. notes.txt is not ".py". Upper.PY fails the case-sensitive check,
    // and folder.py is not a regular file.
    write_file(source / "rusher.py", "A");
    write_file(source / "notes.txt", "not a bot");
    write_file(source / "Upper.PY", "not copied: the extension must be exactly py");
    fs::create_directories(source / "folder.py");
    write_file(root_ / "other" / "second.py", "B");
    // The first source does not exist, so the bundle is used. "other" is never reached because an
    // earlier source exists.
    const fs::path sources[] = {root_ / "missing", source, root_ / "other"};

    const fs::path dir = default_dir();
    prepare_bots_folder(dir, sources);
    const std::vector<BotEntry> bots = list_bots(dir);
    ASSERT_EQ(bots.size(), 1u);
    EXPECT_EQ(bots[0], (BotEntry{"Rusher", (dir / "rusher.py").string()}));

    // An existing empty folder is seeded too; a folder holding anything is left alone.
    fs::remove(dir / "rusher.py");
    // The folder exists but is empty, so it is seeded again.
    prepare_bots_folder(dir, sources);
    EXPECT_TRUE(fs::exists(dir / "rusher.py"));
    fs::remove(dir / "rusher.py");
    write_file(dir / "readme.txt", "mine");
    // readme.txt makes the folder non-empty, so nothing is copied into it.
    prepare_bots_folder(dir, sources);
    EXPECT_FALSE(fs::exists(dir / "rusher.py"));
    // A script of its own is never overwritten.
    write_file(dir / "rusher.py", "mine");
    fs::remove(dir / "readme.txt");
    // The folder holds the user's own rusher.py, so it is not empty and the copy does not run.
    prepare_bots_folder(dir, sources);
    EXPECT_EQ(read_whole_file(dir / "rusher.py"), "mine");
}

// The starter bots' copy cut short, by the screen going (its stop) or by the program ending
// (a killed process), before it, at its second file or after it: the folder is either whole or
// as it was, so the next visit gives every starter bot and leaves no unfinished copy behind.
TEST_F(BotsFolder, ACopyCutShortLeavesTheFolderForTheNextToFillWhole) {
    const fs::path source = root_ / "bundle";
    for (const char* name : {"rusher.py", "turtle.py", "zerg_rush.py"}) write_file(source / name, name);
    const fs::path sources[] = {source};
    // directory_iterator order is unspecified, so the test records it to know which file the copy
    // opens second.
    std::vector<fs::path> in_copy_order;  // the order the copy meets them in
    for (const auto& e : fs::directory_iterator(source)) in_copy_order.push_back(e.path());
    ASSERT_EQ(in_copy_order.size(), 3u);
    const fs::path dir = default_dir();
    // The copy folders are named from the folder's name "bots", as ".bots.starting-PID-N".
    const auto unfinished_copies = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.parent_path())) {
            if (e.path().filename().string().starts_with(".bots.starting")) names.push_back(e.path().filename().string());
        }
        return names;
    };

    enum class Cut { StopBefore, StopAtSecondFile, KilledAtSecondFile, KilledAfter };
    const struct { const char* name; Cut cut; bool empty_folder; } cases[] = {
        {"stopped before the copy", Cut::StopBefore, false},
        {"stopped at its second file", Cut::StopAtSecondFile, false},
        {"stopped at its second file, into an empty folder", Cut::StopAtSecondFile, true},
        {"the program ended at its second file", Cut::KilledAtSecondFile, false},
        {"the program ended at its second file, into an empty folder", Cut::KilledAtSecondFile, true},
        {"the program ended after the copy", Cut::KilledAfter, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no quillrow folder at all, or with an empty bots folder when
        // empty_folder is set.
        fs::remove_all(dir.parent_path());
        if (c.empty_folder) fs::create_directories(dir);
        if (c.cut == Cut::StopBefore) {
            const std::atomic<bool> stop{true};
            // With stop already set, the copy loop returns false at its first entry. No rename
            // happens and the copy folder is removed.
            prepare_bots_folder(dir, sources, &stop);
        } else if (c.cut == Cut::StopAtSecondFile) {
            testing_local::OpenGate gate(in_copy_order[1].string(), false);
            if (!gate.available()) GTEST_SKIP() << "fanotify needs CAP_SYS_ADMIN";
            std::atomic<bool> stop{false};
            // The copy runs on another thread so the gate can hold it at the open of its second
            // file.
            std::thread copy([&] { prepare_bots_folder(dir, sources, &stop); });
            const bool held = gate.wait_held();
            // stop is set while the copy is held. Once released, the copy checks stop before its
            // third file, stops, and is never renamed into place.
            stop = true;
            gate.release();
            copy.join();
            ASSERT_TRUE(held) << "the copy never opened its second file";
        } else {
            std::optional<testing_local::OpenGate> gate;
            if (c.cut == Cut::KilledAtSecondFile) {
                gate.emplace(in_copy_order[1].string(), false);
                if (!gate->available()) GTEST_SKIP() << "fanotify needs CAP_SYS_ADMIN";
            }
            // A child process does the copy so it can be killed partway through, leaving its copy
            // folder behind.
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                prepare_bots_folder(dir, sources);
                ::_exit(0);
            }
            bool held = true;
            if (gate) {
                held = gate->wait_held();
                ::kill(child, SIGKILL);
                gate->release();
            }
            int status = 0;
            // Reaping the child means the next visit's kill(pid, 0) fails with ESRCH. That marks
            // its copy as abandoned so it gets removed.
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(held) << "the copy never opened its second file";
        }
        // Cut before its end, the folder is as it was; the copy stopped at its next file.
        EXPECT_EQ(list_bots(dir).size(), c.cut == Cut::KilledAfter ? 3u : 0u) << "starter bots right after the cut";
        // The folder is missing or empty, so it is seeded whole. The same call removes the dead
        // child's copy folder.
        prepare_bots_folder(dir, sources);  // the next visit
        std::vector<std::string> names;
        for (const BotEntry& b : list_bots(dir)) names.push_back(b.name);
        EXPECT_EQ(names, (std::vector<std::string>{"Rusher", "Turtle", "Zerg Rush"}))
            << "a copy cut short left the bots folder without some starter bots for good";
        for (const fs::path& from : in_copy_order) {
            EXPECT_EQ(read_whole_file(dir / from.filename()), from.filename().string());
        }
        EXPECT_EQ(unfinished_copies(), std::vector<std::string>{}) << "an unfinished copy was left beside the bots folder";
    }
}

TEST_F(BotsFolder, ListsScriptsOnlyInPathOrder) {
    const fs::path dir = default_dir();
    // Order compares the raw path bytes. "Alpha.PY" comes before "mid.Py" because 'A' is below
    // 'm', and "mid.Py" comes before "zeta_bot.py".
    write_file(dir / "zeta_bot.py", "");
    write_file(dir / "Alpha.PY", "");
    write_file(dir / "mid.Py", "");
    write_file(dir / "readme.md", "");
    // In std::filesystem a name starting with a dot has no extension, so ".py" is left out.
    write_file(dir / ".py", "");                  // a hidden file without an extension
    fs::create_directories(dir / "folder.py");     // not a script
    // is_regular_file follows the link to a file that does not exist, so the link is skipped.
    fs::create_symlink(root_ / "nowhere.py", dir / "dangling.py");
    write_file(dir / "bad\xff.py", "");            // a name that is not UTF-8
    const std::vector<BotEntry> bots = list_bots(dir);
    ASSERT_EQ(bots.size(), 3u);
    EXPECT_EQ(bots[0], (BotEntry{"Alpha", (dir / "Alpha.PY").string()}));
    EXPECT_EQ(bots[1], (BotEntry{"Mid", (dir / "mid.Py").string()}));
    EXPECT_EQ(bots[2], (BotEntry{"Zeta Bot", (dir / "zeta_bot.py").string()}));
}

TEST_F(BotsFolder, AFolderThatCannotBeListedListsNothing) {
    // The configured entry exists but is a file: nothing to list and nothing seeded into it.
    write_file(root_ / "plain_file", "x");
    write_config(R"({"bots_dir": ")" + (root_ / "plain_file").string() + R"("})");
    const fs::path source = root_ / "bundle";
    write_file(source / "rusher.py", "A");
    // The entry exists, so get_bots_dir returns it even though it is a file.
    const fs::path dir = get_bots_dir();
    EXPECT_EQ(dir, root_ / "plain_file");
    // Listing a file fails, so prepare_bots_folder treats it as neither missing nor empty and
    // returns without copying.
    prepare_bots_folder(dir, std::span<const fs::path>(&source, 1));
    EXPECT_TRUE(list_bots(dir).empty());
    EXPECT_TRUE(fs::is_regular_file(root_ / "plain_file"));
}

TEST_F(BotsFolder, AReadOnlyFolderStillLists) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const fs::path dir = default_dir();
    fs::create_directories(dir);
    // Without write permission, access(W_OK) fails and prepare_bots_folder leaves the empty folder
    // as it is.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    const fs::path source = root_ / "bundle";
    write_file(source / "rusher.py", "A");
    prepare_bots_folder(dir, std::span<const fs::path>(&source, 1));  // the copy fails silently
    EXPECT_TRUE(list_bots(dir).empty());
}

}  // namespace
}  // namespace quill
