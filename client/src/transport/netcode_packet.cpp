// netcode 1.02 packets: the clear connection request, sealing and opening of the encrypted
// types, and the replay window.
#include "transport/netcode_packet.h"

#include <sodium.h>

#include "core/bytes.h"

namespace quill {
namespace {

constexpr size_t NONCE_BYTES = 12;
constexpr size_t AD_BYTES = 22;

// Builds the 12-byte AEAD nonce: the first four bytes stay zero and the sequence goes
// little-endian into bytes 4 to 11. For example, sequence 1000 (0x3e8) gives n[4] = 0xe8 and n[5]
// = 0x03.
std::array<uint8_t, NONCE_BYTES> packet_nonce(uint64_t sequence) {
    std::array<uint8_t, NONCE_BYTES> n{};
    for (int i = 0; i < 8; ++i) n[4 + i] = static_cast<uint8_t>(sequence >> (8 * i));
    return n;
}

// Associated data: the version bytes first, the protocol id little-endian in bytes 13 to 20, and
// the prefix byte last. Because the prefix is bound into the tag, a changed type or sequence
// length fails to open.
std::array<uint8_t, AD_BYTES> associated_data(uint64_t protocol_id, uint8_t prefix) {
    std::array<uint8_t, AD_BYTES> ad{};
    std::copy(NETCODE_VERSION.begin(), NETCODE_VERSION.end(), ad.begin());
    for (int i = 0; i < 8; ++i) ad[13 + i] = static_cast<uint8_t>(protocol_id >> (8 * i));
    ad[21] = prefix;
    return ad;
}

// Counts the fewest bytes that hold the sequence, never fewer than one: 0 gives 1, 1000 gives 2,
// 70000 gives 3 and 1 << 63 gives 8.
int sequence_bytes(uint64_t sequence) {
    int n = 1;
    while (n < 8 && (sequence >> (8 * n)) != 0) ++n;
    return n;
}

}  // namespace

// Appends after whatever `out` already holds; the reserve only avoids regrowth.
void write_connection_request(const ConnectToken& token, std::vector<uint8_t>& out) {
    out.reserve(out.size() + CONNECTION_REQUEST_BYTES);
    ByteWriter w(out);
    w.u8(static_cast<uint8_t>(NetcodePacketType::Request));
    w.bytes(NETCODE_VERSION);
    w.u64(token.protocol_id);
    w.u64(token.expire_timestamp);
    w.bytes(token.nonce);
    w.bytes(token.sealed_private);
}

void seal_packet(NetcodePacketType type, uint64_t sequence, std::span<const uint8_t> body, const SessionKey& key,
                 uint64_t protocol_id, std::vector<uint8_t>& out) {
    const int n = sequence_bytes(sequence);
    // The high nibble holds the sequence byte count and the low nibble the type. Payload (5) with
    // sequence 1000 gives n = 2 and prefix 0x25.
    const uint8_t prefix = static_cast<uint8_t>(n << 4 | static_cast<uint8_t>(type));
    const size_t start = out.size();
    // Ciphertext is as long as the body and the tag adds 16 bytes. The cipher writes both straight
    // into this space, just after the sequence.
    out.resize(start + 1 + n + body.size() + PACKET_TAG_BYTES);
    out[start] = prefix;
    for (int i = 0; i < n; ++i) out[start + 1 + i] = static_cast<uint8_t>(sequence >> (8 * i));
    const auto nonce = packet_nonce(sequence);
    const auto ad = associated_data(protocol_id, prefix);
    unsigned long long written = 0;
    crypto_aead_chacha20poly1305_ietf_encrypt(out.data() + start + 1 + n, &written, body.data(), body.size(),
                                              ad.data(), ad.size(), nullptr, nonce.data(), key.data());
}

std::optional<PacketHeader> read_packet_header(std::span<const uint8_t> packet) {
    // The minimum is 18 bytes: a prefix, one sequence byte and the tag.
    if (packet.size() < MIN_ENCRYPTED_PACKET_BYTES) return std::nullopt;
    const uint8_t prefix = packet[0];
    const uint8_t type = prefix & 0x0f;
    const size_t n = prefix >> 4;
    // Type 0, the clear request, is refused here, as are values 7 to 15.
    if (type < 1 || type > 6) return std::nullopt;
    if (n < 1 || n > 8 || packet.size() < 1 + n + PACKET_TAG_BYTES) return std::nullopt;
    PacketHeader h;
    h.type = static_cast<NetcodePacketType>(type);
    // Little-endian, so a sequence padded with zero high bytes still reads correctly.
    for (size_t i = 0; i < n; ++i) h.sequence |= uint64_t{packet[1 + i]} << (8 * i);
    h.header_bytes = 1 + n;
    return h;
}

std::optional<std::span<uint8_t>> open_packet(std::span<uint8_t> packet, const PacketHeader& header,
                                              const SessionKey& key, uint64_t protocol_id) {
    const auto nonce = packet_nonce(header.sequence);
    // Uses the prefix as received, so a prefix that differs from the sealed one fails the tag
    // check.
    const auto ad = associated_data(protocol_id, packet[0]);
    uint8_t* cipher = packet.data() + header.header_bytes;
    const size_t cipher_len = packet.size() - header.header_bytes;
    unsigned long long plain_len = 0;
    // Decrypts in place with `cipher` as both input and output. `cipher_len` includes the 16-byte
    // tag, so on success `plain_len` is `cipher_len` minus 16.
    if (crypto_aead_chacha20poly1305_ietf_decrypt(cipher, &plain_len, nullptr, cipher, cipher_len, ad.data(),
                                                  ad.size(), nonce.data(), key.data()) != 0)
        return std::nullopt;
    // The span points into `packet` and is valid only while that buffer lives.
    return packet.subspan(header.header_bytes, static_cast<size_t>(plain_len));
}

// A sequence is dropped when it is SIZE or more behind the newest, or when its slot already holds
// it or a newer one. After record(300): 44 is too old, slot 44 holds 300 so 300 is dropped, and 45
// and 299 find empty slots.
bool ReplayWindow::already_received(uint64_t sequence) const {
    // The first test prevents unsigned underflow while `most_recent_` is below SIZE.
    if (most_recent_ >= SIZE && sequence <= most_recent_ - SIZE) return true;
    const uint64_t held = slots_[sequence % SIZE];
    // The EMPTY check is needed because EMPTY is the largest uint64_t and would otherwise compare
    // as newer than any sequence.
    return held != EMPTY && held >= sequence;
}

void ReplayWindow::record(uint64_t sequence) {
    // Does not test for repeats itself; the caller checks already_received first.
    if (sequence > most_recent_) most_recent_ = sequence;
    slots_[sequence % SIZE] = sequence;
}

void ReplayWindow::reset() {
    most_recent_ = 0;
    slots_.fill(EMPTY);
}

}  // namespace quill
