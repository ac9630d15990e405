/*
 * Checks the action table, the lenient parsing of the bindings file and its strict rules for the
 * whole document, the pretty output and how it round-trips, and the file handling. Loading falls
 * back to the defaults on a missing, oversized, non-regular or broken file. Tests that touch the
 * file system work inside a fresh TempDir per test. The input tests drive a Ui's key state frame
 * by frame to tell a press from a held key.
 */
#include "ui/key_bindings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/json.h"
#include "core/stuck_test_fixture.h"
#include "io/fifo_test_support.h"
#include "io/temp_dir_test_fixture.h"
#include "io/whole_file_test_support.h"
#include "platform/ui.h"

namespace quill {
namespace {

TEST(KeyActions, TableOfNamesSectionsAndDefaults) {
    // A sample of the 27 actions, including each section and the keys whose names are symbols
    // rather than letters.
    const struct { KeyAction a; const char* file; const char* display; const char* section; const char* key; } cases[] = {
        {KeyAction::CameraUp, "CameraUp", "Camera Up", "Camera", "W"},
        {KeyAction::CancelAttackMove, "CancelAttackMove", "Cancel Attack Move", "Unit Commands", "M"},
        {KeyAction::Pause, "Pause", "Pause", "Game / System", "Space"},
        {KeyAction::SpeedUp, "SpeedUp", "Speed Up", "Game / System", "="},
        {KeyAction::SpeedDown, "SpeedDown", "Speed Down", "Game / System", "-"},
        {KeyAction::ToggleDebug, "ToggleDebug", "Toggle Debug Overlay", "Game / System", "`"},
        {KeyAction::Upgrade0, "Upgrade0", "Upgrade Slot 1", "Building Commands", "X"},
        {KeyAction::Upgrade3, "Upgrade3", "Upgrade Slot 4", "Building Commands", "B"},
        {KeyAction::ToggleCatapultSpawn, "ToggleCatapultSpawn", "Toggle Catapult Mode", "Building Commands", "Y"},
        {KeyAction::JumpToOwnBase, "JumpToOwnBase", "Jump to Own Base", "Camera", "Home"},
        {KeyAction::ZoomOut, "ZoomOut", "Zoom Out", "Camera", "PageDown"},
        {KeyAction::ResetZoom, "ResetZoom", "Reset Zoom", "Camera", "End"},
    };
    const KeyBindings d = KeyBindings::defaults();
    EXPECT_EQ(d.keys.size(), KEY_ACTION_COUNT);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const KeyActionInfo& info = key_action_info(c.a);
        EXPECT_EQ(info.file_name, c.file);
        EXPECT_EQ(info.display_name, c.display);
        EXPECT_EQ(info.section, c.section);
        // The label is the default key's name, e.g. Key::Equal reads "=" and Key::GraveAccent
        // reads "`".
        EXPECT_EQ(d.key_label(c.a), c.key);
        EXPECT_EQ(key_action_from_file_name(c.file), c.a);
    }
    // key_action_info indexes the table by the enum's value, so the last action must sit at 26,
    // one below KEY_ACTION_COUNT.
    EXPECT_EQ(static_cast<int>(KeyAction::ResetZoom), 26);
    // Lookup by file name is case-sensitive.
    EXPECT_FALSE(key_action_from_file_name("cameraup").has_value());
}

// Each case gives the expected Pause and Halt keys. A bad pair is skipped alone, but a document
// that is not an object whose values are all strings leaves every action at its default.
TEST(KeyBindingsParse, LenientPairsStrictDocument) {
    const struct { const char* name; std::string text; std::optional<Key> pause; std::optional<Key> halt; } cases[] = {
        {"empty object", "{}", Key::Space, Key::H},
        {"one pair", R"({"Pause": "P"})", Key::P, Key::H},
        {"two pairs", R"({"Pause": "P", "Halt": "Num5"})", Key::P, Key::Kp5},
        {"lower-case key skipped", R"({"Pause": "p", "Halt": "J"})", Key::Space, Key::J},
        {"fallback name skipped", R"({"Pause": "F13", "Halt": "J"})", Key::Space, Key::J},
        {"unknown action skipped", R"({"Jump": "P", "Halt": "J"})", Key::Space, Key::J},
        {"repeated key: last wins", R"({"Pause": "P", "Pause": "K"})", Key::K, Key::H},
        {"number value: all defaults", R"({"Halt": "J", "Pause": 5})", Key::Space, Key::H},
        {"null value: all defaults", R"({"Halt": "J", "Pause": null})", Key::Space, Key::H},
        {"number hidden by a repeat: all defaults", R"({"Halt": "J", "Pause": 5, "Pause": "P"})", Key::Space, Key::H},
        {"object hidden by a repeat: all defaults", R"({"Pause": {"a": "b"}, "Pause": "P"})", Key::Space, Key::H},
        {"array hidden by a repeat: all defaults", R"({"Pause": ["P"], "Halt": "J", "Pause": "P"})", Key::Space, Key::H},
        {"array", R"(["Pause", "P"])", Key::Space, Key::H},
        {"truncated", R"({"Pause": "P")", Key::Space, Key::H},
        {"trailing text", R"({"Pause": "P"} x)", Key::Space, Key::H},
        {"trailing white space", "{\"Pause\": \"P\"}\n\t ", Key::P, Key::H},
        {"not UTF-8", "{\"Pause\": \"P\", \"Halt\": \"\xff\"}", Key::Space, Key::H},
        {"comment", "{\"Pause\": \"P\" /* x */}", Key::Space, Key::H},
        {"empty file", "", Key::Space, Key::H},
        {"NUL after the object", std::string("{\"Pause\": \"P\"}\0{}", 17), Key::Space, Key::H},
        {"NUL alone after the object", std::string("{\"Pause\": \"P\"}\0", 15), Key::Space, Key::H},
        {"NUL before the object", std::string("\0{\"Pause\": \"P\"}", 15), Key::Space, Key::H},
        {"escaped NUL in a value", R"({"Pause": "P\u0000", "Halt": "J"})", Key::Space, Key::J},
        {"escaped name", R"({"P\u0061use": "\u0050"})", Key::P, Key::H},
        {"byte-order mark from an editor", "\xEF\xBB\xBF{\"Pause\": \"P\"}", Key::P, Key::H},
        {"byte-order mark twice", "\xEF\xBB\xBF\xEF\xBB\xBF{\"Pause\": \"P\"}", Key::Space, Key::H},
        {"nested too deep", std::string(200, '[') + std::string(200, ']'), Key::Space, Key::H},
    };
    // "Number hidden by a repeat" still fails because every value is checked before any applies.
    // "Byte-order mark twice" fails because only one mark is passed over. "Escaped NUL" skips only
    // Pause, since "P" followed by NUL names no key.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KeyBindings kb = parse_key_bindings(c.text);
        // Parsing starts from the defaults, so all 27 entries survive whatever the text holds.
        EXPECT_EQ(kb.keys.size(), KEY_ACTION_COUNT);
        EXPECT_EQ(kb.key_for(KeyAction::Pause), c.pause);
        EXPECT_EQ(kb.key_for(KeyAction::Halt), c.halt);
    }
}

