// SPDX-License-Identifier: GPL-3.0-or-later
#include "Secrets.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <argon2.h>
#include <liboath/oath.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace tl::service {
namespace {

// Argon2id at the commonly recommended floor for interactive logins: 19 MiB, 2 passes, 1 lane.
constexpr std::uint32_t argonPasses = 2;
// The cost settings are written into each encoded hash, so changing them affects new hashes only;
// older ones are still verified with their own.
constexpr std::uint32_t argonMemoryKiB = 19 * 1024;
constexpr std::uint32_t argonLanes = 1;
constexpr std::size_t argonSaltBytes = 16;
constexpr std::size_t argonHashBytes = 32;

// call_once lets concurrent first callers wait for a single initialisation. If it throws, the flag
// stays unset and the next call tries again.
void initOath() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (oath_init() != OATH_OK)
            throw std::runtime_error("liboath failed to initialise");
    });
}

// Wipes the decoded secret when it goes out of scope, also when an exception passes.
// OPENSSL_cleanse is used because a plain memset just before release may be optimised away.
struct Decoded {
    std::string bytes;
    ~Decoded() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

Decoded decodeSecret(const std::string &base32) {
    initOath();
    char *raw = nullptr;
    size_t length = 0;
    if (oath_base32_decode(base32.c_str(), base32.size(), &raw, &length) != OATH_OK)
        throw std::runtime_error("Stored authenticator secret is damaged");
    // liboath allocates raw, so it has to be wiped and released with free() once its content is
    // copied.
    Decoded decoded{std::string(raw, length)};
    OPENSSL_cleanse(raw, length);
    std::free(raw);
    return decoded;
}

std::string uriEscape(const std::string &text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        // Without the cast, bytes of 0x80 and above could be negative and index outside digits. A
        // colon, 0x3A, becomes %3A, and a two-byte UTF-8 letter becomes two such groups.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '@') {
            out += ch;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0x0F];
        }
    }
    return out;
}

} // namespace

std::string hashPassword(const std::string &password) {
    unsigned char salt[argonSaltBytes];
    if (RAND_bytes(salt, sizeof salt) != 1)
        throw std::runtime_error("The random source failed");
    std::string encoded(
        argon2_encodedlen(argonPasses, argonMemoryKiB, argonLanes, argonSaltBytes, argonHashBytes, Argon2_id), '\0');
    const int result = argon2id_hash_encoded(argonPasses, argonMemoryKiB, argonLanes, password.data(), password.size(),
                                             salt, sizeof salt, argonHashBytes, encoded.data(), encoded.size());
    if (result != ARGON2_OK)
        throw std::runtime_error(std::string("Password hashing failed: ") + argon2_error_message(result));
    // argon2_encodedlen counts the terminating zero, so one is always found; cutting there leaves
    // just the text to store.
    encoded.resize(encoded.find('\0'));
    return encoded;
}

// Salt and costs are read from the encoded text. A malformed one gives false, the same as a wrong
// password.
bool checkPassword(const std::string &encoded, const std::string &password) {
    return argon2id_verify(encoded.c_str(), password.data(), password.size()) == ARGON2_OK;
}

void checkNoPassword(const std::string &password) {
    // Made once, on first use, by hashPassword() itself, so it carries the same costs as a newly
    // stored hash.
    static const std::string dummy = hashPassword("no account has this password");
    (void)checkPassword(dummy, password);
}

std::string newTotpSecret() {
    initOath();
    unsigned char raw[totpSecretBytes];
    if (RAND_bytes(raw, sizeof raw) != 1)
        throw std::runtime_error("The random source failed");
    char *out = nullptr;
    size_t length = 0;
    const int result = oath_base32_encode(reinterpret_cast<const char *>(raw), sizeof raw, &out, &length);
    OPENSSL_cleanse(raw, sizeof raw);
    if (result != OATH_OK)
        throw std::runtime_error("Encoding the authenticator secret failed");
    std::string secret(out, length);
    std::free(out);
    // 20 bytes are 160 bits, exactly 32 base32 characters, so there is no padding at present; the
    // loop matters only for a length that is not a multiple of five.
    while (!secret.empty() && secret.back() == '=')
        secret.pop_back();
    return secret;
}

std::string totpCode(const std::string &base32Secret, std::int64_t now) {
    const Decoded secret = decodeSecret(base32Secret);
    // One place more than the digits, for the terminating zero that liboath writes.
    char code[totpDigits + 1] = {};
    if (oath_totp_generate(secret.bytes.data(), secret.bytes.size(), static_cast<time_t>(now), totpStep, 0, totpDigits,
                           code) != OATH_OK)
        throw std::runtime_error("Generating the code failed");
    return std::string(code, totpDigits);
}

std::optional<std::int64_t> totpMatch(const std::string &base32Secret, const std::string &code, std::int64_t now) {
    // liboath takes the number of digits from the length of the code, so the length must be
    // settled before it is asked.
    if (code.size() != totpDigits || code.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const Decoded secret = decodeSecret(base32Secret);
    int offset = 0;
    const int result = oath_totp_validate2(secret.bytes.data(), secret.bytes.size(), static_cast<time_t>(now), totpStep,
                                           0, totpWindow, &offset, code.c_str());
    if (result < 0)
        return std::nullopt;
    // The sign of the drift is in offset; the return value gives only its distance. At now = 1000
    // the current step is 1000 / 30 = 33, and a code from the step before has offset -1 and gives
    // 32. Callers compare this number with the last one spent.
    return now / totpStep + offset;
}

std::string otpauthUri(const std::string &email, const std::string &base32Secret) {
    // The label is escaped because its colon and the address may hold reserved characters. The
    // secret goes in as it is, since the base32 alphabet needs no escaping.
    return "otpauth://totp/" + uriEscape(std::string(totpIssuer) + ":" + email) + "?secret=" + base32Secret +
           "&issuer=" + totpIssuer + "&algorithm=SHA1&digits=" + std::to_string(totpDigits) +
           "&period=" + std::to_string(totpStep);
}

std::string otpauthSetupUri(const std::string &email) {
    return "otpauth://totp/" + uriEscape(std::string(totpIssuer) + ":" + email) + "?issuer=" + totpIssuer;
}

} // namespace tl::service
