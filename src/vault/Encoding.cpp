#include "Encoding.h"

#include "Crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>

namespace tl {

namespace {

// Domain separation of every key derived from a vault's root: a key derived here never equals one
// derived with the same label for another purpose or format version.
constexpr QByteArrayView deriveSalt = "Tessaloom/v1";
constexpr qsizetype derivedBytes = 32;

const QString invalidHex = QStringLiteral("Invalid hex");

constexpr char hexDigits[] = "0123456789abcdef";

// Value of a lower-case hex digit, or -1.
constexpr int nibble(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// The OpenSSL block codecs take int lengths; larger inputs go through in whole-group chunks.
constexpr qsizetype encodeChunk = 3 * (1 << 20);
constexpr qsizetype decodeChunk = 4 * (1 << 20);

bool base64Character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

} // namespace

QString hex(QByteArrayView bytes) {
    QString text(bytes.size() * 2, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        *out++ = char16_t(hexDigits[b >> 4]);
        *out++ = char16_t(hexDigits[b & 0xF]);
    }
    return text;
}

QByteArray parseHex(const QString &text, qsizetype bytes) {
    require(bytes >= 0 && text.size() == 2 * bytes, checkKey);
    for (const QChar c : text)
        require(nibble(c.unicode()) >= 0, checkKey);
    QByteArray out(bytes, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes; ++i) {
        const int high = nibble(text[2 * i].unicode());
        const int low = nibble(text[2 * i + 1].unicode());
        require(high >= 0 && low >= 0, invalidHex);
        out[i] = char(high << 4 | low);
    }
    return out;
}

QString digest(QByteArrayView bytes) { return hex(crypto::sha256(bytes)); }

QByteArray random(qsizetype count) {
    require(count >= 0);
    QByteArray out(count, Qt::Uninitialized);
    for (qsizetype done = 0; done < count;) {
        const int part = int(std::min<qsizetype>(count - done, INT_MAX));
        require(RAND_bytes(reinterpret_cast<unsigned char *>(out.data() + done), part) == 1);
        done += part;
    }
    return out;
}

QByteArray utf(const QString &text) { return text.toUtf8(); }

QByteArray derive(QByteArrayView root, const QString &label) {
    return crypto::hkdf(root, deriveSalt, utf(label), derivedBytes);
}

QByteArray base64(QByteArrayView bytes) {
    QByteArray out((bytes.size() + 2) / 3 * 4 + 1, Qt::Uninitialized);
    qsizetype written = 0;
    for (qsizetype done = 0; done < bytes.size();) {
        const qsizetype part = std::min(bytes.size() - done, encodeChunk);
        written += EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data() + written),
                                   reinterpret_cast<const unsigned char *>(bytes.data() + done), int(part));
        done += part;
    }
    out.truncate(written);
    return out;
}

std::optional<QByteArray> unbase64(QByteArrayView text) {
    const qsizetype size = text.size();
    if (size % 4 != 0)
        return std::nullopt;
    if (size == 0)
        return QByteArray();
    qsizetype padding = 0;
    if (text[size - 1] == '=')
        padding = text[size - 2] == '=' ? 2 : 1;
    // EVP_DecodeBlock skips surrounding white space and would take '=' inside: check every character.
    for (qsizetype i = 0; i < size - padding; ++i)
        if (!base64Character(text[i]))
            return std::nullopt;

    QByteArray out(size / 4 * 3, Qt::Uninitialized);
    qsizetype written = 0;
    for (qsizetype done = 0; done < size;) {
        const qsizetype part = std::min(size - done, decodeChunk);
        const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(out.data() + written),
                                      reinterpret_cast<const unsigned char *>(text.data() + done), int(part));
        if (n < 0)
            return std::nullopt;
        written += n;
        done += part;
    }
    // EVP_DecodeBlock decodes the padding as zero bytes.
    out.truncate(written - padding);
    return out;
}

} // namespace tl
