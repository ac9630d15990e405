// Test-side MessagePack writer that lets the caller pick every encoding, and a spectator frame
// encoder built on it. Used by tests, benchmarks and the fuzz seeds; the game never writes
// MessagePack. Written from the published format, independently of the reader.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/spectator_frame.h"

namespace quill::msgpack_test {

// Appends MessagePack to the public bytes vector, and each method returns *this so calls chain.
// Nothing checks that the chained items form a well-formed value, which lets tests build truncated
// or odd input on purpose.
class Writer {
public:
    std::vector<uint8_t> bytes;

    Writer& nil() { return byte(0xc0); }
    Writer& boolean(bool v) { return byte(v ? 0xc3 : 0xc2); }
    // Positive fixint 0..127 or negative fixint -32..-1, as the caller asks.
    Writer& fixint(int v) { return byte(static_cast<uint8_t>(static_cast<int8_t>(v))); }
    // Each fixed-width form writes its marker byte, then the value big-endian through be, whatever
    // the value's size: u8(0) still takes two bytes, cc 00.
    Writer& u8(uint8_t v) { return byte(0xcc).be(v, 1); }
    Writer& u16(uint16_t v) { return byte(0xcd).be(v, 2); }
    Writer& u32(uint32_t v) { return byte(0xce).be(v, 4); }
    Writer& u64(uint64_t v) { return byte(0xcf).be(v, 8); }
    // Signed values are cast to the unsigned type of the same width before be, so their
    // two's-complement bits are written: i8(-128) gives d0 80.
    Writer& i8(int8_t v) { return byte(0xd0).be(static_cast<uint8_t>(v), 1); }
    Writer& i16(int16_t v) { return byte(0xd1).be(static_cast<uint16_t>(v), 2); }
    Writer& i32(int32_t v) { return byte(0xd2).be(static_cast<uint32_t>(v), 4); }
    Writer& i64(int64_t v) { return byte(0xd3).be(static_cast<uint64_t>(v), 8); }
    // Floats go out as their IEEE bit pattern, so f32(-1.5f) writes ca bf c0 00 00.
    Writer& f32(float v) { return byte(0xca).be(std::bit_cast<uint32_t>(v), 4); }
    Writer& f64(double v) { return byte(0xcb).be(std::bit_cast<uint64_t>(v), 8); }

    // The shortest encoding of a value, as a typical writer picks it.
    Writer& integer(int64_t v) {
        // Examples: 5 gives 05, -5 gives fb as a negative fixint, -33 gives d0 df, and -129 gives
        // d1 ff 7f.
        if (v >= 0) return uint(static_cast<uint64_t>(v));
        if (v >= -32) return fixint(static_cast<int>(v));
        if (v >= INT8_MIN) return i8(static_cast<int8_t>(v));
        if (v >= INT16_MIN) return i16(static_cast<int16_t>(v));
        if (v >= INT32_MIN) return i32(static_cast<int32_t>(v));
        return i64(v);
    }
    Writer& uint(uint64_t v) {
        // Picks the narrowest unsigned form: 127 stays one byte, 128 becomes cc 80, and 65536
        // needs u32 (ce 00 01 00 00).
        if (v <= 0x7f) return byte(static_cast<uint8_t>(v));
        if (v <= 0xff) return u8(static_cast<uint8_t>(v));
        if (v <= 0xffff) return u16(static_cast<uint16_t>(v));
        if (v <= 0xffffffffu) return u32(static_cast<uint32_t>(v));
        return u64(v);
    }

