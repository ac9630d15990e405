// Match protocol messages between client and match server, and their compact binary form.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quill {

// On the wire a kind is its index as a 4-byte little-endian number, so reordering or inserting
// enumerators changes the encoding; the decoder rejects 10 and above with "variant index 0 <= i <
// 10".
enum class EntityKind : uint8_t {
    UnitSquare, UnitCircle, UnitTriangle, UnitCatapult,
    BuildingSquarracks, BuildingCirchery, BuildingTriables, BuildingHematite, BuildingArrowTower,
    Projectile,
};
// Must equal the number of enumerators: it sizes ENTITY_KIND_NAMES, whose entries follow
// enumerator order, so a new kind needs the enum, this count and a name added together.
inline constexpr uint32_t ENTITY_KIND_COUNT = 10;

enum class PlayerType : uint8_t { Human, HumanBot, Bot };
// Sizes PLAYER_TYPE_NAMES, whose entries line up with the enumerators by index: HumanBot is index
// 1 and is written "human_bot".
inline constexpr uint32_t PLAYER_TYPE_COUNT = 3;

enum class EliminationReason : uint8_t { Reason0, Reason1, Reason2, Reason3 };
inline constexpr uint32_t ELIMINATION_REASON_COUNT = 4;

// A call of amount 0 is a check.
enum class BetAction : uint8_t { Reserved0, Reserved1, Reserved2, Call, Raise, Fold, AllIn };
// Call has index 3 and AllIn index 6, and those indices are what travels; a tag of 7 is refused
// with "variant index 0 <= i < 7".
inline constexpr uint32_t BET_ACTION_COUNT = 7;

// Variant names as they are written in forms that name things, in index order.
inline constexpr std::string_view ENTITY_KIND_NAMES[ENTITY_KIND_COUNT] = {
    "UnitSquare", "UnitCircle", "UnitTriangle", "UnitCatapult", "BuildingSquarracks",
    "BuildingCirchery", "BuildingTriables", "BuildingHematite", "BuildingArrowTower", "Projectile"};
inline constexpr std::string_view PLAYER_TYPE_NAMES[PLAYER_TYPE_COUNT] = {"human", "human_bot", "bot"};
const char* entity_kind_name(EntityKind k);
const char* player_type_name(PlayerType t);

// Unit flag bits of `EntityState::flags`.
inline constexpr uint8_t UNIT_FLAG_ATTACKING = 1 << 0;
// Unit and projectile flags share the one byte and some values coincide: PROJECTILE_FLAG_SPLASH
// and UNIT_FLAG_DEFENSIVE are both 2, so the byte must be read according to the entity's kind.
inline constexpr uint8_t UNIT_FLAG_DEFENSIVE = 1 << 1;
inline constexpr uint8_t UNIT_FLAG_TACTICAL = 1 << 2;
inline constexpr uint8_t UNIT_FLAG_PATROL = 1 << 3;
// Projectile flag bits of `EntityState::flags`.
inline constexpr uint8_t PROJECTILE_FLAG_SPLASH = 1 << 1;
inline constexpr uint8_t PROJECTILE_FLAG_SHELL = 1 << 2;
inline constexpr uint8_t PROJECTILE_FLAG_STAR = 1 << 3;

// A GameResult is sent as a 4-byte index followed by the alternative's fields; a winner of team 1
// encodes as 00 00 00 00 01, and only Winner carries data.
struct GameResultWinner { uint8_t team = 0; bool operator==(const GameResultWinner&) const = default; };
struct GameResultDraw { bool operator==(const GameResultDraw&) const = default; };
struct GameResultAbandoned { bool operator==(const GameResultAbandoned&) const = default; };
using GameResult = std::variant<GameResultWinner, GameResultDraw, GameResultAbandoned>;

// One unit, building or projectile. A projectile carries the bit patterns of its f32
// velocity in `hp` and `max_hp`.
struct EntityState {
    // Fields go on the wire in declaration order; id takes 4 bytes and owner 1, so kind begins 5
    // bytes into each record.
    uint32_t id = 0;
    uint8_t owner = 0;
    EntityKind kind = EntityKind::UnitSquare;
    float x = 0.0f;
    float y = 0.0f;
    // For a Projectile, hp and max_hp hold velocity_bits of its two velocity values, not health;
    // convert with velocity_from_bits before use.
    int32_t hp = 0;
    int32_t max_hp = 0;
    float facing = 0.0f;
    bool spawn_active = false;
    std::array<uint8_t, 6> upgrade_levels{};
    uint8_t flags = 0;
    // Defaulted equality compares floats with ==, so a record holding a NaN never equals itself,
    // even after an exact round trip.
    bool operator==(const EntityState&) const = default;
};

