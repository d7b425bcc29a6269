// SPDX-License-Identifier: GPL-3.0-or-later
// Client addresses: the connection's peer, or the address that a trusted proxy forwarded.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tl::service {

// The address in its one written form (IPv4 dotted, IPv6 as inet_ntop writes it, an IPv4-mapped IPv6
// address as IPv4); nothing when the text is not an IP address.
std::optional<std::string> canonicalAddress(const std::string &text);

// The client behind a connection from `peer`: the peer itself, unless it is one of the trusted proxies; then
// the last address of X-Forwarded-For (`forwarded`, its fields joined by commas) that is not itself a trusted
// proxy. Where the list runs out or holds something other than an address, the last trusted hop answers.
std::string clientAddress(const std::string &peer, const std::string &forwarded,
                          const std::vector<std::string> &trusted);

// The part of an address that one client controls: an IPv4 address whole, an IPv6 address's /64.
std::string addressKey(const std::string &address);

} // namespace tl::service
