// SPDX-License-Identifier: GPL-3.0-or-later
// Authenticator secrets sealed at rest: AES-256-GCM under a key read from a file (0600), each secret bound
// to its account by the associated data, so a copy of the database without the key yields no secret and a
// sealed secret moved to another account does not open.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tl::service {

constexpr const char *secretsKeyName = "secrets.key"; // beside the database, when no file is given
constexpr std::size_t secretsKeyBytes = 32;

class SecretsKey {
public:
    // The key in the file: 64 hex characters and a line end, in a file only its owner can read.
    static SecretsKey read(const std::filesystem::path &file);
    // A new random key, written create-only (0600) to the file.
    static SecretsKey create(const std::filesystem::path &file);

    std::string seal(const std::string &plain, const std::string &associated) const;
    // Nothing when the text was not sealed by this key for this associated data.
    std::optional<std::string> open(const std::string &sealed, const std::string &associated) const;

private:
    explicit SecretsKey(std::string bytes) : bytes_(std::move(bytes)) {}
    std::string bytes_;
};

bool isSealed(const std::string &stored);
// The associated data of an account's authenticator secret.
std::string totpBinding(std::int64_t account);

} // namespace tl::service
