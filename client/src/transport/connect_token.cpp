// Reading a netcode 1.02 connect token: what the client may see of it and the checks it makes.
#include "transport/connect_token.h"

#include <algorithm>
#include <cstring>

#include <sodium.h>

#include "core/bytes.h"

namespace quill {
namespace {

// Type byte of each server entry in the token's address list.
constexpr uint8_t ADDRESS_IPV4 = 1;
constexpr uint8_t ADDRESS_IPV6 = 2;

}  // namespace

// After the version come, in order: protocol id, create and expire timestamps, nonce, sealed
// private part, timeout, address count, the address entries, and both keys.
Result<ConnectToken> read_connect_token(std::span<const uint8_t> bytes) {
    if (bytes.size() != CONNECT_TOKEN_BYTES)
        return Error{"a connect token has 2048 bytes, this text decodes to " + std::to_string(bytes.size())};
    if (!std::equal(NETCODE_VERSION.begin(), NETCODE_VERSION.end(), bytes.begin()))
        return Error{"not a netcode 1.02 token (version bytes differ)"};

    ConnectToken t;
    ByteReader r(bytes.subspan(NETCODE_VERSION.size()));
    std::span<const uint8_t> nonce, sealed;
    uint32_t count = 0;
    // The fixed part is far shorter than 2,048 bytes, so these reads cannot fail.
    (void)(r.u64(t.protocol_id) && r.u64(t.create_timestamp) && r.u64(t.expire_timestamp) &&
           r.take(TOKEN_NONCE_BYTES, nonce) && r.take(TOKEN_PRIVATE_BYTES, sealed) &&
           r.i32(t.timeout_seconds) && r.u32(count));
    std::copy(nonce.begin(), nonce.end(), t.nonce.begin());
    std::copy(sealed.begin(), sealed.end(), t.sealed_private.begin());
    if (t.create_timestamp > t.expire_timestamp) return Error{"the token expires before it was created"};
    if (count < 1 || count > MAX_TOKEN_ADDRESSES) return Error{"the token lists no valid number of servers"};

    // Each entry is a type byte, then 4 or 16 address bytes and a 16-bit port. IPv6 entries are
    // still read so the reader moves past them, then dropped.
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t type = 0;
        (void)r.u8(type);
        std::span<const uint8_t> ip;
        uint16_t port = 0;
        if (type == ADDRESS_IPV4) {
            (void)(r.take(4, ip) && r.u16(port));
            Ipv4Address a;
            std::copy(ip.begin(), ip.end(), a.ip.begin());
            a.port = port;
            t.servers.push_back(a);
        } else if (type == ADDRESS_IPV6) {
            (void)(r.take(16, ip) && r.u16(port));
        } else {
            // The sealed part was already copied into `t`, so it is wiped before the error is
            // returned.
            wipe_connect_token(t);
            return Error{"the token names a server address of unknown type"};
        }
    }
    // 32 IPv6 entries end at byte 1,701: the keys always fit.
    std::span<const uint8_t> c2s, s2c;
    (void)(r.take(KEY_BYTES, c2s) && r.take(KEY_BYTES, s2c));
    std::copy(c2s.begin(), c2s.end(), t.client_to_server_key.begin());
    std::copy(s2c.begin(), s2c.end(), t.server_to_client_key.begin());
    // Checked only after the keys have been copied, so the wipe clears them as well.
    if (t.servers.empty()) {
        wipe_connect_token(t);
        return Error{"the token names no IPv4 server"};
    }
    return t;
}

void wipe_connect_token(ConnectToken& token) {
    sodium_memzero(token.client_to_server_key.data(), token.client_to_server_key.size());
    sodium_memzero(token.server_to_client_key.data(), token.server_to_client_key.size());
    sodium_memzero(token.sealed_private.data(), token.sealed_private.size());
}

}  // namespace quill
