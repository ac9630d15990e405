// netcode 1.02 packets: the clear connection request, sealing and opening of the encrypted
// types, and the replay window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "transport/connect_token.h"

namespace quill {

enum class NetcodePacketType : uint8_t {
    Request = 0, Denied = 1, Challenge = 2, Response = 3, KeepAlive = 4, Payload = 5, Disconnect = 6,
};

inline constexpr size_t CONNECTION_REQUEST_BYTES = 1078;
inline constexpr size_t PACKET_TAG_BYTES = 16;
inline constexpr size_t CHALLENGE_BODY_BYTES = 308;
inline constexpr size_t KEEP_ALIVE_BODY_BYTES = 8;
// The framing's slices need about 1,230 bytes, over netcode's nominal 1,200: payloads are
// accepted up to the packet buffer and sent up to a size every peer's buffer holds.
inline constexpr size_t MAX_PAYLOAD_RECEIVE_BYTES = 1400;
inline constexpr size_t MAX_PAYLOAD_SEND_BYTES = 1300;
inline constexpr size_t MAX_PACKET_BYTES = 1 + 8 + MAX_PAYLOAD_RECEIVE_BYTES + PACKET_TAG_BYTES;
inline constexpr size_t MIN_ENCRYPTED_PACKET_BYTES = 1 + 1 + PACKET_TAG_BYTES;

// Appends the 1,078-byte clear request: type 0, version, protocol id, expire, nonce, sealed part.
void write_connection_request(const ConnectToken& token, std::vector<uint8_t>& out);

// Appends prefix, sequence (fewest bytes), ciphertext and tag of `body` sealed with `key`.
void seal_packet(NetcodePacketType type, uint64_t sequence, std::span<const uint8_t> body, const SessionKey& key,
                 uint64_t protocol_id, std::vector<uint8_t>& out);

struct PacketHeader {
    NetcodePacketType type = NetcodePacketType::Request;
    uint64_t sequence = 0;
    size_t header_bytes = 0;  // prefix and sequence
};

// Reads prefix and sequence of an encrypted packet (types 1 to 6, 1 to 8 sequence bytes, room
// for the tag); nothing for anything else.
std::optional<PacketHeader> read_packet_header(std::span<const uint8_t> packet);

// Decrypts in place; the body is what lies between header and tag. Nothing when the tag fails.
std::optional<std::span<uint8_t>> open_packet(std::span<uint8_t> packet, const PacketHeader& header,
                                              const SessionKey& key, uint64_t protocol_id);

// Drops repeated and too old keep-alives, payloads and disconnects (256 sequences).
class ReplayWindow {
public:
    // Test before decrypting.
    bool already_received(uint64_t sequence) const;
    // Record after a successful decryption.
    void record(uint64_t sequence);
    void reset();

private:
    static constexpr uint64_t SIZE = 256;
    static constexpr uint64_t EMPTY = ~uint64_t{0};
    uint64_t most_recent_ = 0;
    std::array<uint64_t, SIZE> slots_ = make_empty();
    static std::array<uint64_t, SIZE> make_empty() {
        std::array<uint64_t, SIZE> a;
        a.fill(EMPTY);
        return a;
    }
};

}  // namespace quill
