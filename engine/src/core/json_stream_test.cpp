// Tests of parse_json_stream: elements handed over one by one, values dropped or kept, and the
// rules and errors of parse_json.
#include "core/json_stream.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/heap_watch_test_fixture.h"
#include "core/json.h"
#include "core/json_lexer.h"
#include "core/sparse_text_test_fixture.h"

namespace quill {
namespace {

using ::testing::HasSubstr;

// The value's compact text, written again from the document.
void rewrite(JsonWriter& w, JsonValue v) {
    switch (v.kind()) {
        case JsonKind::Null: w.write_null(); break;
        case JsonKind::Bool: w.write_bool(v.bool_value()); break;
        case JsonKind::Int: w.write_i64(v.i64_value()); break;
        case JsonKind::UInt: w.write_u64(v.u64_value()); break;
        case JsonKind::Float: w.write_f64(v.f64_value()); break;
        case JsonKind::String: w.write_string(v.string_value()); break;
        case JsonKind::Array:
            w.begin_array();
            for (JsonValue e : v.elements()) rewrite(w, e);
            w.end_array();
            break;
        case JsonKind::Object:
            w.begin_object();
            for (const JsonMember m : v.members()) {
                w.key(m.key);
                rewrite(w, m.value);
            }
            w.end_object();
            break;
    }
}

std::string rewritten(JsonValue v) {
    JsonWriter w;
    rewrite(w, v);
    return w.take();
}

// Streams the arrays under the key "list", drops the values under "skip" and keeps the rest;
// each streamed element is kept as text. `fail_at`: the element that is refused.
class ListHandler : public JsonStreamHandler {
public:
    JsonRole role(JsonRole, const JsonPlace& place) override {
        if (keep_all) return {};
        if (place.key == "list") return {JsonRoleKind::Stream, 1};
        if (place.key == "skip") return {JsonRoleKind::Drop, 0};
        return {};
    }
    Status element(JsonRole array, JsonValue e) override {
        EXPECT_EQ(array.id, 1);
        if (elements.size() == fail_at) return json_invalid_type(e, "anything else");
        elements.push_back(rewritten(e));
        return {};
    }