struct EventMsg {
    // Both strings must be valid UTF-8 when decoded: a lone continuation byte, an overlong form or
    // a surrogate half makes the whole message fail with an error naming UTF-8.
    std::string kind;
    std::string message;
    float x = 0.0f;
    float y = 0.0f;
    uint8_t player = 0;
    uint64_t tick = 0;
    bool operator==(const EventMsg&) const = default;
};

struct StarState {
    uint32_t id = 0;
    float x = 0.0f;
    float y = 0.0f;
    int32_t hp = 0;
    int32_t max_hp = 0;
    uint8_t tier = 0;
    float facing = 0.0f;
    uint32_t charge_ticks = 0;
    uint32_t last_damage_tick = 0;
    bool operator==(const StarState&) const = default;
};

struct PlayerMeta {
    uint8_t player_id = 0;
    uint8_t team_id = 0;
    std::string display_name;
    PlayerType player_type = PlayerType::Human;
    bool operator==(const PlayerMeta&) const = default;
};

// The wire copy of a seat's buffs, everything but the pending Hematite bonus.
struct PlayerBuffsState {
    uint32_t extra_projectiles = 0;
    bool ballistics = false;
    std::array<float, 3> damage_mult{};
    std::array<float, 3> speed_mult{};
    std::array<int32_t, 3> armor{};
    std::array<float, 3> spawn_rate_mult{};
    std::array<float, 3> hp_mult{};
    std::vector<std::string> collected_items;
    float circle_range_mult = 0.0f;
    float circle_fire_speed_mult = 0.0f;
    bool splash_damage = false;
    std::array<bool, 3> cleave{};
    float resource_rate_mult = 0.0f;
    int32_t health_regen = 0;
    float vision_mult = 0.0f;
    bool operator==(const PlayerBuffsState&) const = default;
};

struct DroppedItemState {
    uint32_t id = 0;
    float x = 0.0f;
    float y = 0.0f;
    uint8_t kind_id = 0;
    uint8_t unit_type = 0;
    float value_f = 0.0f;
    int32_t value_i = 0;
    uint8_t rarity = 0;
    bool operator==(const DroppedItemState&) const = default;
};

struct StartingItemWire {
    uint8_t kind_id = 0;
    uint8_t unit_type = 0;
    float value_f = 0.0f;
    int32_t value_i = 0;
    uint8_t rarity = 0;
    bool operator==(const StartingItemWire&) const = default;
};

struct ResourceNodeState {
    float x = 0.0f;
    float y = 0.0f;
    float richness = 0.0f;
    // Written as a one-byte tag, 0 when empty or 1 followed by the seat byte; a node held by seat
    // 3 ends in 01 03.
    std::optional<uint8_t> controlled_by;
    bool operator==(const ResourceNodeState&) const = default;
};

struct PlayerBetSnapshot {
    uint32_t bankroll = 0;
    uint32_t committed = 0;
    uint8_t status = 0;  // 0 waiting, 1 called, 2 raised, 3 folded, 4 all-in
    bool operator==(const PlayerBetSnapshot&) const = default;
};

struct SidePotInfo {
    uint32_t amount = 0;
    std::vector<uint8_t> eligible_players;
    bool operator==(const SidePotInfo&) const = default;
};

// Records only the spectator feed carries.
struct SpectatorBettingPlayer {
    // Signed, unlike the unsigned fields of PlayerBetSnapshot, so copying values between the two
    // records needs a range check.
    int32_t bankroll = 0;
    int32_t committed = 0;
    uint8_t status = 0;
    bool operator==(const SpectatorBettingPlayer&) const = default;
};
struct SpectatorBettingState {
    uint8_t round = 0;
    uint32_t pot = 0;
    int32_t current_bet = 0;
    uint8_t action_index = 0;
    std::vector<SpectatorBettingPlayer> players;
    bool operator==(const SpectatorBettingState&) const = default;
};
struct PlayerResources {
    int32_t hematite = 0;
    bool operator==(const PlayerResources&) const = default;
};

