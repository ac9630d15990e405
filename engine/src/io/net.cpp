// Binary form of the match protocol: fields in order, little-endian, u64 counts, u32 variant tags.
#include "io/net.h"

#include <algorithm>
#include <bit>

#include "core/bytes.h"

namespace quill {

// Reduces the value modulo ENTITY_KIND_COUNT, so any EntityKind, even one outside the named range,
// yields an entry of ENTITY_KIND_NAMES rather than an index past its end.
const char* entity_kind_name(EntityKind k) {
    return ENTITY_KIND_NAMES[static_cast<size_t>(k) % ENTITY_KIND_COUNT].data();  // literals: NUL-terminated
}

// Same modulo guard, over PLAYER_TYPE_NAMES.
const char* player_type_name(PlayerType t) {
    return PLAYER_TYPE_NAMES[static_cast<size_t>(t) % PLAYER_TYPE_COUNT].data();
}

// Reinterprets the float's bits as an int32, and velocity_from_bits reverses it. A round trip
// gives back the exact bit pattern, -0.0 and NaN payloads included.
int32_t velocity_bits(float v) { return std::bit_cast<int32_t>(v); }
float velocity_from_bits(int32_t bits) { return std::bit_cast<float>(bits); }

namespace {

// ---- Encoding: one template serves both passes, counting and writing. ----

struct SizeSink {
    // Counting sink for the first encoding pass: each method adds the width the binary form gives
    // that type, and n ends as the message length. string counts an 8-byte length, then the bytes,
    // so "abc" adds 11.
    size_t n = 0;
    void u8(uint8_t) { n += 1; }
    void boolean(bool) { n += 1; }
    void u16(uint16_t) { n += 2; }
    void u32(uint32_t) { n += 4; }
    void i32(int32_t) { n += 4; }
    void u64(uint64_t) { n += 8; }
    void f32(float) { n += 4; }
    void string(std::string_view s) { n += 8 + s.size(); }
};

// Each put overload picks the sink call by the value's exact type, so a field's declared type
// fixes its wire width. The four enums go out as u32 indexes.
template <typename S> void put(S& s, uint8_t v) { s.u8(v); }
template <typename S> void put(S& s, bool v) { s.boolean(v); }
template <typename S> void put(S& s, uint16_t v) { s.u16(v); }
template <typename S> void put(S& s, uint32_t v) { s.u32(v); }
template <typename S> void put(S& s, int32_t v) { s.i32(v); }
template <typename S> void put(S& s, uint64_t v) { s.u64(v); }
template <typename S> void put(S& s, float v) { s.f32(v); }
template <typename S> void put(S& s, const std::string& v) { s.string(v); }
template <typename S> void put(S& s, EntityKind v) { s.u32(static_cast<uint32_t>(v)); }
template <typename S> void put(S& s, PlayerType v) { s.u32(static_cast<uint32_t>(v)); }
template <typename S> void put(S& s, EliminationReason v) { s.u32(static_cast<uint32_t>(v)); }
template <typename S> void put(S& s, BetAction v) { s.u32(static_cast<uint32_t>(v)); }

// Record writers are declared before the container templates that call them.
template <typename S> void put(S& s, const GameResult& r);
template <typename S> void put(S& s, const EntityState& e);
template <typename S> void put(S& s, const EventMsg& e);
template <typename S> void put(S& s, const StarState& e);
template <typename S> void put(S& s, const PlayerMeta& e);
template <typename S> void put(S& s, const PlayerBuffsState& e);
template <typename S> void put(S& s, const DroppedItemState& e);
template <typename S> void put(S& s, const StartingItemWire& e);
template <typename S> void put(S& s, const ResourceNodeState& e);
template <typename S> void put(S& s, const PlayerBetSnapshot& e);
template <typename S> void put(S& s, const SidePotInfo& e);

template <typename S, typename T> void put(S& s, const std::vector<T>& v);
template <typename S, typename T, size_t N> void put(S& s, const std::array<T, N>& v);
template <typename S, typename T> void put(S& s, const std::optional<T>& v);

// Same layout as the generic vector: a u64 count, then one byte per flag.
template <typename S> void put(S& s, const std::vector<bool>& v) {
    s.u64(v.size());
    for (bool b : v) s.boolean(b);
}
// Every vector carries a u64 count before its elements, so an empty one is 8 zero bytes.
template <typename S, typename T> void put(S& s, const std::vector<T>& v) {
    s.u64(v.size());
    for (const T& e : v) put(s, e);
}
// Fixed arrays carry no count, since both sides know N from the type.
template <typename S, typename T, size_t N> void put(S& s, const std::array<T, N>& v) {
    for (const T& e : v) put(s, e);
}
// One tag byte: 1 when present, followed by the value, or 0 alone when absent.
template <typename S, typename T> void put(S& s, const std::optional<T>& v) {
    s.u8(v ? 1 : 0);
    if (v) put(s, *v);
}

// Writes the u32 alternative index, then a team byte only for a winner. The decoder reads 0 as
// winner, 1 as draw and 2 as abandoned, so these indexes must match the alternatives' order in
// GameResult.
template <typename S> void put(S& s, const GameResult& r) {
    s.u32(static_cast<uint32_t>(r.index()));
    if (const auto* w = std::get_if<GameResultWinner>(&r)) s.u8(w->team);
}

// Fields are written in declaration order with no names or tags. Each record writer must list its
// fields in the same order as the matching Decoder::get, since the format carries nothing else to
// tell them apart.
template <typename S> void put(S& s, const EntityState& e) {
    put(s, e.id); put(s, e.owner); put(s, e.kind); put(s, e.x); put(s, e.y); put(s, e.hp);
    put(s, e.max_hp); put(s, e.facing); put(s, e.spawn_active); put(s, e.upgrade_levels);
    put(s, e.flags);
}
template <typename S> void put(S& s, const EventMsg& e) {
    put(s, e.kind); put(s, e.message); put(s, e.x); put(s, e.y); put(s, e.player); put(s, e.tick);
}
template <typename S> void put(S& s, const StarState& e) {
    put(s, e.id); put(s, e.x); put(s, e.y); put(s, e.hp); put(s, e.max_hp); put(s, e.tier);
    put(s, e.facing); put(s, e.charge_ticks); put(s, e.last_damage_tick);
}
template <typename S> void put(S& s, const PlayerMeta& e) {
    put(s, e.player_id); put(s, e.team_id); put(s, e.display_name); put(s, e.player_type);
}
template <typename S> void put(S& s, const PlayerBuffsState& e) {
    put(s, e.extra_projectiles); put(s, e.ballistics); put(s, e.damage_mult); put(s, e.speed_mult);
    put(s, e.armor); put(s, e.spawn_rate_mult); put(s, e.hp_mult); put(s, e.collected_items);
    put(s, e.circle_range_mult); put(s, e.circle_fire_speed_mult); put(s, e.splash_damage);
    put(s, e.cleave); put(s, e.resource_rate_mult); put(s, e.health_regen); put(s, e.vision_mult);
}
template <typename S> void put(S& s, const DroppedItemState& e) {
    put(s, e.id); put(s, e.x); put(s, e.y); put(s, e.kind_id); put(s, e.unit_type);
    put(s, e.value_f); put(s, e.value_i); put(s, e.rarity);
}
template <typename S> void put(S& s, const StartingItemWire& e) {
    put(s, e.kind_id); put(s, e.unit_type); put(s, e.value_f); put(s, e.value_i); put(s, e.rarity);
}
template <typename S> void put(S& s, const ResourceNodeState& e) {
    put(s, e.x); put(s, e.y); put(s, e.richness); put(s, e.controlled_by);
}
template <typename S> void put(S& s, const PlayerBetSnapshot& e) {
    put(s, e.bankroll); put(s, e.committed); put(s, e.status);
}
template <typename S> void put(S& s, const SidePotInfo& e) {
    put(s, e.amount); put(s, e.eligible_players);
}
// The game state message has no variant tag of its own and starts straight with tick.
template <typename S> void put(S& s, const GameStateMessage& m) {
    put(s, m.tick); put(s, m.delta); put(s, m.entities); put(s, m.removed_ids); put(s, m.resources);
    put(s, m.all_resources); put(s, m.events); put(s, m.fow_grid); put(s, m.stars);
    put(s, m.resource_nodes); put(s, m.dropped_items); put(s, m.player_buffs);
}

// put_fields writes only an alternative's payload; put_variant writes the tag before it.
template <typename S> void put_fields(S& s, const sys::Welcome& v) { put(s, v.player_id); put(s, v.team_id); put(s, v.protocol_id); }
template <typename S> void put_fields(S& s, const sys::Reserved1& v) { put(s, v.data); }
template <typename S> void put_fields(S& s, const sys::Reserved2& v) { put(s, v.first); put(s, v.second); }
template <typename S> void put_fields(S& s, const sys::Reserved3& v) { put(s, v.number); put(s, v.text); }
template <typename S> void put_fields(S& s, const sys::LobbyState& v) {
    put(s, v.connected); put(s, v.ready); put(s, v.needed); put(s, v.total_slots); put(s, v.ai_slots);
}
template <typename S> void put_fields(S& s, const sys::GameStart& v) {
    put(s, v.tick); put(s, v.map_seed); put(s, v.players); put(s, v.num_players);
}
template <typename S> void put_fields(S& s, const sys::GameOver& v) { put(s, v.result); }
template <typename S> void put_fields(S& s, const sys::PlayerEliminated& v) { put(s, v.player_id); put(s, v.reason); }
template <typename S> void put_fields(S& s, const sys::FullState& v) { put(s, v.tick); put(s, v.entities); put(s, v.resources); }
template <typename S> void put_fields(S& s, const sys::MulliganPhase& v) { put(s, v.items); put(s, v.bankroll); }
template <typename S> void put_fields(S& s, const sys::MulliganUpdate& v) { put(s, v.items); put(s, v.bankroll); }
template <typename S> void put_fields(S& s, const sys::BettingRoundStart& v) {
    put(s, v.round); put(s, v.pot); put(s, v.current_bet); put(s, v.dealer); put(s, v.action_order);
    put(s, v.time_limit_secs); put(s, v.action_time_secs); put(s, v.players); put(s, v.first_actor);
}
template <typename S> void put_fields(S& s, const sys::BettingTurn& v) { put(s, v.player); put(s, v.extra); }
template <typename S> void put_fields(S& s, const sys::BetUpdate& v) {
    put(s, v.player); put(s, v.action); put(s, v.amount); put(s, v.pot); put(s, v.current_bet);
    put(s, v.next_action);
}
template <typename S> void put_fields(S& s, const sys::BettingRoundEnd& v) { put(s, v.pot); put(s, v.side_pots); }

template <typename S> void put_fields(S& s, const cmsg::MoveUnits& v) { put(s, v.unit_ids); put(s, v.x); put(s, v.y); put(s, v.attack); }
template <typename S> void put_fields(S& s, const cmsg::AttackTarget& v) { put(s, v.unit_ids); put(s, v.target_id); }
template <typename S> void put_fields(S& s, const cmsg::HaltUnits& v) { put(s, v.unit_ids); }
template <typename S> void put_fields(S& s, const cmsg::ToggleSpawn& v) { put(s, v.building_id); put(s, v.on); }
template <typename S> void put_fields(S& s, const cmsg::Upgrade& v) { put(s, v.building_id); put(s, v.upgrade); }
template <typename S> void put_fields(S& s, const cmsg::SetStance& v) { put(s, v.unit_ids); put(s, v.stance); }
template <typename S> void put_fields(S& s, const cmsg::SetSpacing& v) { put(s, v.unit_ids); put(s, v.spacing); }
template <typename S> void put_fields(S& s, const cmsg::Patrol& v) { put(s, v.unit_ids); put(s, v.x); put(s, v.y); }
// Alternatives with no fields encode as their tag alone.
template <typename S> void put_fields(S&, const cmsg::Reserved8&) {}
template <typename S> void put_fields(S&, const cmsg::Leave&) {}
template <typename S> void put_fields(S& s, const cmsg::Reserved10& v) { put(s, v.value); }
template <typename S> void put_fields(S&, const cmsg::CheckCall&) {}
template <typename S> void put_fields(S& s, const cmsg::Raise& v) { put(s, v.amount); }
template <typename S> void put_fields(S&, const cmsg::Fold&) {}
template <typename S> void put_fields(S&, const cmsg::AllIn&) {}
template <typename S> void put_fields(S& s, const cmsg::MulliganReroll& v) { put(s, v.indices); }
template <typename S> void put_fields(S&, const cmsg::MulliganKeep&) {}
template <typename S> void put_fields(S& s, const cmsg::Reserved17& v) { put(s, v.x); put(s, v.y); }
template <typename S> void put_fields(S& s, const cmsg::Reserved18& v) { put(s, v.data); }

// Writes the u32 alternative index, then that alternative's fields through std::visit. An
// alternative with no fields at index 3 would become 03 00 00 00.
template <typename S, typename... Ts> void put_variant(S& s, const std::variant<Ts...>& v) {
    s.u32(static_cast<uint32_t>(v.index()));
    std::visit([&](const auto& alt) { put_fields(s, alt); }, v);
}

// Calls write twice with the same value: first into a SizeSink to learn the length, then into a
// ByteWriter over a vector reserved to that length. write must therefore accept either sink, which
// is why callers pass generic lambdas.
template <typename T, typename Fn> std::vector<uint8_t> encode_two_pass(const T& value, Fn&& write) {
    SizeSink counter;
    write(counter, value);
    std::vector<uint8_t> out;
    out.reserve(counter.n);  // the one allocation
    ByteWriter w(out);
    write(w, value);
    return out;
}

// ---- Decoding ----

constexpr size_t MAX_RESERVE_BYTES = size_t{1} << 20;

// Reads the binary form from a ByteReader in wire order. Every get returns false on failure after
// recording a message, and the && chains in the record readers stop at the first false, so a
// failed decode leaves later fields untouched.
class Decoder {
public:
    explicit Decoder(std::span<const uint8_t> bytes) : r_(bytes) {}
    const std::string& error() const { return error_; }

