// One non-blocking IPv4 UDP socket: bind, send a datagram, read the next waiting one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/result.h"
#include "transport/connect_token.h"

namespace quill {

// Asked of the system so a whole snapshot burst (about 450 KB in some 380 datagrams, each
// costing the kernel more than its size) waits unread for the next frame.
inline constexpr int SOCKET_RECEIVE_BUFFER_BYTES = 4 * 1024 * 1024;

class UdpSocket {
public:
    // Binds `address` (0.0.0.0:0 picks any address and a free port), non-blocking, with the large
    // receive buffer. The error is the system's text.
    static Result<UdpSocket> bind(const Ipv4Address& address = {});

    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    ~UdpSocket();

    Status send_to(const Ipv4Address& to, std::span<const uint8_t> bytes);

    enum class Read { Datagram, Dropped, NoneWaiting, Failed };
    // Reads the next datagram without blocking. Dropped: one was read but is unusable (longer
    // than `buffer`, or not IPv4).
    Read receive(std::span<uint8_t> buffer, size_t& length, Ipv4Address& from);

    int fd() const { return fd_; }
    Ipv4Address local_address() const;
    // What the system granted (Linux reports twice the usable size).
    int receive_buffer_bytes() const;

private:
    explicit UdpSocket(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace quill
