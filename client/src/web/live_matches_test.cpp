/*
 * Tests parse_live_matches on both the object and positional array forms, with whole counts
 * written in any notation, and checks that a single fault anywhere rejects the whole list. Each
 * text is parsed on its own. A success is compared against one expected match through the
 * defaulted equality. A failure is checked only for a fragment of its error message, so the
 * surrounding wording and position may change.
 */
#include "web/live_matches.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

TEST(LiveMatches, ObjectAndArrayFormsRead) {
    // Field order follows the positional array form: matchId, humanCount, botCount, phase,
    // spectatorWsUrl.
    const OrchestratorMatch want{"g1", 2, 1, "InProgress", "wss://feed/g1"};
    // The first text carries an unknown "extra" key that must be skipped, and the last reorders
    // the keys and wraps the response itself in an array.
    const char* texts[] = {
        R"({"matches":[{"matchId":"g1","humanCount":2,"botCount":1,"phase":"InProgress","spectatorWsUrl":"wss://feed/g1","extra":[1]}]})",
        R"({"matches":[["g1",2,1,"InProgress","wss://feed/g1"]]})",
        // Whole counts however written.
        R"({"matches":[["g1",2.0,1e0,"InProgress","wss://feed/g1"]]})",
        R"({"matches":[{"matchId":"g1","humanCount":0.2e1,"botCount":1.0,"phase":"InProgress","spectatorWsUrl":"wss://feed/g1"}]})",
        R"([[{"spectatorWsUrl":"wss://feed/g1","phase":"InProgress","botCount":1,"humanCount":2,"matchId":"g1"}]])",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        Result<std::vector<OrchestratorMatch>> r = parse_live_matches(text);
        ASSERT_TRUE(r.ok()) << r.message();
        ASSERT_EQ(r->size(), 1u);
        EXPECT_EQ((*r)[0], want);
    }
    // An empty list is a success, not an error.
    Result<std::vector<OrchestratorMatch>> empty = parse_live_matches(R"({"matches":[]})");
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->empty());
}

TEST(LiveMatches, AnyFaultFailsTheWholeList) {
    // A complete match placed before a faulty one, so a failure must come from a later element.
    const std::string good = R"({"matchId":"g","humanCount":1,"botCount":0,"phase":"p","spectatorWsUrl":"w"})";
    // The float cases mirror WholeCount32: 4.294967296e9 is one past UINT32_MAX and -1.0 is
    // negative, so both fall through to the plain u32 reader and fail there.
    const struct {
        std::string text;
        const char* message_part;
    } cases[] = {
        {R"({"matches":[)" + good + R"(,{"matchId":"g","humanCount":1,"botCount":0,"spectatorWsUrl":"w"}]})",
         "missing field `phase`"},
        {R"({"matches":[{"matchId":"g","humanCount":1,"botCount":0,"phase":"p"}]})", "spectatorWsUrl"},
        {R"({"matches":[{"matchId":"g","matchId":"h","humanCount":1,"botCount":0,"phase":"p","spectatorWsUrl":"w"}]})",
         "duplicate field `matchId`"},
        {R"({"matches":[{"matchId":"g","humanCount":4294967296,"botCount":0,"phase":"p","spectatorWsUrl":"w"}]})",
         "u32"},
        {R"({"matches":[{"matchId":"g","humanCount":-1,"botCount":0,"phase":"p","spectatorWsUrl":"w"}]})", "u32"},
        {R"({"matches":[{"matchId":"g","humanCount":1.5,"botCount":0,"phase":"p","spectatorWsUrl":"w"}]})", "u32"},
        {R"({"matches":[{"matchId":"g","humanCount":4.294967296e9,"botCount":0,"phase":"p","spectatorWsUrl":"w"}]})",
         "u32"},
        {R"({"matches":[{"matchId":"g","humanCount":-1.0,"botCount":0,"phase":"p","spectatorWsUrl":"w"}]})", "u32"},
        {R"({"matches":[{"matchId":"g","humanCount":1,"botCount":1e999,"phase":"p","spectatorWsUrl":"w"}]})",
         "overflow"},
        {R"({"matches":[{"matchId":7,"humanCount":1,"botCount":0,"phase":"p","spectatorWsUrl":"w"}]})", "string"},
        {R"({"matches":[["g",1,0,"p"]]})", "struct OrchestratorMatch with 5 elements"},
        {R"({"matches":[)" + good + "]," + R"("matches":[]})", "duplicate field `matches`"},
        {R"({})", "missing field `matches`"},
        {R"([])", "struct OrchestratorMatchesResponse with 1 element"},
        {R"("matches")", "struct OrchestratorMatchesResponse"},
        {R"({"matches":{}})", "sequence"},
        {R"({"matches":[)", "line 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Result<std::vector<OrchestratorMatch>> r = parse_live_matches(c.text);
        ASSERT_FALSE(r.ok());
        // Matching a substring keeps these cases independent of the line and column the reader
        // appends.
        EXPECT_NE(r.message().find(c.message_part), std::string::npos) << r.message();
    }
}

}  // namespace
}  // namespace quill