    Writer& str(std::string_view s) {
        // A fixstr holds up to 31 bytes in the low five bits of its marker, so "hi" becomes a2 68
        // 69. Longer strings take a str 8, 16 or 32 length prefix.
        if (s.size() <= 31) byte(static_cast<uint8_t>(0xa0 | s.size()));
        else if (s.size() <= 0xff) byte(0xd9).be(s.size(), 1);
        else if (s.size() <= 0xffff) byte(0xda).be(s.size(), 2);
        else byte(0xdb).be(s.size(), 4);
        return raw(s);
    }
    // str8, str16 and str32 force one length width whatever the size. be keeps only the low 1, 2
    // or 4 bytes of the size, so the caller must keep the string within that width.
    Writer& str8(std::string_view s) { return byte(0xd9).be(s.size(), 1).raw(s); }
    Writer& str16(std::string_view s) { return byte(0xda).be(s.size(), 2).raw(s); }
    Writer& str32(std::string_view s) { return byte(0xdb).be(s.size(), 4).raw(s); }
    // bin has no fix form, so even an empty payload takes a c4 00 head.
    Writer& bin(std::string_view s) {
        if (s.size() <= 0xff) byte(0xc4).be(s.size(), 1);
        else if (s.size() <= 0xffff) byte(0xc5).be(s.size(), 2);
        else byte(0xc6).be(s.size(), 4);
        return raw(s);
    }
    // Same encoding for raw byte spans, viewed as characters without copying first.
    Writer& bin(std::span<const uint8_t> b) {
        return bin(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    }
    Writer& bin16(std::string_view s) { return byte(0xc5).be(s.size(), 2).raw(s); }
    Writer& bin32(std::string_view s) { return byte(0xc6).be(s.size(), 4).raw(s); }

    Writer& array(uint32_t n) {
        // Up to 15 elements fit in a fixarray marker 0x90 | n. The count is only a declaration,
        // and the caller must then write that many values.
        if (n <= 15) return byte(static_cast<uint8_t>(0x90 | n));
        if (n <= 0xffff) return array16(n);
        return array32(n);
    }
    Writer& array16(uint32_t n) { return byte(0xdc).be(n, 2); }
    Writer& array32(uint32_t n) { return byte(0xdd).be(n, 4); }
    Writer& map(uint32_t n) {
        // Maps count key-value pairs, so map(2) must be followed by four values.
        if (n <= 15) return byte(static_cast<uint8_t>(0x80 | n));
        if (n <= 0xffff) return map16(n);
        return map32(n);
    }
    Writer& map16(uint32_t n) { return byte(0xde).be(n, 2); }
    Writer& map32(uint32_t n) { return byte(0xdf).be(n, 4); }
    // The type is written as a signed byte, so -2 becomes fe. fixext1 carries exactly one data
    // byte; ext8 writes a one-byte length, then the type, then the data.
    Writer& fixext1(int8_t type, uint8_t data) { return byte(0xd4).byte(static_cast<uint8_t>(type)).byte(data); }
    Writer& ext8(int8_t type, std::string_view data) {
        return byte(0xc7).be(data.size(), 1).byte(static_cast<uint8_t>(type)).raw(data);
    }

    Writer& byte(uint8_t b) {
        bytes.push_back(b);
        return *this;
    }
    Writer& raw(std::string_view s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    Writer& raw(std::span<const uint8_t> b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    // Writes the low n bytes of v, most significant first: be(0x1234, 2) appends 12 34, and bits
    // above 8 * n are dropped.
    Writer& be(uint64_t v, int n) {
        for (int k = n - 1; k >= 0; --k) bytes.push_back(static_cast<uint8_t>(v >> (8 * k)));
        return *this;
    }
};

// How the frame encoder writes records: arrays of every field, or maps keyed by field name
// (str) or by field index.
enum class Form { Array, MapNames, MapIndexes };

// Encodes a SpectatorFrame through a Writer in one of three record layouts. Each record starts
// with begin(field count) and each field with key(index, name). The count passed to begin must
// equal the number of key calls that follow, or the output will not parse as one record.
class FrameWriter {
public:
    // Holds the Writer by reference, so the Writer must outlive this object.
    FrameWriter(Writer& w, Form form) : w_(w), form_(form) {}

    // Fields go out in a fixed order, 0 to 13, and in Array form that order is all that identifies
    // them. An absent betting state is written as nil, as is each absent player_meta entry.
    void frame(const SpectatorFrame& f) {
        begin(14);
        key(0, "tick").uint(f.tick);
        key(1, "entities");
        list(f.entities, [&](const EntityState& e) { entity(e); });
        key(2, "resources");
        list(f.resources, [&](const PlayerResources& r) { begin(1); key(0, "hematite").integer(r.hematite); });
        key(3, "events");
        list(f.events, [&](const EventMsg& e) { event(e); });
        key(4, "map_seed").uint(f.map_seed);
        key(5, "num_players").uint(f.num_players);
        key(6, "stars");
        list(f.stars, [&](const StarState& s) { star(s); });
        key(7, "player_buffs");
        list(f.player_buffs, [&](const PlayerBuffsState& b) { buffs(b); });
        key(8, "resource_nodes");
        list(f.resource_nodes, [&](const ResourceNodeState& n) { node(n); });
        key(9, "dropped_items");
        list(f.dropped_items, [&](const DroppedItemState& d) { item(d); });
        key(10, "phase").uint(f.phase);
        key(11, "betting");
        if (f.betting) betting(*f.betting);
        else w_.nil();
        key(12, "player_meta");
        list(f.player_meta, [&](const std::optional<PlayerMeta>& m) {
            if (m) meta(*m);
            else w_.nil();
        });
        key(13, "player_bankrolls");
        list(f.player_bankrolls, [&](int32_t v) { w_.integer(v); });
    }

    void entity(const EntityState& e) {
        begin(11);
        key(0, "id").uint(e.id);
        key(1, "owner").uint(e.owner);
        // The kind goes out as its name text through entity_kind_name, not as a number.
        key(2, "kind").str(entity_kind_name(e.kind));
        key(3, "x").f32(e.x);
        key(4, "y").f32(e.y);
        key(5, "hp").integer(e.hp);
        key(6, "max_hp").integer(e.max_hp);
        key(7, "facing").f32(e.facing);
        key(8, "spawn_active").boolean(e.spawn_active);
        // The header declares six items, so upgrade_levels must yield exactly six values in the
        // loop below.
        key(9, "upgrade_levels").array(6);
        for (const uint8_t u : e.upgrade_levels) w_.uint(u);
        key(10, "flags").uint(e.flags);
    }

    void event(const EventMsg& e) {
        begin(6);
        key(0, "kind").str(e.kind);
        key(1, "message").str(e.message);
        key(2, "x").f32(e.x);
        key(3, "y").f32(e.y);
        key(4, "player").uint(e.player);
        key(5, "tick").uint(e.tick);
    }

    void star(const StarState& s) {
        begin(9);
        key(0, "id").uint(s.id);
        key(1, "x").f32(s.x);
        key(2, "y").f32(s.y);
        key(3, "hp").integer(s.hp);
        key(4, "max_hp").integer(s.max_hp);
        key(5, "tier").uint(s.tier);
        key(6, "facing").f32(s.facing);
        key(7, "charge_ticks").uint(s.charge_ticks);
        key(8, "last_damage_tick").uint(s.last_damage_tick);
    }

    void buffs(const PlayerBuffsState& b) {
        begin(15);
        key(0, "extra_projectiles").uint(b.extra_projectiles);
        key(1, "ballistics").boolean(b.ballistics);
        key(2, "damage_mult");
        // floats writes each three-element multiplier as an array of three f32.
        floats(b.damage_mult);
        key(3, "speed_mult");
        floats(b.speed_mult);
        // armor here and cleave below likewise declare three items ahead of their loops.
        key(4, "armor").array(3);
        for (const int32_t a : b.armor) w_.integer(a);
        key(5, "spawn_rate_mult");
        floats(b.spawn_rate_mult);
        key(6, "hp_mult");
        floats(b.hp_mult);
        key(7, "collected_items");
        list(b.collected_items, [&](const std::string& s) { w_.str(s); });
        key(8, "circle_range_mult").f32(b.circle_range_mult);
        key(9, "circle_fire_speed_mult").f32(b.circle_fire_speed_mult);
        key(10, "splash_damage").boolean(b.splash_damage);
        key(11, "cleave").array(3);
        for (const bool c : b.cleave) w_.boolean(c);
        key(12, "resource_rate_mult").f32(b.resource_rate_mult);
        key(13, "health_regen").integer(b.health_regen);
        key(14, "vision_mult").f32(b.vision_mult);
    }

    void node(const ResourceNodeState& n) {
        begin(4);
        key(0, "x").f32(n.x);
        key(1, "y").f32(n.y);
        key(2, "richness").f32(n.richness);
        key(3, "controlled_by");
        // A seat id when the node is controlled, nil otherwise.
        if (n.controlled_by) w_.uint(*n.controlled_by);
        else w_.nil();
    }

    void item(const DroppedItemState& d) {
        begin(8);
        key(0, "id").uint(d.id);
        key(1, "x").f32(d.x);
        key(2, "y").f32(d.y);
        key(3, "kind_id").uint(d.kind_id);
        key(4, "unit_type").uint(d.unit_type);
        key(5, "value_f").f32(d.value_f);
        key(6, "value_i").integer(d.value_i);
        key(7, "rarity").uint(d.rarity);
    }

    void betting(const SpectatorBettingState& b) {
        begin(5);
        key(0, "round").uint(b.round);
        key(1, "pot").uint(b.pot);
        key(2, "current_bet").integer(b.current_bet);
        key(3, "action_index").uint(b.action_index);
        key(4, "players");
        // Each betting player is a nested three-field record in the same layout as the frame.
        list(b.players, [&](const SpectatorBettingPlayer& p) {
            begin(3);
            key(0, "bankroll").integer(p.bankroll);
            key(1, "committed").integer(p.committed);
            key(2, "status").uint(p.status);
        });
    }

    void meta(const PlayerMeta& m) {
        begin(4);
        key(0, "player_id").uint(m.player_id);
        key(1, "team_id").uint(m.team_id);
        key(2, "display_name").str(m.display_name);
        key(3, "player_type").str(player_type_name(m.player_type));
    }

private:
    // Array form writes a bare array of values; both map forms write a map whose pair count equals
    // fields.
    void begin(uint32_t fields) {
        if (form_ == Form::Array) w_.array(fields);
        else w_.map(fields);
    }
    // Returns the Writer so the field value can be chained right after the key. In Array form
    // nothing is written for the key at all.
    Writer& key(uint32_t index, std::string_view name) {
        if (form_ == Form::MapNames) w_.str(name);
        else if (form_ == Form::MapIndexes) w_.uint(index);
        return w_;
    }
    template <typename T, typename F>
    void list(const std::vector<T>& v, F each) {
        // The size is cast to 32 bits, and array picks a fix, 16-bit or 32-bit head from it.
        w_.array(static_cast<uint32_t>(v.size()));
        for (const T& e : v) each(e);
    }
    void floats(const std::array<float, 3>& v) {
        w_.array(3);
        for (const float f : v) w_.f32(f);
    }

    Writer& w_;
    Form form_;
};

// Builds a fresh Writer per frame and moves its bytes out.
inline std::vector<uint8_t> encode_frame(const SpectatorFrame& f, Form form) {
    Writer w;
    FrameWriter(w, form).frame(f);
    return std::move(w.bytes);
}

// Frames a hostile feed may send: complete messages whose one big list holds `count` of the
// smallest elements of its kind, `element` written `count` times.
inline std::vector<uint8_t> frame_of_smallest(size_t count, const std::vector<uint8_t>& head,
                                              const std::vector<uint8_t>& element, const std::vector<uint8_t>& tail) {
    // Writes head, then an array 32 head declaring count, then count copies of element, then tail.
    // The array 32 head is used even for small counts, and its five bytes are why the reserve adds
    // 5.
    Writer w;
    w.bytes.reserve(head.size() + 5 + count * element.size() + tail.size());
    w.raw(head).array32(static_cast<uint32_t>(count));
    std::vector<uint8_t> out = std::move(w.bytes);
    // A one-byte element is filled with a single resize instead of count inserts.
    if (element.size() == 1) {
        out.resize(out.size() + count, element[0]);
    } else {
        for (size_t i = 0; i < count; ++i) out.insert(out.end(), element.begin(), element.end());
    }
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// player_meta holding `count` nils (1 byte each).
inline std::vector<uint8_t> nil_metadata_frame(size_t count) {
    Writer head;
    // A 13-field record in Array form: fields 0 to 11 at their smallest with betting as nil, then
    // player_meta as the big list, so the message ends with the list.
    head.array(13).uint(7).array(0).array(0).array(0).uint(99).uint(2);  // tick .. num_players
    head.array(0).array(0).array(0).array(0).uint(0).nil();               // stars .. betting
    return frame_of_smallest(count, head.bytes, {0xc0}, {});
}

// One seat's buffs whose collected_items holds `count` empty strings (1 byte each).
inline std::vector<uint8_t> empty_items_frame(size_t count) {
    Writer head;
    // An 8-field record ending in player_buffs, which holds one 15-field buffs record. Its first
    // fields are 0, false and five three-item arrays of zeros, up to collected_items, the big
    // list.
    head.array(8).uint(7).array(0).array(0).array(0).uint(99).uint(2).array(0);  // tick .. stars
    head.array(1).array(15).uint(0).boolean(false);
    for (int i = 0; i < 5; ++i) head.array(3).uint(0).uint(0).uint(0);
    Writer tail;
    // The seven buffs fields after collected_items: two zeros, false, three false cleave flags,
    // then three zeros.
    tail.uint(0).uint(0).boolean(false).array(3).boolean(false).boolean(false).boolean(false).uint(0).uint(0).uint(0);
    return frame_of_smallest(count, head.bytes, {0xa0}, tail.bytes);
}

// `count` events ["", "", 0, 0, 0, 0] (7 bytes each).
inline std::vector<uint8_t> empty_events_frame(size_t count) {
    Writer head;
    // A 6-field record whose fourth field, events, is the big list, followed by map_seed 99 and
    // num_players 2.
    head.array(6).uint(7).array(0).array(0);
    Writer tail;
    tail.uint(99).uint(2);
    // Each event is 96 (a six-element fixarray), two empty strings a0, and four zero fixints.
    return frame_of_smallest(count, head.bytes, {0x96, 0xa0, 0xa0, 0, 0, 0, 0}, tail.bytes);
}

// `count` entities all zero, every field in its shortest form (18 bytes each): the most units a
// message of a given size can carry.
inline std::vector<uint8_t> smallest_units_frame(size_t count) {
    Writer head;
    head.array(6).uint(7);
    Writer unit;
    // A unit is the 11-field head, eight zero fields from id through facing, false, the six-item
    // upgrade array of zeros, and zero flags: 1 + 8 + 1 + 1 + 6 + 1 = 18 bytes.
    unit.array(11);
    for (int i = 0; i < 8; ++i) unit.uint(0);
    unit.boolean(false).array(6);
    for (int i = 0; i < 6; ++i) unit.uint(0);
    unit.uint(0);
    Writer tail;
    // resources and events as empty arrays, then map_seed and num_players, closing the 6-field
    // record.
    tail.array(0).array(0).uint(99).uint(2);
    return frame_of_smallest(count, head.bytes, unit.bytes, tail.bytes);
}

}  // namespace quill::msgpack_test
