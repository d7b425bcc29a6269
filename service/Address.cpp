// SPDX-License-Identifier: GPL-3.0-or-later
#include "Address.h"

#include <algorithm>
#include <cstring>

#include <arpa/inet.h>

namespace tl::service {
namespace {

// Reduces textual IP addresses to one spelling, finds the client behind a chain of proxies and
// derives a key for grouping clients. clientAddress compares canonical text with the trusted list
// as plain strings, so that list needs canonicalAddress's spelling too.
constexpr std::size_t ipv6PrefixBytes = 8; // a /64
constexpr unsigned char mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

std::string trimmed(const std::string &text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool trustedProxy(const std::string &address, const std::vector<std::string> &trusted) {
    return std::find(trusted.begin(), trusted.end(), address) != trusted.end();
}

} // namespace

std::optional<std::string> canonicalAddress(const std::string &text) {
    char written[INET6_ADDRSTRLEN] = {};
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1)
        return std::string(inet_ntop(AF_INET, &v4, written, sizeof written));
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1)
        return std::nullopt;
    // A dual-stack socket reports IPv4 peers in this mapped form. Left as IPv6 they would miss
    // their entries in the trusted list, and addressKey would put them all into one /64.
    if (std::memcmp(v6.s6_addr, mappedPrefix, sizeof mappedPrefix) == 0) {
        std::memcpy(&v4, v6.s6_addr + sizeof mappedPrefix, sizeof v4);
        return std::string(inet_ntop(AF_INET, &v4, written, sizeof written));
    }
    return std::string(inet_ntop(AF_INET6, &v6, written, sizeof written));
}

std::string clientAddress(const std::string &peer, const std::string &forwarded,
                          const std::vector<std::string> &trusted) {
    std::string client = canonicalAddress(peer).value_or(peer);
    std::size_t end = forwarded.size();
    // Proxies append to the list, so it is read from the right. With "A, B" and a trusted peer the
    // client becomes B, and A only if B is trusted as well.
    while (trustedProxy(client, trusted) && end > 0) {
        // Starting at end - 1 skips the comma that ended the previous step.
        const auto comma = forwarded.rfind(',', end - 1);
        const std::size_t start = comma == std::string::npos ? 0 : comma + 1;
        const auto hop = canonicalAddress(trimmed(forwarded.substr(start, end - start)));
        if (!hop)
            break;
        client = *hop;
        end = comma == std::string::npos ? 0 : comma;
    }
    return client;
}

std::string addressKey(const std::string &address) {
    in6_addr v6{};
    // IPv4 addresses, and text that is no address, serve as their own key.
    if (inet_pton(AF_INET6, address.c_str(), &v6) != 1)
        return address;
    std::memset(v6.s6_addr + ipv6PrefixBytes, 0, sizeof v6.s6_addr - ipv6PrefixBytes);
    char written[INET6_ADDRSTRLEN] = {};
    return std::string(inet_ntop(AF_INET6, &v6, written, sizeof written)) + "/64";
}

} // namespace tl::service