    bool keep_all = false;
    size_t fail_at = SIZE_MAX;
    std::vector<std::string> elements;
};

// Hands a text over in pieces of a fixed length.
class TextInPieces : public JsonTextSource {
public:
    TextInPieces(std::string_view text, size_t piece) : text_(text), whole_(text), piece_(piece) {}
    Result<std::string_view> next_piece() override {
        const std::string_view p = text_.substr(0, piece_);
        text_.remove_prefix(p.size());
        return p;
    }
    JsonTextPosition position(uint32_t offset) override { return whole_.position(offset); }

private:
    std::string_view text_;
    JsonTextInMemory whole_;
    size_t piece_;
};

TEST(JsonStream, HandsStreamedElementsOverOneByOne) {
    const std::string text = R"({"a":1,"list":[10,"x",{"k":[1,2]},[true,null],-0.5],"skip":{"list":[7]},"b":"kept"})";
    for (const size_t piece : {size_t{3}, size_t{4}, size_t{7}, text.size()}) {
        SCOPED_TRACE(piece);
        TextInPieces source(text, piece);
        ListHandler handler;
        Result<JsonDocument> doc = parse_json_stream(source, handler, JsonStreamOptions{127, 64});
        ASSERT_TRUE(doc.ok()) << doc.message();
        EXPECT_EQ(handler.elements, (std::vector<std::string>{"10", "\"x\"", R"({"k":[1,2]})", "[true,null]", "-0.5"}));
        const JsonValue root = doc->root();
        EXPECT_EQ(root.find("a")->u64_value(), 1u);
        EXPECT_EQ(root.find("b")->string_value(), "kept");
        // The streamed array stays, empty of tokens, with its count; the dropped value stays too.
        EXPECT_TRUE(root.find("list")->is_array());
        EXPECT_EQ(root.find("list")->size(), 5u);
        EXPECT_TRUE(root.find("skip")->is_object());
        EXPECT_EQ(root.size(), 4u);
    }
}

// A long list costs only one element at a time; kept whole, it passes the limit of values held.
TEST(JsonStream, HoldsOnlyWhatItKeeps) {
    std::string list = "[";
    for (int i = 0; i < 10'000; ++i) list += (i > 0 ? ",[" : "[") + std::to_string(i) + R"(,"name number )" + std::to_string(i) + "\"]";
    list += "]";
    const std::string text = R"({"list":)" + list + R"(,"skip":)" + list + R"(,"after":"still here"})";
    JsonTextInMemory source(text);
    ListHandler handler;
    Result<JsonDocument> doc = parse_json_stream(source, handler, JsonStreamOptions{127, 16});
    ASSERT_TRUE(doc.ok()) << doc.message();
    ASSERT_EQ(handler.elements.size(), 10'000u);
    EXPECT_EQ(handler.elements[9'999], R"([9999,"name number 9999"])");
    EXPECT_EQ(doc->root().find("after")->string_value(), "still here");

    JsonTextInMemory again(text);
    ListHandler keeping;
    keeping.keep_all = true;
    Result<JsonDocument> kept = parse_json_stream(again, keeping, JsonStreamOptions{127, 16});
    ASSERT_FALSE(kept.ok());
    EXPECT_EQ(kept.message(), "more than 16 JSON values to hold at once at line 1 column 92");
}

// Strings of forgotten values leave the shared pool; kept strings read back as written, also
// when the same short string was first seen inside a forgotten value.
TEST(JsonStream, KeptStringsOutliveForgottenOnes) {
    std::string list = "[";
    std::string kept;
    for (int i = 0; i < 300; ++i) {
        const std::string s = "key" + std::to_string(i);
        list += (i > 0 ? ",\"" : "\"") + s + "\"";
        kept += ",\"k" + std::to_string(i) + "\":\"" + s + "\"";
    }
    list += R"(,"a string longer than sixteen bytes"])";
    const std::string text = R"({"list":)" + list + R"(,"skip":)" + list + kept +
                             R"(,"long":"a string longer than sixteen bytes"})";
    JsonTextInMemory source(text);
    ListHandler handler;
    Result<JsonDocument> doc = parse_json_stream(source, handler, JsonStreamOptions{127, 1024});
    ASSERT_TRUE(doc.ok()) << doc.message();
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(doc->root().find("k" + std::to_string(i))->string_value(), "key" + std::to_string(i)) << i;
        ASSERT_EQ(handler.elements[static_cast<size_t>(i)], "\"key" + std::to_string(i) + "\"");
    }
    EXPECT_EQ(doc->root().find("long")->string_value(), "a string longer than sixteen bytes");
}

// Whatever is streamed or dropped, the text is held to parse_json's rules, with the same errors.
TEST(JsonStream, SameTextRulesAsParseJson) {
    using namespace std::string_literals;
    const std::string texts[] = {
        R"({"list":[1,2],"b":[3]})",
        "{\"list\":[1,\n2]} x",
        "{\"list\":[1,2]}\0"s,
        "{\"list\":[1,\0 2]}"s,
        "{\"skip\":[tru]}",
        "{\"skip\":[1,]}",
        "{\"list\":[1,2]",
        "\xEF\xBB\xBF{}",
        "",
        "  \n ",
        "[[[[[[1]]]]]]",
        R"({"skip":[[[[[1]]]]]})",
        "{\"list\":[\"a\x01\"]}",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(::testing::PrintToString(text));
        const Result<JsonDocument> whole = parse_json(text, JsonParseOptions{5});
        for (const size_t piece : {size_t{3}, text.size() + 1}) {
            TextInPieces source(text, piece);
            ListHandler handler;
            const Result<JsonDocument> streamed = parse_json_stream(source, handler, JsonStreamOptions{5, 64});
            ASSERT_EQ(streamed.ok(), whole.ok()) << (whole.ok() ? streamed.message() : whole.message());
            if (!whole.ok()) {
                EXPECT_EQ(streamed.message(), whole.message());
            }
        }
    }
}

TEST(JsonStream, ErrorsNameTheirPlaceInTheText) {
    const std::string text = "{\"list\":[\n  1,\n  {\"x\":2}]}";
    ListHandler handler;
    handler.fail_at = 1;
    TextInPieces source(text, 3);
    Result<JsonDocument> doc = parse_json_stream(source, handler);
    ASSERT_FALSE(doc.ok());
    EXPECT_EQ(doc.message(), "invalid type: map, expected anything else at line 3 column 9");
}

// A string the handler drops, at its key or inside a dropped container, is checked but never
// held: the document keeps an empty string in its place, so its container still counts it.
TEST(JsonStream, DroppedStringsAreCheckedNotHeld) {
    const std::string big(size_t{1} << 20, 'z');
    const std::string text = R"({"skip":")" + big + R"(","b":"kept","c":{"skip":")" + big + R"("},"d":{"skip":{"k":")" +
                             big + R"(","l":[")" + big + R"("]}}})";
    for (const size_t piece : {size_t{3}, size_t{4096}, text.size()}) {
        SCOPED_TRACE(piece);
        TextInPieces source(text, piece);
        ListHandler handler;
        Result<JsonDocument> doc = Error{"not parsed"};
        const HeapFigures f = heap_figures_of([&] { doc = parse_json_stream(source, handler, JsonStreamOptions{127, 64}); });
        ASSERT_TRUE(doc.ok()) << doc.message();
        EXPECT_LT(f.peak_bytes, big.size() / 4) << "a dropped string was held while it was passed over";
        const JsonValue root = doc->root();
        ASSERT_TRUE(root.find("skip")->is_string());
        EXPECT_EQ(root.find("skip")->string_value(), "");
        EXPECT_EQ(root.find("b")->string_value(), "kept");
        EXPECT_EQ(root.find("c")->find("skip")->string_value(), "");
        EXPECT_EQ(root.find("d")->find("skip")->size(), 2u);
        EXPECT_EQ(root.size(), 4u);
    }
    // Dropped, but still held to the rules of a JSON string.
    const struct { std::string text; const char* want; } bad[] = {
        {R"({"skip":")" + big + R"(\q"})", "forbidden character after backslash"},
        {R"({"skip":")" + big + "\xC0\x80\"}", "ill-formed UTF-8 byte"},
        {R"({"skip":")" + big + "\x01\"}", "control character U+0001 must be escaped"},
        {R"({"skip":{")" + big + R"(\ud800":1}})", "surrogate"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.want);
        TextInPieces source(c.text, 4096);
        ListHandler handler;
        Result<JsonDocument> doc = parse_json_stream(source, handler);
        ASSERT_FALSE(doc.ok());
        EXPECT_THAT(doc.message(), HasSubstr(c.want));
        EXPECT_EQ(doc.message(), parse_json(c.text).message());
    }
}