// Nothing checks for clashes: Patrol keeps its default P after Pause moves onto it.
TEST(KeyBindingsParse, PauseOnPSharesTheKeyWithPatrol) {
    const KeyBindings kb = parse_key_bindings(R"({"Pause": "P"})");
    EXPECT_EQ(kb.key_for(KeyAction::Pause), Key::P);
    EXPECT_EQ(kb.key_for(KeyAction::Patrol), Key::P);
}

// Checks the layout and that a changed binding is written under its file name with its key's name,
// Kp5 as "Num5".
TEST(KeyBindingsSave, PrettyTwoSpaceIndentEveryActionNoFinalNewline) {
    KeyBindings kb = KeyBindings::defaults();
    kb.keys[KeyAction::Pause] = Key::Kp5;
    const std::string text = serialize_key_bindings(kb);
    EXPECT_EQ(text.front(), '{');
    EXPECT_EQ(text.back(), '}');
    EXPECT_NE(text.find("\n  \"Pause\": \"Num5\""), std::string::npos);
    EXPECT_NE(text.find("\n  \"CameraUp\": \"W\""), std::string::npos);
    EXPECT_NE(text.find("\n  \"ToggleDebug\": \"`\""), std::string::npos);
    // One pair per line: the braces' lines plus 27.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 28);
    // The output must parse back as an object of 27 members.
    const Result<JsonDocument> doc = parse_json(text);
    ASSERT_TRUE(doc.ok()) << doc.message();
    EXPECT_EQ(doc->root().size(), KEY_ACTION_COUNT);
    // Byte for byte the text files written before hold: what a second writer makes of the same pairs.
    kb.keys[KeyAction::ToggleDebug] = Key::Backslash;
    const std::string again = serialize_key_bindings(kb);
    // The output matches nlohmann's two-space dump of the same pairs in the same order, so the
    // layout stays what other JSON writers produce.
    EXPECT_EQ(nlohmann::ordered_json::parse(again).dump(2), again);
    // The backslash key's name comes out JSON-escaped.
    EXPECT_NE(again.find(R"("ToggleDebug": "\\")"), std::string::npos);
}