    // Keeps only the first message, because callers up the chain also return false through here
    // and must not replace the original cause. Always returns false, so it can end a get.
    bool fail(std::string msg) {
        if (error_.empty()) error_ = std::move(msg);
        return false;
    }
    bool eof(const char* expected) { return fail(std::string("unexpected end of input, expected ") + expected); }

    // On short input, eof records what was expected, such as "unexpected end of input, expected
    // u32".
    bool get(uint8_t& v) { return r_.u8(v) || eof("u8"); }
    bool get(uint16_t& v) { return r_.u16(v) || eof("u16"); }
    bool get(uint32_t& v) { return r_.u32(v) || eof("u32"); }
    bool get(int32_t& v) { return r_.i32(v) || eof("i32"); }
    bool get(uint64_t& v) { return r_.u64(v) || eof("u64"); }
    bool get(float& v) { return r_.f32(v) || eof("f32"); }
    // Only bytes 0 and 1 are accepted; a 2 fails with an invalid value message instead of reading
    // as true.
    bool get(bool& v) {
        uint8_t b = 0;
        if (!r_.u8(b)) return eof("a boolean");
        if (b > 1) return fail("invalid value: integer `" + std::to_string(b) + "`, expected a boolean");
        v = b == 1;
        return true;
    }
    // Reads a u64 length, then takes that many bytes at once, failing if fewer remain. The bytes
    // must be valid UTF-8 before anything is assigned, so v stays unchanged on any failure.
    bool get(std::string& v) {
        uint64_t len = 0;
        if (!r_.u64(len)) return eof("a string");
        std::span<const uint8_t> bytes;
        if (!r_.take(len, bytes)) return eof("a string");
        if (!is_valid_utf8(bytes)) return fail("invalid value: byte string, expected a valid UTF-8 string");
        v.assign(bytes.begin(), bytes.end());
        return true;
    }
    // Reads a u32 index and requires idx < count: with a count of 3, index 3 is rejected.
    bool variant_index(uint32_t count, uint32_t& idx, const char* type_name) {
        if (!r_.u32(idx)) return eof((std::string("enum ") + type_name).c_str());
        if (idx >= count)
            return fail("invalid value: integer `" + std::to_string(idx) +
                        "`, expected variant index 0 <= i < " + std::to_string(count));
        return true;
    }
    // Casts only after the range check, so a decoded enum value is always below its count.
    template <typename E> bool get_enum(E& v, uint32_t count, const char* name) {
        uint32_t idx = 0;
        if (!variant_index(count, idx, name)) return false;
        v = static_cast<E>(idx);
        return true;
    }
    bool get(EntityKind& v) { return get_enum(v, ENTITY_KIND_COUNT, "EntityKind"); }
    bool get(PlayerType& v) { return get_enum(v, PLAYER_TYPE_COUNT, "PlayerType"); }
    bool get(EliminationReason& v) { return get_enum(v, ELIMINATION_REASON_COUNT, "EliminationReason"); }
    bool get(BetAction& v) { return get_enum(v, BET_ACTION_COUNT, "BetAction"); }

