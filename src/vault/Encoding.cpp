// SPDX-License-Identifier: GPL-3.0-or-later
#include "Encoding.h"

#include "Crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

namespace tl {

namespace {

// Domain separation of every key derived from a vault's root: a key derived here never equals one
// derived with the same label for another purpose or format version.
constexpr QByteArrayView deriveSalt = "Tessaloom/v1";
constexpr qsizetype derivedBytes = 32;

const QString invalidHex = QStringLiteral("Invalid hex"); // untranslated: a decode error's detail

constexpr char hexDigits[] = "0123456789abcdef";

// Value of a lower-case hex digit, or -1.
constexpr int nibble(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// The OpenSSL block encoder takes int lengths; larger inputs go through in whole-group chunks.
constexpr qsizetype encodeChunk = 3 * (1 << 20);

// Decoding tables, one per position in a group of four characters: each gives that character's six
// bits already placed in the three output bytes (byte 0 lowest), or a value with bit 24 set for a
// character outside the alphabet. OR-ing a group's four entries yields its bytes and its validity at
// once, with no branch on the character itself.
constexpr std::uint32_t notBase64 = 0x01FFFFFF;

using DecodeTable = std::array<std::uint32_t, 256>;

constexpr int sextet(unsigned c) {
    if (c >= 'A' && c <= 'Z')
        return int(c - 'A');
    if (c >= 'a' && c <= 'z')
        return int(c - 'a' + 26);
    if (c >= '0' && c <= '9')
        return int(c - '0' + 52);
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

constexpr DecodeTable decodeTable(int position) {
    DecodeTable table{};
    for (unsigned c = 0; c < 256; ++c) {
        const int v = sextet(c);
        if (v < 0) {
            table[c] = notBase64;
            continue;
        }
        const auto s = std::uint32_t(v);
        switch (position) {
        case 0: table[c] = s << 2; break;
        case 1: table[c] = (s >> 4) | (s & 0xF) << 12; break;
        case 2: table[c] = (s >> 2) << 8 | (s & 0x3) << 22; break;
        default: table[c] = s << 16; break;
        }
    }
    return table;
}

constexpr DecodeTable decode0 = decodeTable(0);
constexpr DecodeTable decode1 = decodeTable(1);
constexpr DecodeTable decode2 = decodeTable(2);
constexpr DecodeTable decode3 = decodeTable(3);

// The three bytes of one group of four alphabet characters; bit 24 set when any is not one.
inline std::uint32_t group(const unsigned char *in) {
    return decode0[in[0]] | decode1[in[1]] | decode2[in[2]] | decode3[in[3]];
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

// One block of HKDF's output is the key.
static_assert(derivedBytes == crypto::keyBytes);

Derivation::Derivation(QByteArrayView root) : hkdf(root, deriveSalt) {}

QByteArray Derivation::key(const QString &label) const { return hkdf.expand(utf(label)); }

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
    const auto *in = reinterpret_cast<const unsigned char *>(text.data());
    const qsizetype groups = size / 4;
    qsizetype padding = 0;
    if (in[size - 1] == '=')
        padding = in[size - 2] == '=' ? 2 : 1;

    QByteArray out(groups * 3 - padding, Qt::Uninitialized);
    auto *to = reinterpret_cast<unsigned char *>(out.data());
    // Every group but the last: validity is gathered and checked once, as a bad character is rare.
    std::uint32_t any = 0;
    for (qsizetype g = 0; g < groups - 1; ++g, in += 4, to += 3) {
        const std::uint32_t bytes = group(in);
        any |= bytes;
        to[0] = static_cast<unsigned char>(bytes);
        to[1] = static_cast<unsigned char>(bytes >> 8);
        to[2] = static_cast<unsigned char>(bytes >> 16);
    }
    // The last group; its padding decodes as 'A' (zero bits) and is then left out. Bits a padded group
    // does not use are not required to be zero.
    constexpr unsigned char zeroBits = 'A';
    const unsigned char last[4] = {in[0], in[1], padding == 2 ? zeroBits : in[2], padding >= 1 ? zeroBits : in[3]};
    const std::uint32_t bytes = group(last);
    any |= bytes;
    if (any & ~0xFFFFFFu)
        return std::nullopt;
    for (qsizetype i = 0; i < 3 - padding; ++i)
        to[i] = static_cast<unsigned char>(bytes >> (8 * i));
    return out;
}

} // namespace tl