// F13 is written under its fallback name, but parse_key_name refuses that name on load, so Halt
// reads back as its default H.
TEST(KeyBindingsSave, RoundTripsThroughTheFile) {
    const TempDir tmp;
    const auto& dir = tmp.path();
    const auto path = dir / "quillrow_config.json";
    KeyBindings kb = KeyBindings::defaults();
    kb.keys[KeyAction::Pause] = Key::P;
    kb.keys[KeyAction::ZoomIn] = Key::RightAlt;
    kb.keys[KeyAction::Halt] = Key::F13;  // outside the table: written, not read back
    ASSERT_TRUE(save_key_bindings(kb, path));
    EXPECT_NE(read_whole_file(path).find("\"Halt\": \"F13\""), std::string::npos);
    // The temporary file used for the replace is gone once the save returns.
    EXPECT_FALSE(std::filesystem::exists(dir / "quillrow_config.json.tmp"));
    const KeyBindings back = load_key_bindings(path);
    EXPECT_EQ(back.key_for(KeyAction::Pause), Key::P);
    EXPECT_EQ(back.key_for(KeyAction::ZoomIn), Key::RightAlt);
    EXPECT_EQ(back.key_for(KeyAction::Halt), Key::H);
}

// The old 5000-byte file would be too long to parse as bindings. A size under 1000 bytes shows it
// was replaced whole rather than overwritten in place with its tail left.
TEST(KeyBindingsSave, ReplacesAnOlderFileAndFailsQuietlyWithoutAFolder) {
    const TempDir tmp;
    const auto& dir = tmp.path();
    const auto path = dir / "quillrow_config.json";
    write_whole_file(path, std::string(5000, 'x'));
    ASSERT_TRUE(save_key_bindings(KeyBindings::defaults(), path));
    EXPECT_EQ(load_key_bindings(path).key_for(KeyAction::Pause), Key::Space);
    EXPECT_LT(read_whole_file(path).size(), 1000u);
    // With the folder missing the save fails and does not create the folder.
    EXPECT_FALSE(save_key_bindings(KeyBindings::defaults(), dir / "missing" / "quillrow_config.json"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(KeyBindingsLoad, MissingOrBrokenFileGivesDefaults) {
    const TempDir tmp;
    const auto& dir = tmp.path();
    EXPECT_EQ(load_key_bindings(dir / "none.json").key_for(KeyAction::Pause), Key::Space);
    write_whole_file(dir / "broken.json", "{\"Pause\": \"P\", \"Halt\": 3}");
    EXPECT_EQ(load_key_bindings(dir / "broken.json").key_for(KeyAction::Pause), Key::Space);
    // A folder is not a regular file, so reading it fails and the defaults come back.
    EXPECT_EQ(load_key_bindings(dir).key_for(KeyAction::Pause), Key::Space);  // a folder
}

// Read at start-up before the window opens: a FIFO in the file's place gives the defaults at
// once, whether nobody writes to it (the open must not wait for a writer) or a writer holds
// bindings in it (they are left unread).
TEST(KeyBindingsLoad, AFifoInItsPlaceGivesTheDefaultsWithoutWaiting) {
    // The loop runs twice, once with no writer on the FIFO and once with a writer holding valid
    // bindings. In both the load must return the defaults without blocking.
    const TempDir tmp;
    const auto path = tmp.path() / "quillrow_config.json";
    const std::optional<std::string> bindings = "{\"Pause\": \"P\"}";
    for (const std::optional<std::string>& held : {std::optional<std::string>(), bindings}) {
        SCOPED_TRACE(held ? "a writer holds bindings in it" : "nobody writes to it");
        test::FifoInPlace fifo(path, held);
        ASSERT_TRUE(fifo.ready(held.has_value())) << std::strerror(errno);
        const KeyBindings loaded = fifo.read_without_waiting(
            [&] { return load_key_bindings(path); },
            "loading the key bindings waited on a FIFO in their place: only a regular file may be opened");
        EXPECT_EQ(loaded.key_for(KeyAction::Pause), Key::Space);
        if (held) {
            // Every byte the writer put in must still be unread, showing the load never opened the
            // FIFO for reading.
            EXPECT_EQ(fifo.unread(), *held) << "the key bindings were read from a FIFO in their place";
        }
        // The FIFO is removed so the next pass can make a new one at the same path.
        std::filesystem::remove(path);
        if (HasFailure()) break;  // one stuck reader is enough: the next would wait as long
    }
}

// The padding is spaces inside the object, so the text stays valid JSON. 64 KiB is under
// MAX_CONFIG_BYTES and still loads P, while 2 MiB is over it and gives the default Space.
TEST(KeyBindingsLoad, OversizedFileIsNotReadIn) {
    const TempDir tmp;
    const auto& dir = tmp.path();
    const struct { const char* name; std::size_t padding; Key pause; } cases[] = {
        {"hand-edited, roomy", 64 * 1024, Key::P},
        {"past the limit", 2 * 1024 * 1024, Key::Space},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_whole_file(dir / "big.json", "{\"Pause\": \"P\"" + std::string(c.padding, ' ') + "}");
        EXPECT_EQ(load_key_bindings(dir / "big.json").key_for(KeyAction::Pause), c.pause);
    }
}

TEST(KeyBindings, LabelsAndMissingEntries) {
    KeyBindings kb = KeyBindings::defaults();
    kb.keys[KeyAction::Halt] = Key::Kp5;
    EXPECT_EQ(kb.key_label(KeyAction::Pause), "Space");
    EXPECT_EQ(kb.key_label(KeyAction::Halt), "Num5");
    EXPECT_EQ(kb.key_label(KeyAction::ToggleDebug), "`");
    kb.keys.erase(KeyAction::Halt);
    EXPECT_EQ(kb.key_label(KeyAction::Halt), "???");
    KeyBindings copy = kb;
    copy.keys[KeyAction::Pause] = Key::K;
    EXPECT_EQ(kb.key_for(KeyAction::Pause), Key::Space);  // a value: copies are independent
}

// The folder holding the path must also hold an entry named client_tests.
TEST(KeyBindings, ConfigFileSitsBesideTheExecutable) {
    const auto p = KeyBindings::config_path();
    EXPECT_EQ(p.filename(), "quillrow_config.json");
    EXPECT_TRUE(std::filesystem::exists(p.parent_path() / "client_tests"));
}

TEST(KeyBindings, ActionsFireOnTheirKeyOnly) {
    Ui ui;
    KeyBindings kb = KeyBindings::defaults();
    press_key(ui.input, Key::Space, false);
    EXPECT_TRUE(action_pressed(ui, kb, KeyAction::Pause));
    EXPECT_TRUE(action_down(ui, kb, KeyAction::Pause));
    EXPECT_FALSE(action_pressed(ui, kb, KeyAction::Halt));
    // A new input frame clears the press, while the key stays down.
    begin_input_frame(ui.input);
    EXPECT_FALSE(action_pressed(ui, kb, KeyAction::Pause));
    EXPECT_TRUE(action_down(ui, kb, KeyAction::Pause));
    // Once the entry is gone, the action is not down even though Space is still held.
    kb.keys.erase(KeyAction::Pause);
    EXPECT_FALSE(action_down(ui, kb, KeyAction::Pause));
}

}  // namespace
}  // namespace quill
