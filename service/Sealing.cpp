// SPDX-License-Identifier: GPL-3.0-or-later
#include "Sealing.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Crypto.h"

namespace tl::service {
namespace {

// Encrypts short texts for storage and reads the key that does it from a file. A stored value is
// the prefix followed by the base64 of nonce, ciphertext and tag, in that order; seal() builds it
// and open() takes it apart by the same fixed lengths. Both need the same key and the same
// associated text, which totpBinding() supplies for authenticator secrets.
constexpr const char *sealedPrefix = "sealed1:";
// 12 bytes is the nonce length OpenSSL assumes for GCM, so no call sets it. Changing this or
// tagBytes would make values already stored unreadable.
constexpr int nonceBytes = 12;
constexpr int tagBytes = 16;
constexpr mode_t privateFile = 0600;

struct FreeCipher {
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};

const unsigned char *bytesOf(const std::string &text) { return reinterpret_cast<const unsigned char *>(text.data()); }
unsigned char *bytesOf(std::string &text) { return reinterpret_cast<unsigned char *>(text.data()); }

} // namespace

SecretsKey SecretsKey::read(const std::filesystem::path &file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("Cannot read the secrets key " + file.string() + ".");
    // The checks use the open descriptor, not the path, so they apply to the very file that is
    // read.
    struct stat info {};
    const bool opened = ::fstat(fd, &info) == 0;
    // Larger than a valid key with its line end, so a key that is somewhat too long fails the hex
    // check instead of being cut to a valid length.
    std::string text(128, '\0');
    const ssize_t n = opened ? ::read(fd, text.data(), text.size()) : -1;
    ::close(fd);
    if (!opened || !S_ISREG(info.st_mode) || n < 0)
        throw std::runtime_error("Cannot read the secrets key " + file.string() + ".");
    // Any permission bit for group or others is refused: 0640 & 077 leaves 040, while 0600 and
    // 0400 leave 0.
    if ((info.st_mode & 077) != 0)
        throw std::runtime_error("The secrets key " + file.string() +
                                 " can be read by others; only its owner may read it (chmod 600).");
    text.resize(static_cast<std::size_t>(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (!isHex(text, secretsKeyBytes))
        throw std::runtime_error("The secrets key " + file.string() + " must hold 64 lower-case hex characters.");
    return SecretsKey(fromHex(text));
}

SecretsKey SecretsKey::create(const std::filesystem::path &file) {
    const std::string hex = randomHex(secretsKeyBytes);
    // O_EXCL makes this fail when the file exists, so a key in use is never overwritten; losing it
    // would make every secret sealed with it unreadable.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, privateFile);
    if (fd < 0)
        throw std::runtime_error("Cannot create the secrets key " + file.string() + ".");
    const std::string line = hex + "\n";
    // A short write counts as a failure, and fsync pushes the key to disk before the caller can
    // seal anything with it.
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
    // close() comes first in the condition so that it runs in either case. The unlink removes a
    // partial file, which would otherwise block the next create through O_EXCL.
    if (::close(fd) != 0 || !written) {
        ::unlink(file.c_str());
        throw std::runtime_error("Cannot write the secrets key " + file.string() + ".");
    }
    return SecretsKey(fromHex(hex));
}

std::string SecretsKey::seal(const std::string &plain, const std::string &associated) const {
    std::string nonce(nonceBytes, '\0');
    // GCM breaks down if a nonce repeats under one key, so each call draws a new one. Sealing the
    // same text twice therefore gives different results.
    if (RAND_bytes(bytesOf(nonce), nonceBytes) != 1)
        throw std::runtime_error("No random bytes for sealing.");
    std::unique_ptr<EVP_CIPHER_CTX, FreeCipher> context(EVP_CIPHER_CTX_new());
    std::string sealed(plain.size(), '\0');
    std::string tag(tagBytes, '\0');
    int n = 0;
    int last = 0;
    // The order is fixed by GCM: the associated data goes in first, with a null output, then the
    // text, and the tag exists only after the final call. Ciphertext is as long as the plain text,
    // so a 32-character secret becomes 12 + 32 + 16 = 60 bytes before base64.
    if (!context ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytesOf(bytes_), bytesOf(nonce)) != 1 ||
        EVP_EncryptUpdate(context.get(), nullptr, &n, bytesOf(associated), static_cast<int>(associated.size())) != 1 ||
        EVP_EncryptUpdate(context.get(), bytesOf(sealed), &n, bytesOf(plain), static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), bytesOf(sealed) + n, &last) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagBytes, tag.data()) != 1)
        throw std::runtime_error("Sealing failed.");
    const std::string whole = nonce + sealed + tag;
    return sealedPrefix + toBase64(whole);
}

std::optional<std::string> SecretsKey::open(const std::string &stored, const std::string &associated) const {
    if (!isSealed(stored))
        return std::nullopt;
    const auto whole = fromBase64(stored.substr(std::char_traits<char>::length(sealedPrefix)));
    // At least 28 bytes are needed, or the length computed for the ciphertext below would wrap
    // around. Exactly 28 stands for an empty text.
    if (!whole || whole->size() < static_cast<std::size_t>(nonceBytes + tagBytes))
        return std::nullopt;
    const std::string nonce = whole->substr(0, nonceBytes);
    const std::string sealed = whole->substr(nonceBytes, whole->size() - nonceBytes - tagBytes);
    std::string tag = whole->substr(whole->size() - tagBytes);
    std::unique_ptr<EVP_CIPHER_CTX, FreeCipher> context(EVP_CIPHER_CTX_new());
    std::string plain(sealed.size(), '\0');
    int n = 0;
    int last = 0;
    // The tag must be set before the final call, which is where it is checked. Until that
    // succeeds, plain holds unauthenticated bytes, so any failure returns nothing.
    if (!context ||
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytesOf(bytes_), bytesOf(nonce)) != 1 ||
        EVP_DecryptUpdate(context.get(), nullptr, &n, bytesOf(associated), static_cast<int>(associated.size())) != 1 ||
        EVP_DecryptUpdate(context.get(), bytesOf(plain), &n, bytesOf(sealed), static_cast<int>(sealed.size())) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagBytes, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(context.get(), bytesOf(plain) + n, &last) != 1)
        return std::nullopt;
    return plain;
}

// Looks only at the prefix; whether the rest opens is for open() to find out.
bool isSealed(const std::string &stored) { return stored.rfind(sealedPrefix, 0) == 0; }

// This text is part of the authentication of each stored secret, so changing even one character
// keeps existing secrets from opening.
std::string totpBinding(std::int64_t account) {
    return "tessaloom authenticator secret of account " + std::to_string(account);
}

} // namespace tl::service
