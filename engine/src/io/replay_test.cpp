#include "io/replay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/json.h"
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

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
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

std::string load_error(const std::string& text) {
    auto r = parse_replay(text);
    return r.ok() ? std::string("<loaded>") : r.message();
}

TEST(ReplayFile, RoundTripsThroughSaveAndLoad) {
    const fs::path dir = fs::temp_directory_path() / "quill_replay_test";
    fs::remove_all(dir);
    const fs::path path = dir / "a" / "b.json";  // two missing folders
    const ReplayData r = sample_replay();
    ASSERT_TRUE(r.save(path.string()).ok());
    const std::string text = read_file(path);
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
    fs::remove_all(dir);
}

TEST(ReplayFile, MissingOptionalKeysTakeDefaults) {
    auto r = parse_replay(edited({{"checksums", ""}, {"num_map_players", ""}, {"player_session_indices", ""},
                                  {"starting_buffs", ""}, {"extra_starting_resources", ""}}));
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_TRUE(r->checksums.empty());
    EXPECT_EQ(r->num_map_players, 0u);
    EXPECT_TRUE(r->player_session_indices.empty());
    EXPECT_TRUE(r->starting_buffs.empty());
    EXPECT_TRUE(r->extra_starting_resources.empty());
}

TEST(ReplayFile, RejectsBadFiles) {
    const struct { const char* name; std::string text; const char* want; } cases[] = {
        {"no metadata", edited({{"metadata", ""}}), "metadata"},
        {"no seed, no frames", edited({{"seed", ""}, {"frames", ""}}), "seed"},
        {"scenario null", edited({{"scenario_cfg", "null"}}), "ScenarioConfig"},
        {"seed too big", edited({{"seed", "18446744073709551616"}}), ""},
        {"checksum as object", edited({{"checksums", R"([{"tick":24,"checksum":5}])"}}), ""},
        {"checksum of one", edited({{"checksums", "[[24]]"}}), ""},
        {"checksum of three", edited({{"checksums", "[[24,5,6]]"}}), ""},
        {"metadata value not a string", edited({{"metadata", R"({"tick":60})"}}), ""},
        {"fractional tick", edited({{"frames", R"([{"tick":1.5,"commands":[]}])"}}), ""},
        {"second value", replay_to_json(sample_replay()) + " {}", "trailing"},
        {"nine seats", edited({{"base_income", "[0,0,0,0,0,0,0,0,0]"}}), "at most 8"},
        {"nine buffs", edited({{"starting_buffs", "[" + std::string("{},{},{},{},{},{},{},{},{}") + "]"}}), ""},
        {"base out of range", edited({{"player_session_indices", "[0,2]"}}), "base 2"},
        {"map for nine", edited({{"num_map_players", "9"}}), "at most 8"},
        {"not an object", "42", "struct ReplayData"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string err = load_error(c.text);
        EXPECT_NE(err, "<loaded>");
        EXPECT_NE(err.find(c.want), std::string::npos) << err;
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

TEST(ReplayFile, LoadReportsFileErrors) {
    auto r = ReplayData::load("/nonexistent/quill/replay.json");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.message().find("/nonexistent/quill/replay.json"), std::string::npos);
}

}  // namespace
}  // namespace quill
