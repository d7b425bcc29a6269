// SPDX-License-Identifier: GPL-3.0-or-later
// Passwords (Argon2id) and authenticator codes (TOTP, RFC 6238).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tl::service {

constexpr int totpDigits = 6;
constexpr int totpStep = 30;
constexpr int totpWindow = 1; // steps of drift accepted either side
constexpr std::size_t totpSecretBytes = 20;
constexpr const char *totpIssuer = "Tessaloom";

std::string hashPassword(const std::string &password);
bool checkPassword(const std::string &encoded, const std::string &password);
// Spends about as long as checkPassword, so an unknown address answers as slowly as a known one.
void checkNoPassword(const std::string &password);

// A new random TOTP secret in base32 (no padding).
std::string newTotpSecret();
std::string totpCode(const std::string &base32Secret, std::int64_t now);
// The time step that the code matches within the window, if any.
std::optional<std::int64_t> totpMatch(const std::string &base32Secret, const std::string &code, std::int64_t now);
std::string otpauthUri(const std::string &email, const std::string &base32Secret);
// The URI shape without a secret: tells the client that set-up is pending without disclosing anything.
std::string otpauthSetupUri(const std::string &email);

} // namespace tl::service
