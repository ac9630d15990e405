/*
 * Table-driven tests for decode_spectator_frame. The builder helpers write MessagePack with the
 * test Writer. Most start from the six required frame fields (tick 7, map seed 99, two seats) and
 * then replace or append one field, so each case breaks a single rule. fixture_cases pairs each
 * named message with either the error suffix it must end with or an optional check on the decoded
 * frame. FixtureTable runs these cases, and FuzzSeedsAreTheFixtures keeps the fuzz corpus
 * byte-identical to the same table. The remaining tests round-trip a frame that sets every field,
 * reject each prefix of its encoding, hold large hostile messages to the decode budget, and check
 * the phase labels.
 */
#include "io/spectator_frame.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "io/msgpack_test_writer.h"

namespace quill {
namespace {

using msgpack_test::Form;
using msgpack_test::Writer;
using Bytes = std::vector<uint8_t>;
using Fill = std::function<void(Writer&)>;
using Check = std::function<void(const SpectatorFrame&)>;

// One map entry as two separate writers, so a key can be a name, an index or any other MessagePack
// value, whatever its value is.
struct Entry {
    Fill key;
    Fill value;
};

// Keys the entry by field name as a str. The name is captured by value, so the returned lambda
// does not depend on the caller's string.
Entry named(std::string name, Fill value) {
    return {[name](Writer& w) { w.str(name); }, std::move(value)};
}

// An empty array, used wherever a list field should decode as empty.
Fill empty_list = [](Writer& w) { w.array(0); };

// tick 7, no entities, resources or events, map seed 99, 2 seats.
std::vector<Entry> required_entries() {
    // Kept in wire order 0 to 5, because frame_map_with matches these entries by position against
    // its REQUIRED table.
    return {named("tick", [](Writer& w) { w.uint(7); }), named("entities", empty_list),
            named("resources", empty_list), named("events", empty_list),
            named("map_seed", [](Writer& w) { w.uint(99); }), named("num_players", [](Writer& w) { w.uint(2); })};
}

Bytes frame_map(const std::vector<Entry>& entries) {
    Writer w;
    // The header counts whatever entries are passed, so duplicates and odd keys still form a
    // well-formed map; only the decoder's rules can reject them.
    w.map(static_cast<uint32_t>(entries.size()));
    for (const Entry& e : entries) {
        e.key(w);
        e.value(w);
    }
    return w.bytes;
}

// The required entries plus these, in this order.
Bytes frame_map_plus(std::vector<Entry> extra) {
    std::vector<Entry> all = required_entries();
    // Extras go after the six required entries, so a repeated key is the later one, and the error
    // offset points at it.
    for (Entry& e : extra) all.push_back(std::move(e));
    return frame_map(all);
}

// The required entries with one of them replaced, or with one more field by name.
Bytes frame_map_with(const std::string& name, Fill value) {
    std::vector<Entry> all = required_entries();
    // Same names in the same order as required_entries, so position i here names entry i there.
    static const std::string REQUIRED[] = {"tick", "entities", "resources", "events", "map_seed", "num_players"};
    for (size_t i = 0; i < all.size(); ++i)
        if (REQUIRED[i] == name) {
            // Replacing in place keeps six entries, so the message differs from a valid frame only
            // in this value.
            all[i] = named(name, std::move(value));
            return frame_map(all);
        }
    // A name outside the required six becomes a seventh entry.
    all.push_back(named(name, std::move(value)));
    return frame_map(all);
}

// A frame array of `count` elements: the required six, then `tail` for the rest.
Bytes frame_array(uint32_t count, Fill tail = [](Writer&) {}) {
    Writer w;
    // Fields 0 to 5 in wire order. A count below six tests the minimum; a count above six must be
    // made up by what tail writes.
    w.array(count).uint(7).array(0).array(0).array(0).uint(99).uint(2);
    tail(w);
    return w.bytes;
}

// Frame fields 6 to 11 at their defaults, so that 12 and 13 can follow in array form.
void defaults_through_betting(Writer& w) { w.array(0).array(0).array(0).array(0).uint(0).nil(); }

// An entity in map form with this kind value.
Fill entity_with_kind(Fill kind) {
    // A map with exactly the eleven entity fields by name. Only kind varies, so any rejection
    // comes from the kind value.
    return [kind](Writer& w) {
        w.array(1).map(11);
        w.str("id").uint(5).str("owner").uint(1).str("kind");
        kind(w);
        w.str("x").f32(1.5f).str("y").f32(2.5f).str("hp").integer(10).str("max_hp").integer(20);
        // Six entries, the fixed length upgrade_levels must have.
        w.str("facing").f32(0.0f).str("spawn_active").boolean(true).str("upgrade_levels").array(6);
        for (int i = 0; i < 6; ++i) w.uint(static_cast<uint64_t>(i));
        w.str("flags").uint(3);
    };
}

// An entity in array form with this upgrade-levels value.
Fill entity_with_upgrades(Fill upgrades) {
    return [upgrades](Writer& w) {
        // Entity fields 0 to 8 in wire order. The upgrade value then takes slot 9, and flags 0
        // takes slot 10.
        w.array(1).array(11).uint(5).uint(1).uint(0).f32(1.0f).f32(2.0f).integer(10).integer(20).f32(0.0f).boolean(false);
        upgrades(w);
        w.uint(0);
    };
}

// One entity in array form whose field `index` is written by `v`, the rest valid.
Fill entity_with_field(int index, Fill v) {
    return [index, v](Writer& w) {
        // A valid value for each of the eleven slots. Slot 9 is a bin of six zero bytes, which the
        // decoder reads as a list of six unsigned bytes.
        const Fill fields[] = {
            [](Writer& w) { w.uint(5); }, [](Writer& w) { w.uint(1); }, [](Writer& w) { w.uint(0); },
            [](Writer& w) { w.f32(1.0f); }, [](Writer& w) { w.f32(2.0f); }, [](Writer& w) { w.integer(10); },
            [](Writer& w) { w.integer(20); }, [](Writer& w) { w.f32(0.0f); }, [](Writer& w) { w.boolean(false); },
            [](Writer& w) { w.bin(std::string(6, '\0')); }, [](Writer& w) { w.uint(0); },
        };
        w.array(1).array(11);
        // An index outside 0 to 10 replaces nothing, and the entity is written fully valid.
        for (int i = 0; i < 11; ++i) (i == index ? v : fields[i])(w);
    };
}

Fill nested_arrays(int depth) {
    return [depth](Writer& w) {
        // Opens depth one-element arrays, each inside the last, with a nil at the bottom. Each
        // open array counts toward the 1,023 limit.
        for (int i = 0; i < depth; ++i) w.array(1);
        w.nil();
    };
}

// player_meta holding one entry written by `meta`.
Bytes frame_with_meta(Fill meta) {
    // A 13-element frame array: the required six, defaults for 6 to 11, then player_meta as field
    // 12 holding the one entry; player_bankrolls is left out.
    return frame_array(13, [meta](Writer& w) {
        defaults_through_betting(w);
        w.array(1);
        meta(w);
    });
}

// resource_nodes holding one node written by `node`.
Bytes frame_with_node(Fill node) {
    // resource_nodes is not among the required six, so frame_map_with appends it as a seventh
    // entry.
    return frame_map_with("resource_nodes", [node](Writer& w) {
        w.array(1);
        node(w);
    });
}

// stars holding one star written by `star`.
Bytes frame_with_star(Fill star) {
    return frame_map_with("stars", [star](Writer& w) {
        w.array(1);
        star(w);
    });
}

void star_fields(Writer& w, int count) {
    w.array(static_cast<uint32_t>(count));
    // The ten star values in wire order; count picks how many of the leading ones are written. The
    // cases use 6 (the fewest accepted), 9 (the most) and 10 (one too many).
    const Fill fields[] = {
        [](Writer& w) { w.uint(4); }, [](Writer& w) { w.f32(1.0f); }, [](Writer& w) { w.f32(2.0f); },
        [](Writer& w) { w.integer(50); }, [](Writer& w) { w.integer(60); }, [](Writer& w) { w.uint(2); },
        [](Writer& w) { w.f32(0.5f); }, [](Writer& w) { w.uint(3); }, [](Writer& w) { w.uint(9); },
        [](Writer& w) { w.uint(0); },
    };
    for (int i = 0; i < count; ++i) fields[i](w);
}

// A frame array whose one entity is a map with an unknown key holding `depth` nested arrays.
Bytes entity_depth_case(int depth) {
    Writer w;
    // Built by hand so the unknown key sits three containers deep: the frame array, the one-entry
    // entities list and the entity's twelve-entry map.
    w.array(6).uint(7).array(1).map(12);
    w.str("id").uint(5).str("owner").uint(1).str("kind").uint(0).str("x").f32(0).str("y").f32(0);
    w.str("hp").integer(1).str("max_hp").integer(1).str("facing").f32(0).str("spawn_active").boolean(false);
    // "extra" is the twelfth key. Its value is skipped, yet every array inside it still counts as
    // open.
    w.str("upgrade_levels").bin(std::string(6, '\0')).str("flags").uint(0).str("extra");
    nested_arrays(depth)(w);
    // Fields 2 to 5 of the frame follow the entity list.
    w.array(0).array(0).uint(99).uint(2);
    return w.bytes;
}

struct Case {
    std::string name;  // also the fuzz seed's file name
    Bytes bytes;
    const char* rejection;  // the rule broken, or OK
    // Called only when the message decodes, with the decoded frame.
    Check check = nullptr;
};
// A null rejection marks a case that must decode.
constexpr const char* OK = nullptr;

Check kind_is(EntityKind k) {
    return [k](const SpectatorFrame& f) {
        // A failed ASSERT returns from this lambda only, so entities[0] is never read from an
        // empty list.
        ASSERT_EQ(f.entities.size(), 1u);
        EXPECT_EQ(f.entities[0].kind, k);
    };
}

std::vector<Case> fixture_cases() {
    std::vector<Case> cases;
    // The check defaults to none, so an accepted case can just require that the message decodes.
    auto add = [&](std::string name, Bytes bytes, const char* rejection, Check check = nullptr) {
        cases.push_back({std::move(name), std::move(bytes), rejection, std::move(check)});
    };

    // Record forms: array lengths.
    add("frame_array_6", frame_array(6), OK, [](const SpectatorFrame& f) {
        SpectatorFrame want;
        want.tick = 7;
        want.map_seed = 99;
        want.num_players = 2;
        EXPECT_EQ(f, want);  // every optional field at its default
    });
    // Five fields, one short of the required six.
    add("frame_array_5", [] { Writer w; w.array(5).uint(7).array(0).array(0).array(0).uint(99); return w.bytes; }(), "record array with too few fields");
    add("frame_array_14", frame_array(14, [](Writer& w) {
            // Fields 6 to 11 at defaults, an empty player_meta as 12, and bankrolls -5 and 70000
            // as 13. The second value needs a signed type wider than 16 bits.
            defaults_through_betting(w);
            w.array(0).array(2).integer(-5).integer(70000);
        }), OK, [](const SpectatorFrame& f) { EXPECT_EQ(f.player_bankrolls, (std::vector<int32_t>{-5, 70000})); });
    add("frame_array_15", frame_array(15, [](Writer& w) {
            defaults_through_betting(w);
            // A nil written as field 14 is one past the last frame field, 13.
            w.array(0).array(0).nil();
        }), "record array with too many fields");
    // Wider array headers with small counts are accepted like the one-byte form.
    add("frame_array16_header", [] { Writer w; w.array16(6).uint(7).array16(0).array32(0).array(0).uint(99).uint(2); return w.bytes; }(), OK);
    add("not_a_record", [] { Writer w; w.uint(7); return w.bytes; }(), "expected a record");
    add("empty_message", {}, "unexpected end of input");
    // 0xc1 is never valid MessagePack, but it follows a complete frame and is not read.
    add("trailing_garbage", [] { Bytes b = frame_array(6); b.insert(b.end(), {0xc1, 0xff, 0x00}); return b; }(), OK);

    // Map form: keys.
    add("map_mixed_keys_extra_nested", frame_map({
            named("tick", [](Writer& w) { w.uint(7); }),
            {[](Writer& w) { w.uint(1); }, empty_list},
            named("resources", empty_list), named("events", empty_list),
            named("map_seed", [](Writer& w) { w.uint(99); }), named("num_players", [](Writer& w) { w.uint(2); }),
            named("extra", [](Writer& w) { w.map(2).str("a").array(2).nil().map(1).uint(1).f64(2.0).i8(-1).fixext1(5, 0); }),
        }), OK, [](const SpectatorFrame& f) { EXPECT_EQ(f.map_seed, 99u); });
    // The first tick is taken, and the second one, appended last, is refused.
    add("map_tick_twice", frame_map_plus({named("tick", [](Writer& w) { w.uint(8); })}), "a field given twice");
    // Key 0 is tick's field index, so it and the earlier name count as the same field given twice.
    add("map_tick_by_name_and_index", frame_map_plus({{[](Writer& w) { w.uint(0); }, [](Writer& w) { w.uint(8); }}}), "a field given twice");
    // Erasing element 4 drops map_seed.
    add("map_without_map_seed", [] { auto e = required_entries(); e.erase(e.begin() + 4); return frame_map(e); }(), "a required field is missing");
    // Names match byte for byte, so "Tick" is skipped as an unknown key, and tick is then missing.
    add("map_key_case_differs", [] { auto e = required_entries(); e[0] = named("Tick", [](Writer& w) { w.uint(7); }); return frame_map(e); }(), "a required field is missing");
    add("map_key_bin_name", [] { auto e = required_entries(); e[0] = {[](Writer& w) { w.bin("tick"); }, [](Writer& w) { w.uint(7); }}; return frame_map(e); }(), OK);
    // A 64-bit unsigned encoding of index 0 is still an unsigned key and stands for tick.
    add("map_key_index_uint64", [] { auto e = required_entries(); e[0] = {[](Writer& w) { w.u64(0); }, [](Writer& w) { w.uint(7); }}; return frame_map(e); }(), OK,
        [](const SpectatorFrame& f) { EXPECT_EQ(f.tick, 7u); });
    // Index 14 is past the last frame field (13), so the key is skipped along with its str value.
    add("map_key_index_14_skipped", frame_map_plus({{[](Writer& w) { w.uint(14); }, [](Writer& w) { w.str("x"); }}}), OK);
    // An index of 2^40 is skipped as unknown, not cut down to a small index.
    add("map_key_index_huge_skipped", frame_map_plus({{[](Writer& w) { w.u64(1ull << 40); }, [](Writer& w) { w.nil(); }}}), OK);
    // A key of any other kind rejects the record. The signed ones name an existing index and
    // take the place of that field's own key, so nothing else is wrong with the frame.
    constexpr const char* BAD_KEY = "a record key must be a field name or an unsigned field index";
    // Swaps only the key of one required entry; its value and the other five entries stay valid.
    const auto signed_key = [](size_t field, Fill key) {
        std::vector<Entry> e = required_entries();
        e[field].key = std::move(key);
        return frame_map(e);
    };
    add("map_key_int8_zero", signed_key(0, [](Writer& w) { w.i8(0); }), BAD_KEY);
    add("map_key_int64_five", signed_key(5, [](Writer& w) { w.i64(5); }), BAD_KEY);
    const std::pair<const char*, Fill> bad_keys[] = {
        {"map_key_negative_fixint", [](Writer& w) { w.fixint(-1); }},
        {"map_key_nil", [](Writer& w) { w.nil(); }},
        {"map_key_bool", [](Writer& w) { w.boolean(true); }},
        {"map_key_float", [](Writer& w) { w.f32(0.0f); }},
        {"map_key_array", [](Writer& w) { w.array(1).uint(0); }},
        {"map_key_map", [](Writer& w) { w.map(0); }},
        {"map_key_ext", [](Writer& w) { w.fixext1(1, 0); }},
    };
    // Each bad key goes in as a seventh entry with a nil value, so the key is the only fault.
    for (const auto& [name, key] : bad_keys) add(name, frame_map_plus({{key, [](Writer& w) { w.nil(); }}}), BAD_KEY);
    // Skipping still parses the value, so an unused byte inside an unknown field fails the frame.
    add("unknown_key_value_with_unused_byte", frame_map_plus({named("extra", [](Writer& w) { w.array(1).byte(0xc1); })}), "the unused byte 0xc1");
    // A str32 header that declares 2^32 − 1 bytes with none behind it. Skipping checks the length
    // against the bytes left.
    add("unknown_key_value_truncated_str32", frame_map_plus({named("extra", [](Writer& w) { w.byte(0xdb).be(0xffffffffu, 4); })}), "unexpected end of input");

    // Integers.
    add("num_players_uint16_4", frame_map_with("num_players", [](Writer& w) { w.u16(4); }), OK,
        [](const SpectatorFrame& f) { EXPECT_EQ(f.num_players, 4); });
    // num_players is one byte wide, so 300 does not fit.
    add("num_players_uint16_300", frame_map_with("num_players", [](Writer& w) { w.u16(300); }), "integer out of range");
    // Signed encodings are accepted for values that fit, unlike for map keys.
    add("num_players_int8_4", frame_map_with("num_players", [](Writer& w) { w.i8(4); }), OK,
        [](const SpectatorFrame& f) { EXPECT_EQ(f.num_players, 4); });
    add("num_players_negative", frame_map_with("num_players", [](Writer& w) { w.fixint(-1); }), "integer out of range");
    // A whole-valued float is still not an integer.
    add("num_players_float", frame_map_with("num_players", [](Writer& w) { w.f32(4.0f); }), "expected an integer");
    add("num_players_nil", frame_map_with("num_players", [](Writer& w) { w.nil(); }), "expected an integer");
    add("num_players_bool", frame_map_with("num_players", [](Writer& w) { w.boolean(true); }), "expected an integer");
    add("tick_int64_positive", frame_map_with("tick", [](Writer& w) { w.i64(5); }), OK,
        [](const SpectatorFrame& f) { EXPECT_EQ(f.tick, 5u); });
    // tick takes the full unsigned 64-bit range.
    add("tick_uint64_max", frame_map_with("tick", [](Writer& w) { w.u64(UINT64_MAX); }), OK,
        [](const SpectatorFrame& f) { EXPECT_EQ(f.tick, UINT64_MAX); });
    // tick is unsigned, so -1 fails even in a 64-bit encoding.
    add("tick_int64_negative", frame_map_with("tick", [](Writer& w) { w.i64(-1); }), "integer out of range");
    // Entity field 5 is hp, a signed 32-bit value; INT32_MIN is its lower end.
    add("hp_int32_min", frame_map_with("entities", entity_with_field(5, [](Writer& w) { w.i32(INT32_MIN); })), OK,
        [](const SpectatorFrame& f) { EXPECT_EQ(f.entities.at(0).hp, INT32_MIN); });
    // 2^31 is one past INT32_MAX, although a uint32 can hold it.
    add("hp_uint32_2pow31", frame_map_with("entities", entity_with_field(5, [](Writer& w) { w.u32(1u << 31); })), "integer out of range");
    add("hp_int64_below_i32", frame_map_with("entities", entity_with_field(5, [](Writer& w) { w.i64(int64_t{INT32_MIN} - 1); })), "integer out of range");

    // Floats and booleans.
    add("f32_from_f64_rounded", frame_map_with("entities", entity_with_field(3, [](Writer& w) { w.f64(0.1); })), OK,
        [](const SpectatorFrame& f) { EXPECT_EQ(std::bit_cast<uint32_t>(f.entities.at(0).x), std::bit_cast<uint32_t>(0.1f)); });
    // Field 3 is x. 16,777,217 is 2^24 + 1, which a float cannot hold, so it becomes 16,777,216.
    add("f32_from_uint", frame_map_with("entities", entity_with_field(3, [](Writer& w) { w.u32(16777217); })), OK,
        [](const SpectatorFrame& f) { EXPECT_EQ(f.entities.at(0).x, 16777216.0f); });
    add("f32_from_negative_int", frame_map_with("entities", entity_with_field(3, [](Writer& w) { w.i16(-300); })), OK,
        [](const SpectatorFrame& f) { EXPECT_EQ(f.entities.at(0).x, -300.0f); });
    // Integers convert to f32, but a boolean does not.
    add("f32_from_bool", frame_map_with("entities", entity_with_field(3, [](Writer& w) { w.boolean(false); })), "expected a float");
    add("f32_from_str", frame_map_with("entities", entity_with_field(3, [](Writer& w) { w.str("1"); })), "expected a float");
    // Field 8 is spawn_active; the integer 1 is not taken as true.
    add("bool_from_int", frame_map_with("entities", entity_with_field(8, [](Writer& w) { w.uint(1); })), "expected a boolean");
    add("bool_from_nil", frame_map_with("entities", entity_with_field(8, [](Writer& w) { w.nil(); })), "expected a boolean");

    // Enumerations.
    add("kind_name", frame_map_with("entities", entity_with_kind([](Writer& w) { w.str("Projectile"); })), OK, kind_is(EntityKind::Projectile));
    // Bare index 9 names Projectile, the same variant as by name.
    add("kind_index", frame_map_with("entities", entity_with_kind([](Writer& w) { w.uint(9); })), OK, kind_is(EntityKind::Projectile));
    add("kind_index_uint64", frame_map_with("entities", entity_with_kind([](Writer& w) { w.u64(9); })), OK, kind_is(EntityKind::Projectile));
    // A one-entry map with the name as key and nil as value decodes like the bare name.
    add("kind_map_name", frame_map_with("entities", entity_with_kind([](Writer& w) { w.map(1).str("Projectile").nil(); })), OK, kind_is(EntityKind::Projectile));
    add("kind_bin_name", frame_map_with("entities", entity_with_kind([](Writer& w) { w.bin("UnitCircle"); })), OK, kind_is(EntityKind::UnitCircle));
    add("kind_map_bin_name", frame_map_with("entities", entity_with_kind([](Writer& w) { w.map(1).bin("UnitTriangle").nil(); })), OK, kind_is(EntityKind::UnitTriangle));
    add("kind_map_index", frame_map_with("entities", entity_with_kind([](Writer& w) { w.map(1).uint(9).nil(); })), OK, kind_is(EntityKind::Projectile));
    // Inside a variant map, a signed encoding of index 8 is accepted, unlike the bare index below.
    add("kind_map_int8_index", frame_map_with("entities", entity_with_kind([](Writer& w) { w.map(1).i8(8).nil(); })), OK, kind_is(EntityKind::BuildingArrowTower));
    add("kind_lower_case", frame_map_with("entities", entity_with_kind([](Writer& w) { w.str("projectile"); })), "unknown variant name");
    // 9 is the highest index accepted, so 10 is past the last variant.
    add("kind_index_10", frame_map_with("entities", entity_with_kind([](Writer& w) { w.uint(10); })), "variant index out of range");
    // A bare variant index must use an unsigned encoding.
    add("kind_bare_int8_index", frame_map_with("entities", entity_with_kind([](Writer& w) { w.i8(9); })), "expected a variant");
    add("kind_map_negative_index", frame_map_with("entities", entity_with_kind([](Writer& w) { w.map(1).fixint(-1).nil(); })), "variant index out of range");
    add("kind_map_index_10", frame_map_with("entities", entity_with_kind([](Writer& w) { w.map(1).i16(10).nil(); })), "variant index out of range");
    // A data-less variant's map value must be nil.
    add("kind_map_value_not_nil", frame_map_with("entities", entity_with_kind([](Writer& w) { w.map(1).str("Projectile").uint(0); })), "a variant without data must map to nil");
    add("kind_map_two_entries", frame_map_with("entities", entity_with_kind([](Writer& w) { w.map(2).str("Projectile").nil().str("UnitSquare").nil(); })), "a variant map must hold exactly one entry");
    add("kind_map_empty", frame_map_with("entities", entity_with_kind([](Writer& w) { w.map(0); })), "a variant map must hold exactly one entry");
    add("kind_float", frame_map_with("entities", entity_with_kind([](Writer& w) { w.f32(9.0f); })), "expected a variant");
    // The fourth metadata field is player_type, and index 1 gives Bot.
    add("player_type_index", frame_with_meta([](Writer& w) { w.array(4).uint(1).uint(0).str("ann").uint(2); }), OK,
        [](const SpectatorFrame& f) { EXPECT_EQ(f.player_meta.at(0)->player_type, PlayerType::Bot); });
    add("player_type_map_name", frame_with_meta([](Writer& w) { w.array(4).uint(1).uint(0).str("ann").map(1).str("human_bot").nil(); }), OK,
        [](const SpectatorFrame& f) { EXPECT_EQ(f.player_meta.at(0)->player_type, PlayerType::HumanBot); });
    // PlayerType names match exactly, so a capitalised name is unknown.
    add("player_type_capitalised", frame_with_meta([](Writer& w) { w.array(4).uint(1).uint(0).str("ann").str("Human"); }), "unknown variant name");
    add("player_type_index_3", frame_with_meta([](Writer& w) { w.array(4).uint(1).uint(0).str("ann").uint(3); }), "variant index out of range");

    // Optional fields and defaults.
    add("meta_two_element_array", frame_with_meta([](Writer& w) { w.array(2).uint(0).uint(0); }), OK, [](const SpectatorFrame& f) {
        // Two fields are the fewest a metadata record takes; display_name defaults to empty and
        // player_type to Human.
        ASSERT_TRUE(f.player_meta.at(0).has_value());
        EXPECT_EQ(f.player_meta[0]->display_name, "");
        EXPECT_EQ(f.player_meta[0]->player_type, PlayerType::Human);
    });
    // One field is below the two-field minimum.
    add("meta_one_element_array", frame_with_meta([](Writer& w) { w.array(1).uint(0); }), "record array with too few fields");
    // A nil fifth field is one past the four metadata fields.
    add("meta_five_element_array", frame_with_meta([](Writer& w) { w.array(5).uint(0).uint(0).str("").uint(0).nil(); }), "record array with too many fields");
    add("meta_nil_then_map", frame_array(13, [](Writer& w) {
            defaults_through_betting(w);
            // Entry 0 is nil and becomes none. Entry 1 is a map by names without player_type, and
            // its name is given as bin.
            w.array(2).nil().map(3).str("player_id").uint(1).str("team_id").uint(1).str("display_name").bin("Bo");
        }), OK, [](const SpectatorFrame& f) {
            ASSERT_EQ(f.player_meta.size(), 2u);
            EXPECT_FALSE(f.player_meta[0].has_value());
            EXPECT_EQ(f.player_meta[1]->display_name, "Bo");
        });
    // A nil betting field becomes none.
    add("betting_nil", frame_map_with("betting", [](Writer& w) { w.nil(); }), OK,
        [](const SpectatorFrame& f) { EXPECT_FALSE(f.betting.has_value()); });
    add("betting_record", frame_map_with("betting", [](Writer& w) {
            // Five fields: pot 500 from a uint32 in field 1, current_bet -20 in field 2, and field
            // 4 a players list with one three-field entry.
            w.array(5).uint(1).u32(500).integer(-20).uint(0).array(1).array(3).integer(900).integer(100).uint(3);
        }), OK, [](const SpectatorFrame& f) {
            ASSERT_TRUE(f.betting.has_value());
            EXPECT_EQ(f.betting->pot, 500u);
            EXPECT_EQ(f.betting->current_bet, -20);
            EXPECT_EQ(f.betting->players, (std::vector<SpectatorBettingPlayer>{{900, 100, 3}}));
        });
    // Four fields leave out the players list, which the record requires.
    add("betting_missing_players", frame_map_with("betting", [](Writer& w) { w.array(4).uint(1).uint(0).uint(0).uint(0); }), "record array with too few fields");
    // Integer x and y convert to f32. A map may leave out the controller, which becomes none.
    add("node_map_without_controller", frame_with_node([](Writer& w) { w.map(3).str("x").uint(1).str("y").uint(2).str("richness").f64(1.5); }), OK,
        [](const SpectatorFrame& f) { EXPECT_EQ(f.resource_nodes, (std::vector<ResourceNodeState>{{1.0f, 2.0f, 1.5f, std::nullopt}})); });
    // In array form the controller slot must be present, even though nil is allowed there.
    add("node_array_3", frame_with_node([](Writer& w) { w.array(3).uint(1).uint(2).f64(1.5); }), "record array with too few fields");
    add("node_array_4_nil", frame_with_node([](Writer& w) { w.array(4).uint(1).uint(2).f64(1.5).nil(); }), OK,
        [](const SpectatorFrame& f) { EXPECT_FALSE(f.resource_nodes.at(0).controlled_by.has_value()); });
    add("node_array_4_seat", frame_with_node([](Writer& w) { w.array(4).uint(1).uint(2).f64(1.5).uint(3); }), OK,
        [](const SpectatorFrame& f) { EXPECT_EQ(f.resource_nodes.at(0).controlled_by, std::optional<uint8_t>(3)); });
    // The controller is a one-byte seat, so 256 does not fit.
    add("node_controller_256", frame_with_node([](Writer& w) { w.array(4).uint(1).uint(2).f64(1.5).u16(256); }), "integer out of range");
    add("star_array_6", frame_with_star([](Writer& w) { star_fields(w, 6); }), OK, [](const SpectatorFrame& f) {
        // Fields 6 to 8 were not written and take 0.0f, 0 and 0.
        EXPECT_EQ(f.stars, (std::vector<StarState>{{4, 1.0f, 2.0f, 50, 60, 2, 0.0f, 0, 0}}));
    });
    add("star_array_9", frame_with_star([](Writer& w) { star_fields(w, 9); }), OK,
        [](const SpectatorFrame& f) { EXPECT_EQ(f.stars.at(0).last_damage_tick, 9u); });
    add("star_array_5", frame_with_star([](Writer& w) { star_fields(w, 5); }), "record array with too few fields");
    add("star_array_10", frame_with_star([](Writer& w) { star_fields(w, 10); }), "record array with too many fields");
    // nil is not accepted where a record is expected.
    add("entity_element_nil", frame_map_with("entities", [](Writer& w) { w.array(1).nil(); }), "expected a record");

    // Text.
    add("text_bin_utf8", frame_map_with("events", [](Writer& w) {
            // Multi-byte UTF-8 given as bin is accepted as text.
            w.array(1).array(6).bin("k").bin("\xc3\xa9t\xc3\xa9").f32(0).f32(0).uint(0).uint(3);
        }), OK, [](const SpectatorFrame& f) { EXPECT_EQ(f.events.at(0).message, "\xc3\xa9t\xc3\xa9"); });
    add("text_str_invalid_utf8", frame_map_with("events", [](Writer& w) {
            // A lead byte followed by a plain ASCII byte is not a valid sequence.
            w.array(1).array(6).str("k").str("\xc3(").f32(0).f32(0).uint(0).uint(3);
        }), "text is not valid UTF-8");
    add("text_bin_invalid_utf8", frame_map_with("events", [](Writer& w) {
            // bin text is checked for UTF-8 just as str text is.
            w.array(1).array(6).str("k").bin("\xed\xa0\x80").f32(0).f32(0).uint(0).uint(3);
        }), "text is not valid UTF-8");
    add("text_from_int", frame_map_with("events", [](Writer& w) {
            // An integer cannot stand in for text.
            w.array(1).array(6).str("k").uint(1).f32(0).f32(0).uint(0).uint(3);
        }), "expected text");

    // Lists as bin, fixed-size arrays.
    add("list_from_bin", frame_map_with("player_bankrolls", [](Writer& w) { w.bin("\x01\xff"); }), OK,
        [](const SpectatorFrame& f) { EXPECT_EQ(f.player_bankrolls, (std::vector<int32_t>{1, 255})); });
    // An empty bin is an empty list, whatever the element type.
    add("records_from_empty_bin", frame_map_with("entities", [](Writer& w) { w.bin(""); }), OK,
        [](const SpectatorFrame& f) { EXPECT_TRUE(f.entities.empty()); });
    // A bin's bytes decode as integers, which cannot be records.
    add("records_from_bin", frame_map_with("entities", [](Writer& w) { w.bin("\x01"); }), "expected a record");
    // A map is not accepted in place of a list.
    add("list_from_map", frame_map_with("entities", [](Writer& w) { w.map(0); }), "expected a list");
    // Six bin bytes fill the six upgrade levels in order.
    add("upgrades_bin_6", frame_map_with("entities", entity_with_upgrades([](Writer& w) { w.bin("\x01\x02\x03\x04\x05\x06"); })), OK,
        [](const SpectatorFrame& f) { EXPECT_EQ(f.entities.at(0).upgrade_levels, (std::array<uint8_t, 6>{1, 2, 3, 4, 5, 6})); });
    // A list read from bin must also match the fixed length.
    add("upgrades_bin_5", frame_map_with("entities", entity_with_upgrades([](Writer& w) { w.bin("\x01\x02\x03\x04\x05"); })), "fixed-size array of the wrong length");
    add("upgrades_array_5", frame_map_with("entities", entity_with_upgrades([](Writer& w) { w.array(5).uint(0).uint(0).uint(0).uint(0).uint(0); })), "fixed-size array of the wrong length");
    add("upgrades_array_7", frame_map_with("entities", entity_with_upgrades([](Writer& w) { w.array(7).uint(0).uint(0).uint(0).uint(0).uint(0).uint(0).uint(0); })), "fixed-size array of the wrong length");
    // Each upgrade level is one byte wide, so 256 does not fit.
    add("upgrades_value_256", frame_map_with("entities", entity_with_upgrades([](Writer& w) { w.array(6).uint(0).uint(0).uint(0).uint(0).uint(0).u16(256); })), "integer out of range");

    // Nesting: the frame map is one open container, so 1,022 arrays inside a skipped value
    // reach the limit and 1,023 pass it.
    add("depth_1023_in_skipped_value", frame_map_plus({named("extra", nested_arrays(1022))}), OK);
    // The frame map plus 1,023 arrays makes 1,024 open at once.
    add("depth_1024_in_skipped_value", frame_map_plus({named("extra", nested_arrays(1023))}), "more than 1023 arrays and maps open at once");
    // Levels being decoded count as well: frame, entities list and entity map are three.
    add("depth_1023_below_entity", entity_depth_case(1020), OK);
    // Three decoded levels plus 1,021 arrays is one past the limit.
    add("depth_1024_below_entity", entity_depth_case(1021), "more than 1023 arrays and maps open at once");

    // Hostile lengths: declared counts far beyond the bytes that follow.
    add("entities_array32_huge", [] {
            Writer w;
            w.array(6).uint(7);
            entity_with_field(0, [](Writer& w) { w.uint(5); })(w);
            w.bytes[2] = 0xdd;  // the one-element list header becomes array 32 of 2^32 - 1
            // The four 0xff bytes become the array32 count; one entity follows where 2^32 − 1 are
            // declared, so the input ends first instead of a huge reservation being made.
            w.bytes.insert(w.bytes.begin() + 3, {0xff, 0xff, 0xff, 0xff});
            return w.bytes;
        }(), "unexpected end of input");
    // The list's one element is a record map that declares 2^32 − 1 entries with nothing after it.
    add("entities_map32_huge", frame_map_with("entities", [](Writer& w) { w.array(1).map32(0xffffffffu); }), "unexpected end of input");
    // A bin32 header for a list, declaring 2^32 − 1 bytes with none present.
    add("bankrolls_bin32_huge", frame_map_with("player_bankrolls", [](Writer& w) { w.byte(0xc6).be(0xffffffffu, 4); }), "unexpected end of input");
    // The display name declares nearly 4 GiB and supplies three bytes.
    add("name_str32_huge", frame_with_meta([](Writer& w) { w.array(3).uint(0).uint(0).byte(0xdb).be(0xfffffff0u, 4).raw("abc"); }), "unexpected end of input");
    // The frame map itself declares 2^32 − 1 entries and holds one.
    add("frame_map32_huge", [] { Writer w; w.map32(0xffffffffu).str("tick").uint(1); return w.bytes; }(), "unexpected end of input");

    // Lists indexed by seat hold at most 256 entries; the declared count alone decides.
    constexpr const char* TOO_MANY_SEATS = "more entries than a match has seats";
    // 256 entries is the most a seat list may hold.
    add("meta_256_nils", msgpack_test::nil_metadata_frame(256), OK,
        [](const SpectatorFrame& f) { EXPECT_EQ(f.player_meta.size(), 256u); });
    add("meta_257_nils", msgpack_test::nil_metadata_frame(257), TOO_MANY_SEATS);
    add("bankrolls_bin_256", frame_map_with("player_bankrolls", [](Writer& w) { w.bin(std::string(256, '\x07')); }), OK,
        [](const SpectatorFrame& f) { EXPECT_EQ(f.player_bankrolls, std::vector<int32_t>(256, 7)); });
    add("bankrolls_bin_257", frame_map_with("player_bankrolls", [](Writer& w) { w.bin(std::string(257, '\x07')); }), TOO_MANY_SEATS);
    // An array16 header of 257 with no elements fails on the seat limit, not on end of input,
    // because the count is checked before any element.
    add("resources_257_declared", frame_map_with("resources", [](Writer& w) { w.array16(257); }), TOO_MANY_SEATS);
    add("buffs_257_declared", frame_map_with("player_buffs", [](Writer& w) { w.array16(257); }), TOO_MANY_SEATS);
    add("betting_players_257", frame_map_with("betting", [](Writer& w) {
            // Unlike the cases above, all 257 player entries are present and valid, so only the
            // count is wrong.
            w.array(5).uint(1).uint(0).uint(0).uint(0).array16(257);
            for (int i = 0; i < 257; ++i) w.array(3).uint(0).uint(0).uint(0);
        }), TOO_MANY_SEATS);
    // Other lists are not seat lists: 257 stars or items of one seat are fine.
    add("items_257", msgpack_test::empty_items_frame(257), OK,
        [](const SpectatorFrame& f) { EXPECT_EQ(f.player_buffs.at(0).collected_items.size(), 257u); });
    // The hostile lists near the fuzzers' 64 KiB: small messages stay within the fixed allowance.
    add("meta_nils_64k", msgpack_test::nil_metadata_frame(65000), TOO_MANY_SEATS);
    // At 32 bytes per name, 65,000 names take about 2 MB, far inside the 16 MiB fixed allowance.
    add("items_empty_names_64k", msgpack_test::empty_items_frame(65000), OK,
        [](const SpectatorFrame& f) { EXPECT_EQ(f.player_buffs.at(0).collected_items.size(), 65000u); });
    // At 88 bytes per event, 9,000 events take about 792 KB.
    add("events_empty_64k", msgpack_test::empty_events_frame(9000), OK,
        [](const SpectatorFrame& f) { EXPECT_EQ(f.events.size(), 9000u); });
    return cases;
}

TEST(DecodeSpectatorFrame, FixtureTable) {
    // Each case is traced by name, so a failure shows which fixture broke.
    for (const Case& c : fixture_cases()) {
        SCOPED_TRACE(c.name);
        const Decoded<SpectatorFrame> d = decode_spectator_frame(c.bytes);
        if (c.rejection != OK) {
            ASSERT_TRUE(std::holds_alternative<DecodeError>(d)) << "accepted a message the rules reject";
            // Matched as a suffix because the message starts with the byte offset, as in "at byte
            // 59: ...".
            EXPECT_THAT(std::get<DecodeError>(d).message, ::testing::EndsWith(c.rejection));
            continue;
        }
        // An accepted case that fails to decode is reported with its error, and the loop moves on
        // to the next case.
        if (const auto* e = std::get_if<DecodeError>(&d)) {
            ADD_FAILURE() << "rejected: " << e->message;
            continue;
        }
        if (c.check) c.check(std::get<SpectatorFrame>(d));
    }
}

SpectatorFrame rich_frame() {
    // Every field is set away from its default: negative values and values wider than 16 bits,
    // empty strings, a default second PlayerBuffsState, a none metadata entry and a node without
    // controller. A form that drops or misreads any field therefore breaks the equality.
    SpectatorFrame f;
    f.tick = 123456789012ull;
    f.entities = {
        {1, 0, EntityKind::UnitCatapult, 10.25f, -4.5f, 80, 100, 1.5f, false, {}, UNIT_FLAG_ATTACKING},
        {2, 7, EntityKind::BuildingTriables, 500.0f, 600.0f, 1400, 1500, 3.0f, true, {1, 2, 0, 0, 3, 1}, 0},
        {3, 1, EntityKind::Projectile, 1.0f, 2.0f, -1082130432, 1065353216, 0.0f, false, {30, 4, 10, 0, 0, 0}, PROJECTILE_FLAG_SHELL},
    };
    f.resources = {{350}, {-2}, {70000}};
    f.events = {{"kill", "P1 lost a unit", 3.0f, 4.0f, 1, 99}, {"", "", 0.0f, 0.0f, 0, 0}};
    f.map_seed = 0xfeedfacecafebeefull;
    f.num_players = 3;
    f.stars = {{40, 100.0f, 200.0f, 500, 600, 2, 0.75f, 12, 88}};
    PlayerBuffsState b;
    b.extra_projectiles = 2;
    b.ballistics = true;
    b.damage_mult = {1.25f, 1.0f, 0.5f};
    b.speed_mult = {1.0f, 2.0f, 3.0f};
    b.armor = {-1, 0, 70000};
    b.spawn_rate_mult = {1.5f, 1.5f, 1.5f};
    b.hp_mult = {0.25f, 4.0f, 1.0f};
    b.collected_items = {"Sharp Edges", "Boots"};
    b.circle_range_mult = 1.1f;
    b.circle_fire_speed_mult = 0.9f;
    b.splash_damage = true;
    b.cleave = {true, false, true};
    b.resource_rate_mult = 2.0f;
    b.health_regen = 3;
    b.vision_mult = 1.5f;
    // The second seat keeps every buff at its default.
    f.player_buffs = {b, PlayerBuffsState{}};
    f.resource_nodes = {{1.0f, 2.0f, 1.5f, std::nullopt}, {3.0f, 4.0f, 0.5f, 2}};
    f.dropped_items = {{77, 5.0f, 6.0f, 14, 2, 1.5f, -3, 3}};
    f.phase = 3;
    // Phase 3 is Betting, shown together with a betting round of three players.
    f.betting = SpectatorBettingState{2, 1500, 200, 1, {{900, 100, 1}, {0, 300, 4}, {1200, 0, 3}}};
    f.player_meta = {PlayerMeta{0, 0, "Ann", PlayerType::HumanBot}, std::nullopt, PlayerMeta{2, 1, "", PlayerType::Bot}};
    f.player_bankrolls = {9000, -1, 0};
    return f;
}

// Messages as big as the feed lets through, each made of the smallest elements of one list: one
// byte can become a 56-byte metadata entry, a 32-byte text or (7 bytes) an 88-byte event.
TEST(DecodeSpectatorFrame, LargeMessagesDecodeWithinABudgetOfTheirSize) {
    constexpr const char* OVER_BUDGET = "the message decodes to more memory than its size allows";
    // Items: 4 Mi one-byte names make a message of about 4 Mi, with a budget of 16 + 16 = 32 Mi
    // against 4 Mi × 32 = 128 Mi needed. Half a Mi needs 16 Mi against a budget of about 18 Mi.
    constexpr size_t Mi = size_t{1} << 20;
    const struct {
        const char* name;
        std::function<Bytes()> make;
        const char* rejection;
    } cases[] = {
        {"64 MiB of nil metadata", [] { return msgpack_test::nil_metadata_frame(64 * Mi); }, "more entries than a match has seats"},
        // The budget: 16 MiB plus 4 bytes per byte, against 32 bytes per empty name ...
        {"4 Mi empty item names", [] { return msgpack_test::empty_items_frame(4 * Mi); }, OVER_BUDGET},
        {"half a Mi empty item names", [] { return msgpack_test::empty_items_frame(Mi / 2); }, OK},
        // ... and 88 bytes per 7-byte event.
        {"1 Mi empty events", [] { return msgpack_test::empty_events_frame(Mi); }, OVER_BUDGET},
        {"200 Ki empty events", [] { return msgpack_test::empty_events_frame(200 * 1024); }, OK},
        // Fifty times the units of a full match, in fewer bytes than any server writes them: they
        // decode to more than the fixed allowance, yet within the budget.
        {"600,000 units in their smallest encoding", [] { return msgpack_test::smallest_units_frame(600'000); }, OK},
    };
    // Events: 1 Mi × 7 bytes is about 7 Mi, giving a budget of 44 Mi against 88 Mi needed; 200 Ki
    // is about 1.37 Mi, giving about 21.5 Mi against 17.2 Mi. Units: 600,000 × 36 is about 20.6
    // Mi, over the fixed allowance, but at least 18 bytes each gives a budget of at least 57 Mi.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded<SpectatorFrame> d = decode_spectator_frame(c.make());
        if (c.rejection != OK) {
            ASSERT_TRUE(std::holds_alternative<DecodeError>(d)) << "accepted";
            EXPECT_THAT(std::get<DecodeError>(d).message, ::testing::EndsWith(c.rejection));
            continue;
        }
        // The streamed error is read only if the expectation fails, which is when d holds a
        // DecodeError.
        EXPECT_TRUE(std::holds_alternative<SpectatorFrame>(d)) << std::get<DecodeError>(d).message;
    }
}

TEST(DecodeSpectatorFrame, EveryFieldRoundTripsInEachForm) {
    const SpectatorFrame want = rich_frame();
    // MapIndexes keys every record by field index instead of by name.
    for (const Form form : {Form::Array, Form::MapNames, Form::MapIndexes}) {
        SCOPED_TRACE(static_cast<int>(form));
        const Decoded<SpectatorFrame> d = decode_spectator_frame(msgpack_test::encode_frame(want, form));
        // As above, the error is read only when decoding failed.
        ASSERT_TRUE(std::holds_alternative<SpectatorFrame>(d)) << std::get<DecodeError>(d).message;
        EXPECT_EQ(std::get<SpectatorFrame>(d), want);
    }
}

TEST(DecodeSpectatorFrame, EveryTruncationIsRejected) {
    // Only the array and name-keyed forms are cut.
    for (const Form form : {Form::Array, Form::MapNames}) {
        const Bytes whole = msgpack_test::encode_frame(rich_frame(), form);
        // Every proper prefix, from empty up to one byte short of the whole message, must fail.
        for (size_t n = 0; n < whole.size(); ++n) {
            const Decoded<SpectatorFrame> d = decode_spectator_frame(std::span(whole.data(), n));
            ASSERT_TRUE(std::holds_alternative<DecodeError>(d)) << "accepted the first " << n << " bytes";
        }
    }
}

TEST(DecodeSpectatorFrame, ErrorNamesTheRuleAndOffset) {
    // Byte 59 is where the repeated tick key starts, taking one-byte headers for short names and
    // small numbers. The map header takes 1 byte and the six entries 6 + 10 + 11 + 8 + 10 + 13
    // bytes.
    const Decoded<SpectatorFrame> d = decode_spectator_frame(frame_map_plus({named("tick", [](Writer& w) { w.uint(8); })}));
    ASSERT_TRUE(std::holds_alternative<DecodeError>(d));
    EXPECT_EQ(std::get<DecodeError>(d).message, "at byte 59: a field given twice");
}

TEST(SpectatorPhaseLabel, NamesEachPhaseAndUnknown) {
    // 5 and 255 lie outside the enumeration and read as Unknown.
    const struct { uint8_t phase; const char* want; } cases[] = {
        {0, "Waiting for Players"}, {1, "Mulligan"}, {2, "Running"}, {3, "Betting"}, {4, "Ended"},
        {5, "Unknown"}, {255, "Unknown"},
    };
    for (const auto& c : cases) EXPECT_EQ(spectator_phase_label(c.phase), c.want) << int(c.phase);
}

// The fuzz target starts from these fixtures; the seed folder must hold each one as it is now.
// QUILLROW_WRITE_FUZZ_SEEDS=1 rewrites the folder after a change to the table.
TEST(DecodeSpectatorFrame, FuzzSeedsAreTheFixtures) {
    // QUILLROW_SOURCE_DIR must be defined when the test is built; the seeds live in the source
    // tree, not the build tree.
    const std::filesystem::path dir = std::filesystem::path(QUILLROW_SOURCE_DIR) / "fuzz/corpus/spectator_frame_fuzz";
    // Any value of the variable, even an empty one, selects write mode.
    const bool write = std::getenv("QUILLROW_WRITE_FUZZ_SEEDS") != nullptr;
    if (write) std::filesystem::create_directories(dir);
    for (const Case& c : fixture_cases()) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = dir / (c.name + ".msgpack");
        if (write) {
            // Write mode only writes each seed and compares nothing in that run.
            std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
            continue;
        }
        std::ifstream in(file, std::ios::binary);
        ASSERT_TRUE(in) << "missing seed " << file << " (run with QUILLROW_WRITE_FUZZ_SEEDS=1)";
        // Reads the whole file as bytes for an exact comparison with the fixture.
        const Bytes have{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(have, c.bytes) << "seed " << file << " is stale (run with QUILLROW_WRITE_FUZZ_SEEDS=1)";
    }
}

}  // namespace
}  // namespace quill
