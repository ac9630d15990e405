#include "io/replay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "core/heap_watch_test_fixture.h"
#include "core/json.h"
#include "core/sanitized_test_fixture.h"
#include "core/sparse_text_test_fixture.h"
#include "io/temp_dir_test_fixture.h"
#include "io/whole_file_test_support.h"
#include "sim/scenario_preset.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

ReplayData sample_replay() {
    CommandLog log;
    log.push_back({12, {PlayerCommand{1, Command::HaltUnit{40}}}});
    log.push_back({12, {PlayerCommand{0, Command::MoveGroup{{41, 42}, {1200.0f, 830.5f}}}}});
    log.push_back({30, {PlayerCommand{1, Command::AttackMove{7, {0.1f, 2500.0f}}}}});
    return ReplayData::from_log(UINT64_MAX, terrain_cfg(ScenarioPreset::Standard), ScenarioConfig{},
                                {0, 5}, {0, 100}, {PlayerBuffs{}, PlayerBuffs{}}, 2, {1, 0},
                                {{"scenario", "Standard"}, {"seed", "18446744073709551615"}}, std::move(log),
                                {{24, 7}, {48, UINT64_MAX}});
}

// The sample replay's JSON with top-level keys edited; "" as a value removes the key.
std::string edited(std::initializer_list<std::pair<std::string, std::string>> edits) {
    auto j = nlohmann::ordered_json::parse(replay_to_json(sample_replay()));
    for (const auto& [key, value] : edits) {
        if (value.empty()) j.erase(key);
        else j[key] = nlohmann::ordered_json::parse(value);
    }
    return j.dump();
}

// Frames holding one frame at this tick, written in the array forms.
std::string one_frame_at(const std::string& tick) { return "[[" + tick + R"(,[[1,{"HaltUnit":[40]}]]]])"; }

std::string load_error(const std::string& text) {
    auto r = parse_replay(text);
    return r.ok() ? std::string("<loaded>") : r.message();
}

TEST(ReplayFile, RoundTripsThroughSaveAndLoad) {
    const TempDir dir;
    const fs::path path = dir.path() / "a" / "b.json";  // two missing folders
    const ReplayData r = sample_replay();
    ASSERT_TRUE(r.save(path.string()).ok());
    const std::string text = read_whole_file(path);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.rfind("{\"seed\":18446744073709551615,\"terrain_cfg\":{", 0), 0u);
    EXPECT_NE(text.find("\"frames\":[{\"tick\":12,\"commands\":[{\"player\":1,\"command\":{\"HaltUnit\":{\"unit_id\":40}}}]},"
                        "{\"tick\":12,"),
              std::string::npos);
    EXPECT_NE(text.find("\"checksums\":[[24,7],[48,18446744073709551615]]}"), std::string::npos);

    auto loaded = ReplayData::load(path.string());
    ASSERT_TRUE(loaded.ok()) << loaded.message();
    EXPECT_EQ(*loaded, r);

    // Saving over an existing file replaces it and leaves no temporary file behind.
    ReplayData shorter = r;
    shorter.frames.pop_back();
    ASSERT_TRUE(shorter.save(path.string()).ok());
    EXPECT_EQ(*ReplayData::load(path.string()), shorter);
    EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
}

TEST(ReplayFile, MissingOptionalKeysTakeDefaults) {
    // Without checksums the match ended before tick 24, so its frames do too.
    auto r = parse_replay(edited({{"checksums", ""}, {"num_map_players", ""}, {"player_session_indices", ""},
                                  {"starting_buffs", ""}, {"extra_starting_resources", ""}, {"frames", one_frame_at("12")}}));
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_TRUE(r->checksums.empty());
    EXPECT_EQ(r->num_map_players, 0u);
    EXPECT_TRUE(r->player_session_indices.empty());
    EXPECT_TRUE(r->starting_buffs.empty());
    EXPECT_TRUE(r->extra_starting_resources.empty());
}

// Frames of the sample replay with one command's target replaced.
std::string with_move_target(const std::string& target) {
    return edited({{"frames", R"([{"tick":12,"commands":[{"player":0,"command":{"MoveUnit":{"unit_id":4,"target":)" +
                                  target + "}}}]}]"}});
}