    template <typename T, size_t N> bool get(std::array<T, N>& v) {
        for (T& e : v)
            if (!get(e)) return false;
        return true;
    }
    // Tag 0 clears v. Tag 1 decodes into a temporary that replaces v only on success. Any other
    // tag fails.
    template <typename T> bool get(std::optional<T>& v) {
        uint8_t tag = 0;
        if (!r_.u8(tag)) return eof("option");
        if (tag > 1) return fail("invalid value: integer `" + std::to_string(tag) + "`, expected option tag 0 or 1");
        if (tag == 0) {
            v.reset();
            return true;
        }
        T inner{};
        if (!get(inner)) return false;
        v = std::move(inner);
        return true;
    }
    // A count is trusted only as far as the input goes: every element takes a byte or more, so no
    // more are reserved up front than bytes remain, and at most 1 MiB.
    template <typename T> bool get(std::vector<T>& v) {
        uint64_t count = 0;
        if (!r_.u64(count)) return eof("a sequence");
        v.clear();
        // Example: a count of 2^32 - 1 with 10 bytes left reserves 10 elements, and with input to
        // spare a 64-byte T is capped at 16384. Past the reserve, push_back grows the vector, and
        // a short input fails at the first missing element.
        v.reserve(static_cast<size_t>(std::min<uint64_t>({count, r_.remaining(), MAX_RESERVE_BYTES / sizeof(T)})));
        for (uint64_t i = 0; i < count; ++i) {
            T e{};
            if (!get(e)) return false;
            v.push_back(std::move(e));
        }
        return true;
    }
    bool get(std::vector<bool>& v) {
        uint64_t count = 0;
        if (!r_.u64(count)) return eof("a sequence");
        v.clear();
        // Capped at MAX_RESERVE_BYTES flags, the same guard with one byte per element.
        v.reserve(static_cast<size_t>(std::min<uint64_t>({count, r_.remaining(), MAX_RESERVE_BYTES})));
        for (uint64_t i = 0; i < count; ++i) {
            bool b = false;
            if (!get(b)) return false;
            v.push_back(b);
        }
        return true;
    }