// One world snapshot. A plain record on the wire: no variant tag.
struct GameStateMessage {
    // With no tag before it, the 8-byte tick opens the bytes and the delta byte sits at offset 8;
    // each following vector is an 8-byte count and then its elements.
    uint64_t tick = 0;
    // Only byte values 0 and 1 decode; any other value fails with "expected a boolean".
    bool delta = false;
    // A declared count of 2^64 − 1 with too few bytes behind it fails as "unexpected end of input"
    // instead of reserving that many elements.
    std::vector<EntityState> entities;
    std::vector<uint32_t> removed_ids;
    int32_t resources = 0;
    std::vector<int32_t> all_resources;
    std::vector<EventMsg> events;
    std::vector<uint8_t> fow_grid;  // one bit per cell, least significant bit first
    std::vector<StarState> stars;
    std::vector<ResourceNodeState> resource_nodes;
    std::vector<DroppedItemState> dropped_items;
    std::vector<PlayerBuffsState> player_buffs;  // empty: unchanged
    bool operator==(const GameStateMessage&) const = default;
};

namespace sys {
// Each system message begins with its index in SystemMessage as a 4-byte little-endian tag,
// Welcome being 0, GameOver 6 and BetUpdate 13; tags of 15 or more are refused.
struct Welcome { uint8_t player_id = 0; uint8_t team_id = 0; uint64_t protocol_id = 0; bool operator==(const Welcome&) const = default; };
struct Reserved1 { std::vector<uint8_t> data; bool operator==(const Reserved1&) const = default; };
struct Reserved2 { uint64_t first = 0; uint64_t second = 0; bool operator==(const Reserved2&) const = default; };
struct Reserved3 { uint16_t number = 0; std::string text; bool operator==(const Reserved3&) const = default; };
struct LobbyState {
    std::vector<uint8_t> connected;
    std::vector<uint8_t> ready;
    uint8_t needed = 0;
    uint8_t total_slots = 0;
    std::vector<bool> ai_slots;
    bool operator==(const LobbyState&) const = default;
};
struct GameStart {
    uint64_t tick = 0;
    uint64_t map_seed = 0;
    std::vector<PlayerMeta> players;
    uint8_t num_players = 0;
    bool operator==(const GameStart&) const = default;
};
struct GameOver { GameResult result; bool operator==(const GameOver&) const = default; };
struct PlayerEliminated { uint8_t player_id = 0; EliminationReason reason = EliminationReason::Reason0; bool operator==(const PlayerEliminated&) const = default; };
struct FullState { uint64_t tick = 0; std::vector<EntityState> entities; int32_t resources = 0; bool operator==(const FullState&) const = default; };
struct MulliganPhase { std::vector<StartingItemWire> items; int32_t bankroll = 0; bool operator==(const MulliganPhase&) const = default; };
struct MulliganUpdate { std::vector<StartingItemWire> items; int32_t bankroll = 0; bool operator==(const MulliganUpdate&) const = default; };
struct BettingRoundStart {
    uint8_t round = 0;
    uint32_t pot = 0;
    uint32_t current_bet = 0;
    uint8_t dealer = 0;
    std::vector<uint8_t> action_order;
    uint16_t time_limit_secs = 0;
    uint16_t action_time_secs = 0;
    std::vector<PlayerBetSnapshot> players;
    uint8_t first_actor = 0;
    bool operator==(const BettingRoundStart&) const = default;
};
struct BettingTurn { uint8_t player = 0; uint16_t extra = 0; bool operator==(const BettingTurn&) const = default; };
struct BetUpdate {
    uint8_t player = 0;
    BetAction action = BetAction::Call;
    uint32_t amount = 0;
    uint32_t pot = 0;
    uint32_t current_bet = 0;
    // Encoded as a one-byte tag, 0 when empty or 1 followed by the seat byte; a tag of 2 is
    // refused with an "option tag" error.
    std::optional<uint8_t> next_action;
    bool operator==(const BetUpdate&) const = default;
};
struct BettingRoundEnd { uint32_t pot = 0; std::vector<SidePotInfo> side_pots; bool operator==(const BettingRoundEnd&) const = default; };
}  // namespace sys

using SystemMessage = std::variant<sys::Welcome, sys::Reserved1, sys::Reserved2, sys::Reserved3,
    sys::LobbyState, sys::GameStart, sys::GameOver, sys::PlayerEliminated, sys::FullState,
    sys::MulliganPhase, sys::MulliganUpdate, sys::BettingRoundStart, sys::BettingTurn,
    sys::BetUpdate, sys::BettingRoundEnd>;

