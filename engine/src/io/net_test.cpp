/*
 * Checks the wire format from both directions: client messages against hand-written byte strings
 * and exact sizes, and server messages by round trips through their encoders. Other cases patch
 * bytes at offsets computed from the little-endian layout (4-byte variant tags, 8-byte counts and
 * lengths, 1-byte booleans) and expect particular error texts. hex, ok and err turn results into
 * strings or values that gtest can compare and print.
 */
#include "io/net.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace quill {
namespace {

using Bytes = std::vector<uint8_t>;

// Renders each byte as two uppercase hex digits separated by single spaces, the form of the
// expected strings; {0x09, 0x00} gives "09 00" and an empty vector gives "".
std::string hex(const Bytes& b) {
    static const char* D = "0123456789ABCDEF";
    std::string s;
    for (uint8_t c : b) {
        if (!s.empty()) s += ' ';
        s += D[c >> 4];
        s += D[c & 15];
    }
    return s;
}

template <typename T>
const T& ok(const Decoded<T>& d) {
    // On an error this records a non-fatal failure carrying the decoder's text; std::get then
    // throws std::bad_variant_access, so the test stops there instead of comparing against a value
    // that does not exist.
    if (const auto* e = std::get_if<DecodeError>(&d)) ADD_FAILURE() << "decode failed: " << e->message;
    return std::get<T>(d);
}

template <typename T>
std::string err(const Decoded<T>& d) {
    const auto* e = std::get_if<DecodeError>(&d);
    // "<decoded>" contains none of the error texts the tests search for, so a message that
    // unexpectedly decodes fails those find checks.
    return e ? e->message : std::string("<decoded>");
}

TEST(ClientMessageEncoding, MatchesPublishedBytes) {
    // Each want string is the whole byte sequence, a 4-byte tag and then the fields in order:
    // Raise 250 is tag 12 then FA 00 00 00, and MoveUnits writes 100.0f and 200.0f as
    // little-endian IEEE-754 patterns.
    const struct { const char* name; ClientMessage msg; const char* want; } cases[] = {
        {"Leave", cmsg::Leave{}, "09 00 00 00"},
        {"Raise 250", cmsg::Raise{250}, "0C 00 00 00 FA 00 00 00"},
        {"ToggleSpawn 17 on", cmsg::ToggleSpawn{17, true}, "03 00 00 00 11 00 00 00 01"},
        {"HaltUnits none", cmsg::HaltUnits{{}}, "02 00 00 00 00 00 00 00 00 00 00 00"},
        {"MoveUnits", cmsg::MoveUnits{{5}, 100.0f, 200.0f, true},
         "00 00 00 00 01 00 00 00 00 00 00 00 05 00 00 00 00 00 C8 42 00 00 48 43 01"},
        {"MulliganReroll", cmsg::MulliganReroll{{0, 2}}, "0F 00 00 00 02 00 00 00 00 00 00 00 00 02"},
        {"Upgrade", cmsg::Upgrade{7, 5}, "04 00 00 00 07 00 00 00 05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(encode_client_message(c.msg)), c.want);
    }
}

TEST(ClientMessageEncoding, SizesFollowTheTable) {
    const std::vector<uint32_t> ids3 = {1, 2, 3};
    // Expected sizes are a fixed part plus the list: three 4-byte ids add 12 and three 1-byte
    // indices add 3; AttackTarget, for one, is tag 4, count 8 and target 4, then 12 for the ids.
    const struct { ClientMessage msg; size_t want; } cases[] = {
        {cmsg::MoveUnits{ids3, 0, 0, false}, 21 + 12}, {cmsg::AttackTarget{ids3, 9}, 16 + 12},
        {cmsg::HaltUnits{ids3}, 12 + 12}, {cmsg::ToggleSpawn{}, 9}, {cmsg::Upgrade{}, 9},
        {cmsg::SetStance{ids3, 1}, 13 + 12}, {cmsg::SetSpacing{ids3, 1}, 13 + 12},
        {cmsg::Patrol{ids3, 1, 2}, 20 + 12}, {cmsg::Reserved8{}, 4}, {cmsg::Leave{}, 4},
        {cmsg::Reserved10{3}, 8}, {cmsg::CheckCall{}, 4}, {cmsg::Raise{1}, 8}, {cmsg::Fold{}, 4},
        {cmsg::AllIn{}, 4}, {cmsg::MulliganReroll{{1, 2, 3}}, 12 + 3}, {cmsg::MulliganKeep{}, 4},
        {cmsg::Reserved17{1, 2}, 12}, {cmsg::Reserved18{{9, 9}}, 12 + 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.msg.index());
        EXPECT_EQ(encoded_size(c.msg), c.want);
        const Bytes b = encode_client_message(c.msg);
        EXPECT_EQ(b.size(), c.want);
        EXPECT_EQ(b.capacity(), c.want);  // sized exactly by the first pass
    }
}

GameStateMessage sample_snapshot() {
    GameStateMessage m;
    // The tick sets a bit above bit 31, so a tick narrowed to 4 bytes would not round-trip;
    // resources is negative and the event text holds a multibyte UTF-8 character, covering sign
    // and multibyte cases.
    m.tick = 0x1'0000'0005ull;
    m.delta = true;
    EntityState unit{7, 1, EntityKind::UnitCircle, 10.5f, -3.0f, 40, 50, 1.25f, false, {}, UNIT_FLAG_ATTACKING | UNIT_FLAG_PATROL};
    EntityState shot{9, 2, EntityKind::Projectile, 1.0f, 2.0f, velocity_bits(1.5f), velocity_bits(-2.0f), 0.0f, false, {30, 4, 10, 0, 0, 0}, PROJECTILE_FLAG_SHELL};
    m.entities = {unit, shot};
    m.removed_ids = {3, 4};
    m.resources = -5;
    m.all_resources = {100, 200};
    m.events = {{"kill", "P1 wins a star ◈", 5.0f, 6.0f, 1, 99}};
    m.fow_grid = {0xFF, 0x01};
    m.stars = {{11, 1.0f, 2.0f, 300, 300, 2, 0.5f, 3, 4}};
    // One node with no seat and one with seat 3 exercise both forms of the optional.
    m.resource_nodes = {{1.0f, 2.0f, 1.5f, std::nullopt}, {3.0f, 4.0f, 0.5f, uint8_t{3}}};
    m.dropped_items = {{12, 5.0f, 6.0f, 14, 2, 0.25f, -7, 3}};
    PlayerBuffsState buffs;
    buffs.collected_items = {"Common Armor"};
    buffs.cleave = {true, false, true};
    buffs.vision_mult = 1.0f;
    m.player_buffs = {buffs, buffs};
    return m;
}

TEST(GameStateMessageDecoding, RoundTripsAndIgnoresTrailingBytes) {
    const GameStateMessage m = sample_snapshot();
    Bytes b = encode_game_state_message(m);
    EXPECT_EQ(ok(decode_game_state_message(b)), m);
    b.push_back(0xAB);
    b.push_back(0xCD);
    EXPECT_EQ(ok(decode_game_state_message(b)), m);
}

TEST(GameStateMessageDecoding, EveryTruncationFails) {
    const Bytes b = encode_game_state_message(sample_snapshot());
    // n runs up to size − 1, so every strict prefix is tried, the empty one included; only the
    // full length may decode.
    for (size_t n = 0; n < b.size(); ++n) {
        SCOPED_TRACE(n);
        const auto d = decode_game_state_message(std::span(b.data(), n));
        EXPECT_TRUE(std::holds_alternative<DecodeError>(d));
    }
}

TEST(GameStateMessageDecoding, RejectsBadBytes) {
    const Bytes good = encode_game_state_message(sample_snapshot());
    // Offsets into the encoding of sample_snapshot(): tick is 8 bytes, delta at 8,
    // the entity count at 9, the first entity's kind tag at 9 + 8 + 4 + 1.
    const size_t delta_at = 8;
    const size_t kind_at = 9 + 8 + 4 + 1;
    const struct { const char* name; size_t at; std::vector<uint8_t> bytes; const char* want; } cases[] = {
        {"delta byte 2", delta_at, {2}, "expected a boolean"},
        {"entity kind 10", kind_at, {10, 0, 0, 0}, "variant index 0 <= i < 10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = good;
        // The patch overwrites bytes in place and keeps the length, so the failure comes from the
        // value alone and not from truncation.
        std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + static_cast<long>(c.at));
        EXPECT_NE(err(decode_game_state_message(b)).find(c.want), std::string::npos) << err(decode_game_state_message(b));
    }
}

TEST(GameStateMessageDecoding, HugeCountFailsAtEndOfInputWithoutHugeReservation) {
    Bytes b = encode_game_state_message(GameStateMessage{});
    // Skips the 8-byte tick, the delta byte and the empty entity list's 8-byte count, landing on
    // removed_ids' count; all 0xFF declares 2^64 − 1 ids with nothing behind them.
    const size_t removed_count_at = 8 + 1 + 8;
    for (int i = 0; i < 8; ++i) b[removed_count_at + i] = 0xFF;
    EXPECT_NE(err(decode_game_state_message(b)).find("unexpected end of input"), std::string::npos);
}

TEST(GameStateMessageDecoding, RejectsInvalidUtf8AndOversizedStrings) {
    GameStateMessage m;
    m.events = {{"k", "ab", 0, 0, 0, 0}};
    const Bytes good = encode_game_state_message(m);
    // The event's message bytes "ab" are the last 2 + 4 + 4 + 1 + 8 bytes before the 4 trailing empty lists.
    const size_t tail = 4 + 4 + 1 + 8 + 8 * 5;
    // If the layout shifts, the ASSERT below stops the test rather than letting it patch the wrong
    // bytes.
    const size_t text_at = good.size() - tail - 2;
    ASSERT_EQ(good[text_at], 'a');
    const struct { const char* name; std::vector<uint8_t> text; } bad[] = {
        {"lone continuation", {0x80, 'b'}}, {"overlong", {0xC0, 0xAF}}, {"surrogate half", {0xED, 0xA0}},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        Bytes b = good;
        std::copy(c.text.begin(), c.text.end(), b.begin() + static_cast<long>(text_at));
        EXPECT_NE(err(decode_game_state_message(b)).find("UTF-8"), std::string::npos);
    }
    // A length running past the message's end is refused at the string, however large.
    const size_t length_at = text_at - 8;
    // left counts the text and everything after it, so left + 1 is the smallest length that
    // overruns, and UINT64_MAX must give the same error text.
    const uint64_t left = good.size() - text_at;
    for (const uint64_t length : {left + 1, UINT64_MAX}) {
        SCOPED_TRACE(length);
        Bytes b = good;
        for (size_t i = 0; i < 8; ++i) b[length_at + i] = static_cast<uint8_t>(length >> (8 * i));
        EXPECT_EQ(err(decode_game_state_message(b)), "unexpected end of input, expected a string");
    }
}

TEST(EntityStateEncoding, ProjectileVelocityTravelsAsBitPatterns) {
    // These are the IEEE-754 single-precision patterns of 1.5 and -2.0 read as signed 32-bit
    // integers; the negative result comes from the sign bit.
    EXPECT_EQ(velocity_bits(1.5f), 1069547520);
    EXPECT_EQ(velocity_bits(-2.0f), -1073741824);
    // Comparing bit patterns rather than floats makes the check exact.
    EXPECT_EQ(std::bit_cast<uint32_t>(velocity_from_bits(-1073741824)), std::bit_cast<uint32_t>(-2.0f));
}

TEST(ResourceNodeStateEncoding, OptionalSeatTag) {
    GameStateMessage m;
    m.resource_nodes = {{0, 0, 0, std::nullopt}, {0, 0, 0, uint8_t{3}}};
    const Bytes b = encode_game_state_message(m);
    // tick, delta, 4 empty lists, resources, 3 empty lists, node count: then the nodes.
    const size_t nodes_at = 8 + 1 + 8 + 8 + 4 + 8 + 8 + 8 + 8 + 8;
    // Each node is 12 bytes of floats and then its tag: the empty node ends in 00 and the seat-3
    // node in 01 03, so 27 bytes are compared.
    EXPECT_EQ(hex(Bytes(b.begin() + nodes_at, b.begin() + nodes_at + 12 + 1 + 12 + 2)),
              "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 03");
}

TEST(SystemMessageDecoding, DecodesVariants) {
    // The cases include an empty display name, both a set and an empty next_action, two GameResult
    // kinds and side pots with differing eligible lists, each of which must come back unchanged.
    const SystemMessage cases[] = {
        sys::Welcome{3, 1, 0xDEADBEEFCAFEull},
        sys::LobbyState{{0, 1}, {1}, 2, 4, {false, true, true, false}},
        sys::GameStart{10, 42, {{0, 0, "Ann", PlayerType::HumanBot}, {1, 1, "", PlayerType::Bot}}, 2},
        sys::GameOver{GameResultWinner{1}},
        sys::GameOver{GameResultAbandoned{}},
        sys::PlayerEliminated{2, EliminationReason::Reason3},
        sys::BetUpdate{1, BetAction::AllIn, 500, 900, 500, std::nullopt},
        sys::BetUpdate{1, BetAction::Call, 0, 900, 500, uint8_t{2}},
        sys::BettingRoundEnd{900, {{600, {0, 1}}, {300, {1}}}},
        sys::BettingRoundStart{1, 30, 20, 0, {2, 0, 1}, 60, 15, {{1000, 10, 0}, {990, 20, 2}}, 2},
    };
    for (const auto& m : cases) {
        SCOPED_TRACE(m.index());
        EXPECT_EQ(ok(decode_system_message(encode_system_message(m))), m);
    }
}

TEST(SystemMessageDecoding, GameOverWinnerBytes) {
    // Tag 6 for GameOver, then the GameResult tag 0 for Winner, then the team byte.
    EXPECT_EQ(hex(encode_system_message(sys::GameOver{GameResultWinner{1}})), "06 00 00 00 00 00 00 00 01");
}

TEST(SystemMessageDecoding, RejectsOutOfRangeTags) {
    // Each input runs just far enough to reach the bad field: "bet action 7" is tag 13, player 1,
    // then action 7; "option tag 2" gives action Call (3) and 12 zero bytes for amount, pot and
    // current_bet before the tag.
    const struct { const char* name; Bytes bytes; const char* want; } cases[] = {
        {"variant 15", {15, 0, 0, 0}, "variant index 0 <= i < 15"},
        {"game result 3", {6, 0, 0, 0, 3, 0, 0, 0}, "variant index 0 <= i < 3"},
        {"bet action 7", {13, 0, 0, 0, 1, 7, 0, 0, 0}, "variant index 0 <= i < 7"},
        {"option tag 2", {13, 0, 0, 0, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}, "option tag"},
        {"empty", {}, "unexpected end of input"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(err(decode_system_message(c.bytes)).find(c.want), std::string::npos)
            << err(decode_system_message(c.bytes));
    }
}

}  // namespace
}  // namespace quill