std::string with_terrain_fraction(const std::string& value) {
    auto j = nlohmann::ordered_json::parse(replay_to_json(sample_replay()));
    std::string text = j.dump();
    const std::string key = "\"hill_born_frac\":";
    const size_t at = text.find(key) + key.size();
    return text.substr(0, at) + value + text.substr(text.find(',', at));
}

std::string with_buffs_extra_projectiles(uint64_t n) {
    auto j = nlohmann::ordered_json::parse(replay_to_json(sample_replay()));
    j["starting_buffs"][1]["extra_projectiles"] = n;
    return j.dump();
}

TEST(ReplayFile, RejectsBadFiles) {
    const struct { const char* name; std::string text; const char* want; } cases[] = {
        {"no metadata", edited({{"metadata", ""}}), "missing field `metadata`"},
        {"no seed, no frames", edited({{"seed", ""}, {"frames", ""}}), "missing field `seed`"},
        {"scenario null", edited({{"scenario_cfg", "null"}}), "ScenarioConfig"},
        {"seed too big", edited({{"seed", "18446744073709551616"}}), "invalid type: floating point `1.8446744073709552e19`, expected u64"},
        {"checksum as object", edited({{"checksums", R"([{"tick":24,"checksum":5}])"}}), "invalid type: map, expected a tuple of size 2"},
        {"checksum of one", edited({{"checksums", "[[24]]"}}), "invalid length 1, expected a tuple of size 2"},
        {"checksum of three", edited({{"checksums", "[[24,5,6]]"}}), "invalid length 3, expected a tuple of size 2"},
        {"metadata value not a string", edited({{"metadata", R"({"tick":60})"}}), "invalid type: integer `60`, expected a string"},
        {"fractional tick", edited({{"frames", R"([{"tick":1.5,"commands":[]}])"}}), "invalid type: floating point `1.5`, expected u32"},
        {"second value", replay_to_json(sample_replay()) + " {}", "trailing characters"},
        {"NUL then a value", replay_to_json(sample_replay()) + std::string("\0{}", 3), "trailing characters"},
        {"NUL inside", edited({{"seed", "1"}}).replace(8, 1, std::string(1, '\0')), "unexpected NUL byte at line 1 column 9"},
        {"nine seats", edited({{"base_income", "[0,0,0,0,0,0,0,0,0]"}}), "at most 8"},
        {"nine buffs", edited({{"starting_buffs", "[" + std::string("{},{},{},{},{},{},{},{},{}") + "]"}}), "missing field `extra_projectiles`"},
        {"base out of range", edited({{"player_session_indices", "[0,2]"}}), "base 2"},
        {"map for nine", edited({{"num_map_players", "9"}}), "at most 8"},
        {"not an object", "42", "struct ReplayData"},
        {"target beyond f32", with_move_target(R"({"x":1e39,"y":5})"), "invalid value: floating point `1e39`, expected a number within the f32 range"},
        {"terrain beyond f32", with_terrain_fraction("0.54e85"), "invalid value: floating point `5.4e84`, expected a number within the f32 range"},
        {"four billion units", edited({{"scenario_cfg", R"({"win_condition":"Never","starting_resources":null,"starting_units_per_player":4294967295})"}}),
         "invalid value for `starting_units_per_player`: 4294967295 is above the limit of 1500"},
        {"a hundred thousand units", edited({{"scenario_cfg", R"(["Never",null,100000])"}}), "100000 is above the limit of 1500"},
        {"volley past the cap", with_buffs_extra_projectiles(1001), "replay gives seat 1 1001 extra projectiles; at most 1000 are possible"},
        // Playback steps to the last checksum: ticks the record cannot reach would keep it running.
        {"checksum skips an interval", edited({{"checksums", "[[24,7],[72,9]]"}}),
         "replay checksum 2 is at tick 72; the game writes one every 24 ticks, so it would be at tick 48"},
        {"lone checksum far ahead", edited({{"checksums", "[[2147483648,1]]"}}), "so it would be at tick 24"},
        {"checksum repeated", edited({{"checksums", "[[24,7],[24,7]]"}}), "so it would be at tick 48"},
        {"frame far past the checksums", edited({{"frames", one_frame_at("2147483648")}}),
         "replay frame 1 is at tick 2147483648, but its checksums end at tick 48: the match ended before tick 72"},
        {"frame past a match without checksums", edited({{"checksums", "[]"}, {"frames", one_frame_at("24")}}),
         "replay frame 1 is at tick 24, but its checksums end at tick 0: the match ended before tick 24"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string err = load_error(c.text);
        EXPECT_THAT(err, ::testing::HasSubstr(c.want));
    }
    EXPECT_EQ(load_error(with_buffs_extra_projectiles(1000)), "<loaded>");
    EXPECT_EQ(load_error(edited({{"scenario_cfg", R"(["Never",null,1500])"}})), "<loaded>");
    // A match that ends just before the next checksum has frames up to that tick.
    EXPECT_EQ(load_error(edited({{"frames", one_frame_at("71")}})), "<loaded>");
    EXPECT_EQ(load_error(edited({{"checksums", "[]"}, {"frames", one_frame_at("23")}})), "<loaded>");

    // A text already in memory past MAX_REPLAY_BYTES is refused by its length, unread (what
    // follows the replay here is NUL bytes that cost no memory until read).
    const test::SparseText huge(replay_to_json(sample_replay()), MAX_REPLAY_BYTES + 1);
    const Result<ReplayData> in_memory = parse_replay(huge.text());
    EXPECT_EQ(in_memory.ok() ? "<loaded>" : in_memory.message(), "JSON text too large (268435457 bytes)")
        << "parse_replay's own check of MAX_REPLAY_BYTES";
}

// The sample replay's JSON with the value of a top-level key that holds no brackets but its own
// ("base_income", "frames") replaced, without a JSON library holding a long value.
std::string with_value(const std::string& key, const std::string& value) {
    std::string text = replay_to_json(sample_replay());
    const size_t at = text.find("\"" + key + "\":") + key.size() + 3;
    size_t end = at;
    for (int depth = 0; end == at || depth > 0; ++end) depth += text[end] == '[' ? 1 : text[end] == ']' ? -1 : 0;
    return text.replace(at, end - at, value);
}

// Besides its frames and checksums, a replay holds at most 1,048,576 values at once, and so does
// any one command: past that it is refused with that reason, before its seats or its id lists
// are looked at.
TEST(ReplayFile, ValuesPastTheHeldLimitAreRefused) {
    constexpr size_t HELD = size_t{1} << 20;
    const auto list = [](size_t n, const char* item) {
        std::string s = "[";
        for (size_t i = 0; i < n; ++i) (s += i > 0 ? "," : "") += item;
        return s + "]";
    };
    const std::string halt_group = R"([{"tick":12,"commands":[{"player":0,"command":{"HaltGroup":{"unit_ids":)";
    const struct { const char* name; std::string text; const char* want; } cases[] = {
        {"seats within the values held", with_value("base_income", list(HELD - 2048, "0")), "at most 8"},
        {"seats past the values held", with_value("base_income", list(HELD + 1, "0")),
         "more than 1048576 JSON values to hold at once"},
        {"ids within the values held", with_value("frames", halt_group + list(HELD - 2048, "40") + "}}}]}]"),
         "at most 65536 unit ids"},
        {"ids past the values held", with_value("frames", halt_group + list(HELD + 1, "40") + "}}}]}]"),
         "more than 1048576 JSON values to hold at once"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(load_error(c.text), ::testing::HasSubstr(c.want)) << "the replay's 1,048,576 values held at once";
    }
}

TEST(ReplayFile, AcceptsLenientForms) {
    const struct { const char* name; std::string text; } cases[] = {
        {"unknown key", edited({{"version", R"({"deep":[1,{"x":null}]})"}})},
        {"trailing line break", replay_to_json(sample_replay()) + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load_error(c.text), "<loaded>");
    }
    std::string twice = edited({{"metadata", R"({"seed":"1"})"}});
    twice.replace(twice.find(R"({"seed":"1"})"), 12, R"({"seed":"1","seed":"2"})");
    auto dup = parse_replay(twice);
    ASSERT_TRUE(dup.ok()) << dup.message();
    EXPECT_EQ(dup->metadata.at("seed"), "2");

    // The array form: the eleven values in order.
    auto obj = nlohmann::ordered_json::parse(replay_to_json(sample_replay()));
    nlohmann::ordered_json arr = nlohmann::ordered_json::array();
    for (auto& [k, v] : obj.items()) arr.push_back(v);
    auto from_array = parse_replay(arr.dump());
    ASSERT_TRUE(from_array.ok()) << from_array.message();
    EXPECT_EQ(from_array->frames, sample_replay().frames);
    arr.push_back(1);
    EXPECT_NE(load_error(arr.dump()), "<loaded>");
}

// One order listing more units than a match holds is refused, so a small file cannot ask the
// loader for gigabytes; the longest list allowed still loads.
TEST(ReplayFile, IdListsPastTheLargestArmyAreRefused) {
    const TempDir dir;
    for (const size_t n : {MAX_ORDER_UNIT_IDS, MAX_ORDER_UNIT_IDS + 1}) {
        SCOPED_TRACE(n);
        std::string ids = "[40";
        for (size_t i = 1; i < n; ++i) ids += ",40";
        ids += "]";
        const std::string path = (dir / "ids.json").string();
        write_whole_file(path, edited({{"frames", R"([{"tick":12,"commands":[{"player":1,"command":{"HaltGroup":{"unit_ids":)" + ids + "}}}]}]"}}));
        auto r = ReplayData::load(path);
        if (n == MAX_ORDER_UNIT_IDS) {
            ASSERT_TRUE(r.ok()) << r.message();
            EXPECT_EQ(r->frames[0].commands[0].command.get_if<Command::HaltGroup>()->unit_ids.size(), n);
        } else {
            ASSERT_FALSE(r.ok());
            EXPECT_THAT(r.message(), ::testing::HasSubstr("invalid length 65537, expected at most 65536 unit ids"));
        }
    }
}

// A file is read in pieces and its frames decoded as they pass: what it loads, and where its
// errors lie, are what the same text gives in memory, also past the first piece.
TEST(ReplayFile, FileReadInPiecesLoadsAsTheText) {
    ReplayData big = sample_replay();
    for (uint32_t i = 0; i < 20'000; ++i) {
        big.frames.push_back(ReplayFrame{40, {PlayerCommand{0, Command::MoveGroup{{i, i + 1}, {1.5f, 2.5f}}}}});
    }
    const std::string text = replay_to_json(big);
    ASSERT_GT(text.size(), size_t{1} << 20);
    std::string broken = text;
    broken.replace(broken.rfind("\"MoveGroup\""), 11, "\n\"MoveGruop\"");
    const std::string pretty = nlohmann::ordered_json::parse(text).dump(1);
    const TempDir dir;
    for (const std::string& t : {text, broken, pretty, text.substr(0, text.size() - 1), pretty + "\n,"}) {
        const std::string path = (dir / "r.json").string();
        write_whole_file(path, t);
        auto from_file = ReplayData::load(path);
        auto from_text = parse_replay(t);
        ASSERT_EQ(from_file.ok(), from_text.ok());
        if (from_text.ok()) {
            EXPECT_EQ(*from_file, *from_text);
            EXPECT_EQ(*from_file, big);
        } else {
            EXPECT_EQ(from_file.message(), from_text.message());
            EXPECT_THAT(from_file.message(), ::testing::HasSubstr(" at line "));
        }
    }
    EXPECT_THAT(parse_replay(broken).message(), ::testing::HasSubstr("unknown variant `MoveGruop`"));
}

// What the reader passes over is not held, and an error quotes only a short excerpt of the file:
// a long run of white space, a huge string under a key the reader skips, a huge number. Each
// file spans many of the pieces it is read in, and reading one holds less than half the run
// beyond what loading the plain replay holds.
TEST(ReplayFile, LongRunsOfSkippedTextLoadOrFailWithAShortLine) {
    const std::string replay = replay_to_json(sample_replay());
    const size_t long_run = size_t{4} << 20;
    const std::string space(long_run, ' ');
    const std::string letters(long_run, 'a');
    const std::string digits(long_run, '9');
    const std::string notes = "{\"notes\":\"" + letters;  // an unknown key, opening the object
    const std::string rest = "\"," + replay.substr(1);
    const auto at_column = [](size_t n) { return " at line 1 column " + std::to_string(n); };
    // An empty want: the file loads.
    const struct { const char* name; std::string text; std::string want; bool kept = false; } cases[] = {
        {"white space before the replay", space + replay, ""},
        {"white space inside and after it", replay.substr(0, 1) + space + replay.substr(1) + space, ""},
        {"a huge string under an unknown key", notes + rest, ""},
        {"a huge string under a key of a frame",
         edited({{"frames", R"([{"note":")" + letters + R"(","tick":12,"commands":[[1,{"HaltUnit":[40]}]]},)"
                                R"({"tick":12,"commands":[[0,{"MoveGroup":[[41,42],[1200.0,830.5]]}]]},)"
                                R"({"tick":30,"commands":[[1,{"AttackMove":[7,[0.1,2500.0]]}]]}])"}}),
         ""},
        {"white space alone", space, "unexpected end of input" + at_column(long_run)},
        {"white space, then a stray byte", space + "x", "expected a value, found 'x'" + at_column(long_run + 1)},
        {"a huge unknown string with a bad byte at its end", notes + "\xFF" + rest, "invalid string: ill-formed UTF-8 byte"},
        {"a huge unknown string never closed", notes, "unexpected end of input in a string"},
        {"a huge integer seed", edited({{"seed", "1"}}).replace(8, 1, digits), "number overflow parsing '99999999999999999999999999999999...'"},
        {"a huge string as the seed", edited({{"seed", "\"" + letters + "\""}}),
         "invalid type: string \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\"... (" + std::to_string(long_run) + " bytes), expected u64", true},
        {"brackets without end", "[" + std::string(long_run, '['), "recursion limit exceeded"},
    };
    const TempDir dir;
    const std::string path = (dir / "r.json").string();
    write_whole_file(path, replay);
    const size_t plain_peak = heap_figures_of([&] { ASSERT_TRUE(ReplayData::load(path).ok()); }).peak_bytes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_whole_file(path, c.text);
        Result<ReplayData> r = Error{"not loaded"};
        const HeapFigures f = heap_figures_of([&] { r = ReplayData::load(path); });
        if (!c.kept) {
            EXPECT_LT(f.peak_bytes, plain_peak + long_run / 2);
        }
        if (c.want.empty()) {
            ASSERT_TRUE(r.ok()) << r.message().substr(0, 300);
            EXPECT_EQ(*r, sample_replay());
            continue;
        }
        ASSERT_FALSE(r.ok());
        EXPECT_THAT(r.message(), ::testing::HasSubstr(c.want)) << r.message().substr(0, 300);
        EXPECT_LT(r.message().size(), 160u);
    }
}

// What the reader passes over it does not hold: a long string or key it skips costs no more
// memory than a short one (it once held such a key twice, and such a string once). The reader's
// own blocks for frames, commands and checksums take 2 MiB each.
TEST(ReplayFile, SkippedStringsAndKeysAreNotHeld) {
    const std::string replay = replay_to_json(sample_replay());
    const std::string letters(size_t{12} << 20, 'a');
    const std::string frames = R"([{"tick":12,"commands":[[1,{"HaltUnit":[40]}]],")" + letters + R"(":")" + letters +
                               R"("},{"tick":12,"commands":[[0,{"MoveGroup":[[41,42],[1200.0,830.5]]}]]},)"
                               R"({"tick":30,"commands":[[1,{"AttackMove":[7,[0.1,2500.0]]}]]}])";
    const struct { const char* name; std::string text; } cases[] = {
        {"a string under an unknown key", "{\"notes\":\"" + letters + "\"," + replay.substr(1)},
        {"an unknown key", "{\"" + letters + "\":[1,2]," + replay.substr(1)},
        {"an unknown key and its string in a frame", edited({{"frames", frames}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Result<ReplayData> r = Error{"not read"};
        const HeapFigures f = heap_figures_of([&] { r = parse_replay(c.text); });
        ASSERT_TRUE(r.ok()) << r.message().substr(0, 300);
        EXPECT_EQ(*r, sample_replay());
        EXPECT_LT(f.peak_bytes, size_t{8} << 20);
    }
}

// A load told to stop reads no further piece and gives the cancel error, never a replay nor the
// file's own error (placing that would read the file again); untold, the flag changes nothing.
TEST(ReplayFile, ACancelledLoadEndsWithoutAReplay) {
    const TempDir dir;
    const std::string text = replay_to_json(sample_replay());
    const struct { const char* name; std::string text; } files[] = {
        {"good.json", text},
        {"cut.json", text.substr(0, text.size() / 2)},
        {"spaces.json", std::string(size_t{1} << 20, ' ')},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = (dir / f.name).string();
        write_whole_file(path, f.text);
        std::atomic<bool> cancel{true};
        Result<ReplayData> cancelled = ReplayData::load(path, &cancel);
        ASSERT_FALSE(cancelled.ok());
        EXPECT_EQ(cancelled.message(), REPLAY_LOAD_CANCELLED);
        cancel = false;
        Result<ReplayData> loaded = ReplayData::load(path, &cancel);
        Result<ReplayData> plain = ReplayData::load(path);
        ASSERT_EQ(loaded.ok(), plain.ok());
        if (plain.ok()) EXPECT_EQ(*loaded, *plain);
        else EXPECT_EQ(loaded.message(), plain.message());
    }
}

// A save stopped on the program's way out leaves neither the file nor its temporary file, and an
// earlier replay of the same name stays as it was.
TEST(ReplayFile, ACancelledSaveLeavesNoHalfFile) {
    const TempDir dir;
    const std::string path = (dir / "r.json").string();
    std::atomic<bool> cancel{true};
    Status s = sample_replay().save(path, &cancel);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.message(), REPLAY_SAVE_CANCELLED);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    cancel = false;
    ASSERT_TRUE(sample_replay().save(path, &cancel).ok());
    const std::string before = read_whole_file(path);
    cancel = true;
    ReplayData other = sample_replay();
    other.frames.pop_back();
    EXPECT_FALSE(other.save(path, &cancel).ok());
    EXPECT_EQ(read_whole_file(path), before);
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

// Frames and what playback submits in one tick are held to what the game writes.
TEST(ReplayFile, FramesAsTheGameWritesThem) {
    EXPECT_THAT(load_error(edited({{"frames", "[[12,[]]]"}})), ::testing::HasSubstr("replay frame 1 holds no commands at line 1"));
    if (test::sanitized_run()) return;  // the cap takes a million commands: outside the sanitizers only
    // A tick's frames are submitted together: more commands than eight bots at their cap give.
    std::string half = "[";
    for (size_t i = 0; i < MAX_REPLAY_COMMANDS_PER_TICK / 2 + 1; ++i) half += i == 0 ? R"([0,{"HaltUnit":[1]}])" : R"(,[0,{"HaltUnit":[1]}])";
    half += "]";
    const std::string text = replay_to_json(sample_replay());
    const size_t frames = text.find("\"frames\":") + 9;
    const size_t checksums = text.find(",\"checksums\":");
    const auto with_second_at = [&](const char* tick) {
        return text.substr(0, frames) + "[[0," + half + "],[" + tick + "," + half + "]]" + text.substr(checksums);
    };
    EXPECT_THAT(load_error(with_second_at("0")), ::testing::HasSubstr("replay gives tick 0 more than 1048576 commands at line 1"));
    EXPECT_EQ(load_error(with_second_at("1")), "<loaded>");
}

TEST(ReplayFile, LoadReportsFileErrors) {
    const TempDir dir;
    const auto huge = (dir / "huge.json").string();
    std::ofstream(huge) << "{}";
    fs::resize_file(huge, MAX_REPLAY_BYTES + 1);  // sparse: refused by its size, never read
    const struct { std::string path; std::string want; } cases[] = {
        {"/nonexistent/quill/replay.json", "cannot read /nonexistent/quill/replay.json: No such file or directory"},
        {dir.path().string(), "cannot read " + dir.path().string() + ": Is a directory"},
        {huge, huge + " is larger than 256 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto r = ReplayData::load(c.path);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.message(), c.want);
    }
}

// Saving fails cleanly, naming what failed, and leaves nothing half-written behind.
TEST(ReplayFile, SaveReportsFolderAndFileErrors) {
    const TempDir dir;
    std::ofstream(dir / "plain") << "x";
    fs::create_directories(dir / "taken.json");
    const struct { const char* name; fs::path path; std::string want; } cases[] = {
        {"parent is a file", dir / "plain" / "r.json", "cannot create folder " + (dir / "plain").string()},
        {"path is a folder", dir / "taken.json", "cannot replace " + (dir / "taken.json").string()},
        {"temporary name is a folder", dir / "tmp_taken", "cannot write " + (dir / "tmp_taken.tmp").string()},
    };
    fs::create_directories(dir / "tmp_taken.tmp");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Status s = sample_replay().save(c.path.string());
        ASSERT_FALSE(s.ok());
        EXPECT_THAT(s.message(), ::testing::HasSubstr(c.want));
    }
    EXPECT_FALSE(fs::exists(dir / "taken.json.tmp"));
    EXPECT_TRUE(fs::is_directory(dir / "taken.json"));
}

}  // namespace
}  // namespace quill