// A source that cannot go on ends the parse with its own reason.
TEST(JsonStream, SourceErrorsEndTheParse) {
    class Failing : public JsonTextSource {
    public:
        Result<std::string_view> next_piece() override {
            if (calls++ == 0) return std::string_view(R"({"list":[1,)");
            return Error{"the file grew past its limit"};
        }
        JsonTextPosition position(uint32_t) override { return {1, 0}; }
        int calls = 0;
    } source;
    ListHandler handler;
    Result<JsonDocument> doc = parse_json_stream(source, handler);
    ASSERT_FALSE(doc.ok());
    EXPECT_EQ(doc.message(), "the file grew past its limit");
}

// Whatever limit the caller gives, a text past MAX_TEXT_BYTES (its offsets are 32-bit) is
// refused by its length before a byte of it is read: in memory, and as a streamed piece.
TEST(JsonText, PastTheLargestIsRefusedUnread) {
    const test::SparseText big("{}", MAX_TEXT_BYTES + 1);
    JsonParseOptions no_limit;
    no_limit.max_bytes = SIZE_MAX;
    const Result<JsonDocument> whole = parse_json(big.text(), no_limit);
    ASSERT_FALSE(whole.ok());
    EXPECT_EQ(whole.message(), "JSON text too large (2147483649 bytes)") << "the 2 GiB of any JSON text, in memory";
    JsonTextInMemory source(big.text());
    ListHandler handler;
    const Result<JsonDocument> streamed = parse_json_stream(source, handler);
    ASSERT_FALSE(streamed.ok());
    EXPECT_EQ(streamed.message(), "JSON text too large (more than 2147483648 bytes)") << "the 2 GiB of any JSON text, streamed";
}

}  // namespace
}  // namespace quill
