// One non-blocking IPv4 UDP socket: bind, send a datagram, read the next waiting one.
#include "transport/udp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quill {
namespace {

// Copies the four address bytes as they are stored and converts only the port to network order:
// port 5000 (0x1388) goes out as bytes 13 88.
sockaddr_in to_sockaddr(const Ipv4Address& a) {
    sockaddr_in s{};
    s.sin_family = AF_INET;
    std::memcpy(&s.sin_addr.s_addr, a.ip.data(), 4);  // dotted order is network order
    s.sin_port = htons(a.port);
    return s;
}

// The inverse of to_sockaddr: address bytes copied as they are, port turned back to host order.
Ipv4Address from_sockaddr(const sockaddr_in& s) {
    Ipv4Address a;
    std::memcpy(a.ip.data(), &s.sin_addr.s_addr, 4);
    a.port = ntohs(s.sin_port);
    return a;
}

// Reads errno, so it must be called right after the failing call, before anything else can
// overwrite errno.
Error system_error() { return Error{std::strerror(errno)}; }

}  // namespace

Result<UdpSocket> UdpSocket::bind(const Ipv4Address& address) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return system_error();
    // Wrapping the descriptor at once lets each early return below close it through the
    // destructor.
    UdpSocket s(fd);
    const sockaddr_in sa = to_sockaddr(address);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) return system_error();
    const int flags = ::fcntl(fd, F_GETFL, 0);
    // Keeps the existing flags and only adds O_NONBLOCK, so that receive reports NoneWaiting
    // instead of waiting.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return system_error();
    // Best effort: a smaller buffer still works, it only drops more of a burst.
    int size = SOCKET_RECEIVE_BUFFER_BYTES;
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    return s;
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

// The self check keeps a self-assignment from closing the descriptor it still owns; the source is
// left at -1, so its destructor closes nothing.
UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

UdpSocket::~UdpSocket() {
    if (fd_ >= 0) ::close(fd_);
}

Status UdpSocket::send_to(const Ipv4Address& to, std::span<const uint8_t> bytes) {
    const sockaddr_in sa = to_sockaddr(to);
    const ssize_t n = ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (n < 0) return system_error();
    return {};
}

// Uses recvmsg rather than recv so that MSG_TRUNC in msg_flags shows when a datagram was longer
// than `buffer`; that datagram is consumed either way.
UdpSocket::Read UdpSocket::receive(std::span<uint8_t> buffer, size_t& length, Ipv4Address& from) {
    sockaddr_in sa{};
    iovec iov{buffer.data(), buffer.size()};
    msghdr msg{};
    msg.msg_name = &sa;
    msg.msg_namelen = sizeof sa;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    const ssize_t n = ::recvmsg(fd_, &msg, 0);
    // Only EAGAIN or EWOULDBLOCK means the queue is empty; any other errno is Failed.
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? Read::NoneWaiting : Read::Failed;
    if (sa.sin_family != AF_INET) return Read::Dropped;  // not IPv4: never from the server
    // `from` is set before the truncation check, so a truncated datagram still reports its sender,
    // while `length` keeps its old value.
    from = from_sockaddr(sa);
    if (msg.msg_flags & MSG_TRUNC) return Read::Dropped;
    length = static_cast<size_t>(n);
    return Read::Datagram;
}

Ipv4Address UdpSocket::local_address() const {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // If getsockname fails, the result is a default Ipv4Address.
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return {};
    return from_sockaddr(sa);
}

int UdpSocket::receive_buffer_bytes() const {
    int size = 0;
    socklen_t len = sizeof size;
    // Returns 0 when the query fails.
    if (::getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, &len) != 0) return 0;
    return size;
}

}  // namespace quill