    // Three alternatives; only the winner carries a payload, its team.
    bool get(GameResult& v) {
        uint32_t idx = 0;
        if (!variant_index(3, idx, "GameResult")) return false;
        if (idx == 0) {
            GameResultWinner w;
            if (!get(w.team)) return false;
            v = w;
        } else if (idx == 1) {
            v = GameResultDraw{};
        } else {
            v = GameResultAbandoned{};
        }
        return true;
    }

    // A failure leaves e partly filled, and decode_value discards it.
    bool get(EntityState& e) {
        return get(e.id) && get(e.owner) && get(e.kind) && get(e.x) && get(e.y) && get(e.hp) &&
               get(e.max_hp) && get(e.facing) && get(e.spawn_active) && get(e.upgrade_levels) &&
               get(e.flags);
    }
    bool get(EventMsg& e) {
        return get(e.kind) && get(e.message) && get(e.x) && get(e.y) && get(e.player) && get(e.tick);
    }
    bool get(StarState& e) {
        return get(e.id) && get(e.x) && get(e.y) && get(e.hp) && get(e.max_hp) && get(e.tier) &&
               get(e.facing) && get(e.charge_ticks) && get(e.last_damage_tick);
    }
    bool get(PlayerMeta& e) {
        return get(e.player_id) && get(e.team_id) && get(e.display_name) && get(e.player_type);
    }
    bool get(PlayerBuffsState& e) {
        return get(e.extra_projectiles) && get(e.ballistics) && get(e.damage_mult) &&
               get(e.speed_mult) && get(e.armor) && get(e.spawn_rate_mult) && get(e.hp_mult) &&
               get(e.collected_items) && get(e.circle_range_mult) &&
               get(e.circle_fire_speed_mult) && get(e.splash_damage) && get(e.cleave) &&
               get(e.resource_rate_mult) && get(e.health_regen) && get(e.vision_mult);
    }
    bool get(DroppedItemState& e) {
        return get(e.id) && get(e.x) && get(e.y) && get(e.kind_id) && get(e.unit_type) &&
               get(e.value_f) && get(e.value_i) && get(e.rarity);
    }
    bool get(StartingItemWire& e) {
        return get(e.kind_id) && get(e.unit_type) && get(e.value_f) && get(e.value_i) && get(e.rarity);
    }
    bool get(ResourceNodeState& e) {
        return get(e.x) && get(e.y) && get(e.richness) && get(e.controlled_by);
    }
    bool get(PlayerBetSnapshot& e) { return get(e.bankroll) && get(e.committed) && get(e.status); }
    bool get(SidePotInfo& e) { return get(e.amount) && get(e.eligible_players); }

