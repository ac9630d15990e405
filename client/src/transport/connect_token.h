// Reading a netcode 1.02 connect token: what the client may see of it and the checks it makes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/result.h"

namespace quill {

inline constexpr size_t CONNECT_TOKEN_BYTES = 2048;
inline constexpr size_t TOKEN_PRIVATE_BYTES = 1024;
inline constexpr size_t TOKEN_NONCE_BYTES = 24;
inline constexpr size_t KEY_BYTES = 32;
inline constexpr size_t MAX_TOKEN_ADDRESSES = 32;
// "NETCODE 1.02" and a zero byte.
inline constexpr std::array<uint8_t, 13> NETCODE_VERSION = {'N', 'E', 'T', 'C', 'O', 'D', 'E', ' ',
                                                            '1', '.', '0', '2', 0};

using SessionKey = std::array<uint8_t, KEY_BYTES>;

struct Ipv4Address {
    std::array<uint8_t, 4> ip{};  // dotted order
    uint16_t port = 0;
    bool operator==(const Ipv4Address&) const = default;
};

// The public part of a token. Holds the session keys: never print, log or show any of it.
struct ConnectToken {
    uint64_t protocol_id = 0;
    uint64_t create_timestamp = 0;
    uint64_t expire_timestamp = 0;
    std::array<uint8_t, TOKEN_NONCE_BYTES> nonce{};
    std::array<uint8_t, TOKEN_PRIVATE_BYTES> sealed_private{};
    int32_t timeout_seconds = 0;  // <= 0: no time-outs
    // The IPv4 servers in the token's order; IPv6 entries are skipped (the socket is IPv4).
    std::vector<Ipv4Address> servers;
    SessionKey client_to_server_key{};
    SessionKey server_to_client_key{};
};

// Checks, in this order: exactly 2,048 bytes, the version bytes, create <= expire, 1 to 32
// addresses, every address of type 1 or 2, and at least one IPv4 address. Error texts name the
// failed check and never quote the token's bytes.
Result<ConnectToken> read_connect_token(std::span<const uint8_t> bytes);

// Overwrites the keys and the sealed part.
void wipe_connect_token(ConnectToken& token);

}  // namespace quill