namespace cmsg {
// A client message begins with its index in ClientMessage as a 4-byte little-endian tag, here 0;
// then come the 8-byte id count, 4 bytes per id, x, y and one byte for attack, 21 + 4n bytes in
// all, so five ids take 41.
struct MoveUnits { std::vector<uint32_t> unit_ids; float x = 0.0f; float y = 0.0f; bool attack = false; bool operator==(const MoveUnits&) const = default; };
// 16 + 4n bytes: tag, id count, the ids and the 4-byte target.
struct AttackTarget { std::vector<uint32_t> unit_ids; uint32_t target_id = 0; bool operator==(const AttackTarget&) const = default; };
struct HaltUnits { std::vector<uint32_t> unit_ids; bool operator==(const HaltUnits&) const = default; };
struct ToggleSpawn { uint32_t building_id = 0; bool on = false; bool operator==(const ToggleSpawn&) const = default; };
struct Upgrade { uint32_t building_id = 0; uint8_t upgrade = 0; bool operator==(const Upgrade&) const = default; };
struct SetStance { std::vector<uint32_t> unit_ids; uint8_t stance = 0; bool operator==(const SetStance&) const = default; };
struct SetSpacing { std::vector<uint32_t> unit_ids; uint8_t spacing = 0; bool operator==(const SetSpacing&) const = default; };
struct Patrol { std::vector<uint32_t> unit_ids; float x = 0.0f; float y = 0.0f; bool operator==(const Patrol&) const = default; };
struct Reserved8 { bool operator==(const Reserved8&) const = default; };
// Carries only its tag, index 9, so it encodes as 09 00 00 00.
struct Leave { bool operator==(const Leave&) const = default; };
struct Reserved10 { uint32_t value = 0; bool operator==(const Reserved10&) const = default; };
struct CheckCall { bool operator==(const CheckCall&) const = default; };
// 8 bytes, the tag 12 and then the amount; 250 encodes as FA 00 00 00.
struct Raise { uint32_t amount = 0; bool operator==(const Raise&) const = default; };
struct Fold { bool operator==(const Fold&) const = default; };
struct AllIn { bool operator==(const AllIn&) const = default; };
// Indices take one byte each after the 8-byte count, so rerolling n items takes 12 + n bytes.
struct MulliganReroll { std::vector<uint8_t> indices; bool operator==(const MulliganReroll&) const = default; };
struct MulliganKeep { bool operator==(const MulliganKeep&) const = default; };
struct Reserved17 { float x = 0.0f; float y = 0.0f; bool operator==(const Reserved17&) const = default; };
struct Reserved18 { std::vector<uint8_t> data; bool operator==(const Reserved18&) const = default; };
}  // namespace cmsg

using ClientMessage = std::variant<cmsg::MoveUnits, cmsg::AttackTarget, cmsg::HaltUnits,
    cmsg::ToggleSpawn, cmsg::Upgrade, cmsg::SetStance, cmsg::SetSpacing, cmsg::Patrol,
    cmsg::Reserved8, cmsg::Leave, cmsg::Reserved10, cmsg::CheckCall, cmsg::Raise, cmsg::Fold,
    cmsg::AllIn, cmsg::MulliganReroll, cmsg::MulliganKeep, cmsg::Reserved17, cmsg::Reserved18>;

// Exact encoded size of a client message (first of the two encoding passes).
size_t encoded_size(const ClientMessage& m);
// Encodes with exactly one allocation of the exact size; never fails.
std::vector<uint8_t> encode_client_message(const ClientMessage& m);

// Decoding: a value or an error text, never a partial message. Bytes after the value are ignored.
struct DecodeError {
    // Tests match on substrings of this text, among them "unexpected end of input", "expected a
    // boolean", "variant index 0 <= i < N", "option tag" and "UTF-8", so rewording breaks them.
    std::string message;
};
// Callers tell the outcome with std::holds_alternative or std::get_if on DecodeError; the value is
// alternative 0.
template <typename T>
using Decoded = std::variant<T, DecodeError>;

// Reads the record straight from offset 0: every strict prefix of a valid encoding fails, while
// bytes past its end are left unread.
Decoded<GameStateMessage> decode_game_state_message(std::span<const uint8_t> bytes);
// Empty input fails with "unexpected end of input", since the 4-byte tag is read first.
Decoded<SystemMessage> decode_system_message(std::span<const uint8_t> bytes);

// Encoders of the server-to-client messages: the server is not ours, but tests, benchmarks
// and the fuzz corpus need real bytes.
std::vector<uint8_t> encode_game_state_message(const GameStateMessage& m);
// Writes the 4-byte variant index and then the alternative's fields, the layout
// decode_system_message reads back.
std::vector<uint8_t> encode_system_message(const SystemMessage& m);

// f32 velocities travel as bit patterns in the projectile's hp fields.
int32_t velocity_bits(float v);
// Reinterprets the 32 bits as a float, the inverse of velocity_bits, so the round trip keeps the
// exact pattern, sign bit included: -2.0f goes out as -1073741824 and comes back as -2.0f.
float velocity_from_bits(int32_t bits);

}  // namespace quill
