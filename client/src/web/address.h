// Addresses of remote services: ids made safe for paths and queries, and which addresses we send to.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace quill {

// RFC 3986 unreserved bytes (A-Z a-z 0-9 - . _ ~) stay, every other byte becomes "%XX" in
// upper-case hex, so an id can neither climb a path ("u1/../me") nor add query fields ("&").
std::string percent_encode(std::string_view id);

// "localhost", any 127.x.y.z written as four decimal numbers, or "::1" (brackets allowed).
bool is_loopback_host(std::string_view host);

// Scheme, lower-case host and port of an address, so two can be compared.
struct AddressOrigin {
    std::string scheme;
    std::string host;
    std::string port;
    friend bool operator==(const AddressOrigin&, const AddressOrigin&) = default;
};

// Whether a request may go to this address: https anywhere, plain http only to this machine
// (local test services); anything else, or an address that does not parse, is an error.
Result<AddressOrigin> check_address(std::string_view url);

}  // namespace quill