    // Fields are read in the exact order of the matching put.
    bool get(GameStateMessage& m) {
        return get(m.tick) && get(m.delta) && get(m.entities) && get(m.removed_ids) &&
               get(m.resources) && get(m.all_resources) && get(m.events) && get(m.fow_grid) &&
               get(m.stars) && get(m.resource_nodes) && get(m.dropped_items) && get(m.player_buffs);
    }

    bool get(sys::Welcome& v) { return get(v.player_id) && get(v.team_id) && get(v.protocol_id); }
    bool get(sys::Reserved1& v) { return get(v.data); }
    bool get(sys::Reserved2& v) { return get(v.first) && get(v.second); }
    bool get(sys::Reserved3& v) { return get(v.number) && get(v.text); }
    bool get(sys::LobbyState& v) {
        return get(v.connected) && get(v.ready) && get(v.needed) && get(v.total_slots) && get(v.ai_slots);
    }
    bool get(sys::GameStart& v) {
        return get(v.tick) && get(v.map_seed) && get(v.players) && get(v.num_players);
    }
    bool get(sys::GameOver& v) { return get(v.result); }
    bool get(sys::PlayerEliminated& v) { return get(v.player_id) && get(v.reason); }
    bool get(sys::FullState& v) { return get(v.tick) && get(v.entities) && get(v.resources); }
    bool get(sys::MulliganPhase& v) { return get(v.items) && get(v.bankroll); }
    bool get(sys::MulliganUpdate& v) { return get(v.items) && get(v.bankroll); }
    bool get(sys::BettingRoundStart& v) {
        return get(v.round) && get(v.pot) && get(v.current_bet) && get(v.dealer) &&
               get(v.action_order) && get(v.time_limit_secs) && get(v.action_time_secs) &&
               get(v.players) && get(v.first_actor);
    }
    bool get(sys::BettingTurn& v) { return get(v.player) && get(v.extra); }
    bool get(sys::BetUpdate& v) {
        return get(v.player) && get(v.action) && get(v.amount) && get(v.pot) && get(v.current_bet) &&
               get(v.next_action);
    }
    bool get(sys::BettingRoundEnd& v) { return get(v.pot) && get(v.side_pots); }

