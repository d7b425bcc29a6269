// SPDX-License-Identifier: GPL-3.0-or-later
// Device keys derived like the application derives them, to sign statements in tests.
#pragma once

#include <string>

#include "Json.h"

namespace tl::service::test {

struct DeviceKeys {
    std::string seed;                                     // Ed25519 private seed, raw
    std::string issuer;                                   // 64 hex
    std::string device;                                   // 128 hex: issuer followed by the X25519 public key
    std::string sign(const std::string &statement) const; // 128 hex
};

// HKDF-SHA256 with the salt "Tessaloom/v1".
std::string derive(const std::string &root, const std::string &label);
DeviceKeys deviceKeys(const std::string &rootHex, const std::string &project, const std::string &mode,
                      const std::string &person);
DeviceKeys randomKeys(const std::string &project, const std::string &mode, const std::string &person);
std::string sha256(const std::string &bytes);
std::string hexOf(const std::string &bytes);
std::string bytesOf(const std::string &hex);
Json vectors();

} // namespace tl::service::test
