// Streaming a long JSON text: read in pieces, long arrays handed to a handler element by element.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/json_document.h"
#include "core/result.h"

namespace quill {

// parse_json holds the whole text and a token for every value in it: 16 bytes for a value that
// may take two bytes of text. parse_json_stream reads the text piece by piece and hands the
// elements of long arrays to a handler one at a time, forgetting each once it is read, so what
// stays in memory is the handler's own record of them.

// A text handed over in pieces.
class JsonTextSource {
public:
    virtual ~JsonTextSource() = default;
    // The next piece, valid until the next call; empty at the end of the text. An error ends
    // reading with its message.
    virtual Result<std::string_view> next_piece() = 0;
    // Where a byte already handed over lies, for error texts (worked out only for them).
    virtual JsonTextPosition position(uint32_t offset) = 0;
};

// A text in memory, handed over as one piece.
class JsonTextInMemory final : public JsonTextSource {
public:
    explicit JsonTextInMemory(std::string_view text) : text_(text) {}
    Result<std::string_view> next_piece() override;
    JsonTextPosition position(uint32_t offset) override;

private:
    std::string_view text_;
    bool given_ = false;
};

// What a streaming parse does with the values inside a container.
enum class JsonRoleKind : uint8_t {
    Keep,    // they stay in the document; the handler names the roles of containers among them
    Whole,   // they stay, and so does everything inside them, without asking the handler
    Drop,    // they are checked and forgotten unread (everything inside a dropped container too)
    Stream,  // an array's elements go to the handler one by one, then are forgotten
};

// A container's role: what happens to its values, and a number of the handler's own that tells
// the handler where it is (a record's role, say, to name the roles of its members).
struct JsonRole {
    JsonRoleKind kind = JsonRoleKind::Keep;
    uint8_t id = 0;
};

// Where a container opens inside its parent: a member of an object, or an element of an array.
struct JsonPlace {
    bool in_object;
    std::string_view key;  // empty in an array
    size_t index;          // the member's or element's position, from 0
};

class JsonStreamHandler {
public:
    virtual ~JsonStreamHandler() = default;
    // The role of a container or a string that opens at `place` inside a container of role
    // `parent`. The root's parent has the default role and the place of element 0 of an array.
    // Not asked inside a Whole or dropped container. A Stream role given to an object or a
    // string counts as Keep; a dropped string is checked without being held, and stays in the
    // document as an empty string.
    virtual JsonRole role(JsonRole parent, const JsonPlace& place) = 0;
    // A complete element of a streamed array: read it now, its values are forgotten when this
    // returns. An error ends the parse with its message.
    virtual Status element(JsonRole array, JsonValue element) = 0;
};

struct JsonStreamOptions {
    uint32_t max_depth = 127;
    // Values and keys the document may hold at one time; one more is an error. Streamed and
    // dropped values count only while they are read.
    size_t max_values = size_t{1} << 20;
    // Keys longer than this are no key a reader knows: only their first max_key_bytes + 1 bytes
    // are kept, so the reader still sees an unknown key without the text holding it.
    size_t max_key_bytes = SIZE_MAX;
    // The same for string values, for a text whose readers take no string this long (a dropped
    // string is only checked, at any length).
    size_t max_string_bytes = SIZE_MAX;
};

// Parses exactly one JSON value from the source under the rules of parse_json (what surrounds it,
// NUL bytes, depth), streaming and dropping as the handler's roles say. The document keeps the
// values of kept containers; a streamed or dropped container stays in it as an empty container
// that still reports how many values it had, so readers must not walk its elements. Positions
// in error texts come from the source, which must outlive the document.
Result<JsonDocument> parse_json_stream(JsonTextSource& source, JsonStreamHandler& handler, JsonStreamOptions options = {});

}  // namespace quill