    // The tag must be below the variant's alternative count before emplace_alternative chooses
    // one, so the fold there always finds a match.
    bool get(SystemMessage& m) {
        uint32_t idx = 0;
        if (!variant_index(std::variant_size_v<SystemMessage>, idx, "SystemMessage")) return false;
        return emplace_alternative(m, idx, std::make_index_sequence<std::variant_size_v<SystemMessage>>{});
    }

private:
    // Expands over every alternative index I. The one equal to idx emplaces a default alternative
    // in m and decodes into it, and || stops the fold there, so ok ends as that get's result.
    template <size_t... I>
    bool emplace_alternative(SystemMessage& m, uint32_t idx, std::index_sequence<I...>) {
        bool ok = false;
        static_cast<void>(((I == idx ? (ok = get(m.template emplace<I>()), true) : false) || ...));
        return ok;
    }

    // r_ holds the read position; error_ holds the first failure message and stays empty while
    // decoding succeeds.
    ByteReader r_;
    std::string error_;
};

// Decodes into a default-constructed T. On failure it returns the first recorded message as a
// DecodeError and drops the partial value.
template <typename T> Decoded<T> decode_value(std::span<const uint8_t> bytes) {
    Decoder d(bytes);
    T value{};
    if (!d.get(value)) return DecodeError{d.error()};
    return value;
}

}  // namespace

// Runs only the counting pass, giving the byte length that encode_client_message would produce
// without allocating.
size_t encoded_size(const ClientMessage& m) {
    SizeSink s;
    put_variant(s, m);
    return s.n;
}

// Each public encoder wraps its message in one two-pass encode. Client and system messages go
// through put_variant, so they start with their u32 tag.
std::vector<uint8_t> encode_client_message(const ClientMessage& m) {
    return encode_two_pass(m, [](auto& sink, const ClientMessage& v) { put_variant(sink, v); });
}

// The game state is encoded as a plain record, without a tag.
std::vector<uint8_t> encode_game_state_message(const GameStateMessage& m) {
    return encode_two_pass(m, [](auto& sink, const GameStateMessage& v) { put(sink, v); });
}

std::vector<uint8_t> encode_system_message(const SystemMessage& m) {
    return encode_two_pass(m, [](auto& sink, const SystemMessage& v) { put_variant(sink, v); });
}

// Each decoder reads one value from the start of bytes through decode_value.
Decoded<GameStateMessage> decode_game_state_message(std::span<const uint8_t> bytes) {
    return decode_value<GameStateMessage>(bytes);
}

Decoded<SystemMessage> decode_system_message(std::span<const uint8_t> bytes) {
    return decode_value<SystemMessage>(bytes);
}

}  // namespace quill
