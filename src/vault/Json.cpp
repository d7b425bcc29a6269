// SPDX-License-Identifier: GPL-3.0-or-later
#include "Json.h"

#include <QSet>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tl::json {

// Parses JSON text into Value trees, writes such trees back as compact text, and gives typed
// access to the members of an Object. Parser walks the UTF-8 bytes once with a single cursor,
// `at`, and each parse method starts on the first byte of its construct and leaves the cursor just
// past it. Strings go through plainRun, which skips long stretches of ordinary bytes, and only
// strings with escapes are rebuilt in a buffer. Malformed text, a wrong type and a missing
// required member raise DecodeError. Views kept during a parse point into the caller's text, which
// must outlive them.
struct ObjectBuilder {
    // Takes the members as they are, without the duplicate search of Object::set, so the caller
    // must already have made sure that the names differ.
    static Object make(std::vector<std::pair<QString, Value>> members) {
        Object object;
        object.items = std::move(members);
        return object;
    }
};

namespace {

// Deeper texts are refused rather than risking the stack on hostile input.
constexpr int maximumDepth = 512;
// Above this many members, duplicate names are found through a hash set instead of a scan.
constexpr size_t linearDuplicateScan = 16;
// The member names a parse keeps one copy of: the objects of an array repeat the same few names.
constexpr size_t sharedNames = 32;

// Bytes a string takes as they are: printable ASCII other than '"' and '\\'.
constexpr std::array<bool, 256> plainByte = [] {
    // Bytes from 0x80 up stay false, which sends them to the UTF-8 check in scanString. 0x7F
    // counts as plain, since JSON forbids only control characters below 0x20.
    std::array<bool, 256> table{};
    for (unsigned c = 0x20; c < 0x80; ++c)
        table[c] = c != '"' && c != '\\';
    return table;
}();

// ---- plain runs ----
//
// Each returns the end of the run of plain bytes starting at `at`, or a point inside it: the caller
// goes on byte by byte. Strings here are long (Base64 boxes, whole documents), so the run is measured
// many bytes to a test.

#if defined(__SSE2__)
// Signed compare: bytes from 0x80 up are below 0x20 along with the control characters.
inline __m128i stops16(const unsigned char *p) {
    // An unaligned load, because a string may start at any address.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                        _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)));
}

// Returns the exact first stop byte if one lies in the blocks tested; otherwise fewer than 16
// bytes are left for the caller to check.
const unsigned char *plainRunPortable(const unsigned char *at, const unsigned char *end) {
    while (end - at >= 64) {
        // Four results are merged so that 64 bytes cost one branch. On a hit the cursor stays at
        // the start of the block, and the 16-byte loop below finds the position.
        const __m128i any =
            _mm_or_si128(_mm_or_si128(stops16(at), stops16(at + 16)), _mm_or_si128(stops16(at + 32), stops16(at + 48)));
        if (_mm_movemask_epi8(any))
            break;
        at += 64;
    }
    for (; end - at >= 16; at += 16)
        if (const int mask = _mm_movemask_epi8(stops16(at)))
            return at + __builtin_ctz(unsigned(mask));
    return at;
}
#else
const unsigned char *plainRunPortable(const unsigned char *at, const unsigned char *end) {
    constexpr std::uint64_t ones = 0x0101010101010101, high = 0x8080808080808080;
    // Non-zero exactly when some byte of x is zero. XOR with a repeated character turns each match
    // into a zero byte, for example 0x22 ^ 0x22 for a quote.
    auto zeroByte = [](std::uint64_t x) { return (x - ones) & ~x & high; };
    for (; end - at >= 8; at += 8) {
        std::uint64_t w;
        // memcpy reads the word from any alignment without breaking the aliasing rules.
        std::memcpy(&w, at, sizeof w);
        // Exact for the word as a whole, in either byte order; which byte it was is left to the caller.
        const std::uint64_t control = (w - 0x20 * ones) & ~w & high;
        if ((w & high) | control | zeroByte(w ^ ('"' * ones)) | zeroByte(w ^ ('\\' * ones)))
            break;
    }
    return at;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define TL_JSON_AVX2 1
// The target attribute allows AVX2 instructions in this function alone, so it may run only after
// hasAvx2 was found true. AVX2 has no less-than for bytes, hence the greater-than with swapped
// operands.
__attribute__((target("avx2"))) inline __m256i stops32(const unsigned char *p) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('"')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\\'))),
        _mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), v));
}

// Leaves up to 31 bytes untested at the end, which plainRunPortable then takes over.
__attribute__((target("avx2"))) const unsigned char *plainRunAvx2(const unsigned char *at, const unsigned char *end) {
    while (end - at >= 64) {
        if (_mm256_movemask_epi8(_mm256_or_si256(stops32(at), stops32(at + 32))))
            break;
        at += 64;
    }
    for (; end - at >= 32; at += 32)
        if (const int mask = _mm256_movemask_epi8(stops32(at)))
            return at + __builtin_ctz(unsigned(mask));
    return at;
}

// Until this initialiser has run the flag is false, so a parse during static initialisation simply
// takes the portable path.
const bool hasAvx2 = [] {
    __builtin_cpu_init(); // may run before libgcc's own initialisation
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

const unsigned char *plainRun(const unsigned char *at, const unsigned char *end) {
#if defined(TL_JSON_AVX2)
    // Below 64 bytes the wide version is skipped. If it stopped at a quote, the portable run
    // started there returns the same place at once.
    if (hasAvx2 && end - at >= 64)
        at = plainRunAvx2(at, end);
#endif
    return plainRunPortable(at, end);
}

QString quoted(const QString &name) { return u'“' + name + u'”'; }

// Builds messages such as: “count” is not an integer.
DecodeError notA(const QString &name, const QString &what) {
    return DecodeError(quoted(name) + QStringLiteral(" is not ") + what);
}

DecodeError missing(const QString &name) { return DecodeError(QStringLiteral("missing ") + quoted(name)); }

// ---- reading ----

class Parser {
public:
    // Keeps views and pointers only: both the text and the QString behind keptMember must stay
    // alive while the parser is used.
    explicit Parser(QByteArrayView text, const QString *keptMember = nullptr)
        : begin(reinterpret_cast<const unsigned char *>(text.data())), at(begin), end(begin + text.size()),
          keptMember(keptMember) {}

    // The bytes of the top-level member named keptMember, when it is a string without escapes.
    std::optional<QByteArrayView> kept;

    // The text must hold exactly one value with nothing but white space around it; an empty text
    // fails in parseValue.
    Value document() {
        skipSpace();
        Value value = parseValue(0);
        skipSpace();
        if (at != end)
            fail("unexpected text after the value");
        return value;
    }

private:
    const unsigned char *begin;
    const unsigned char *at;
    const unsigned char *end;
    const QString *keptMember;
    // Counts member names as well as values: {"a":1} counts 3, for the object, the name and the
    // number.
    qsizetype values = 0;
    // The first member names met without escapes, by their bytes in the text.
    std::vector<std::pair<QByteArrayView, QString>> memberNames;

    [[noreturn]] void fail(const char *reason) const {
        // The offset is where the cursor stands, so methods that want to point at the faulty byte
        // must not have moved past it.
        throw DecodeError(QStringLiteral("invalid JSON at byte %1: %2").arg(at - begin).arg(QLatin1StringView(reason)));
    }

    // Each value and member name built costs tens of bytes for a few bytes of text.
    void count() {
        // Exactly maximumValues is still accepted; the next one is refused.
        if (++values > maximumValues)
            fail("too many values");
    }

    void skipSpace() {
        while (at != end && (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r'))
            ++at;
    }

    void expect(char c, const char *reason) {
        if (at == end || *at != static_cast<unsigned char>(c))
            fail(reason);
        ++at;
    }

    // Does not look at what follows the word. In "truex" the x is refused by the caller, which
    // expects a comma, a closing bracket or the end.
    void literal(const char *word) {
        for (const char *w = word; *w; ++w) {
            if (at == end || *at != static_cast<unsigned char>(*w))
                fail("invalid literal");
            ++at;
        }
    }

    Value parseValue(int depth) {
        if (at == end)
            fail("unexpected end of text");
        count();
        switch (*at) {
        // Only objects and arrays add to the depth. The outermost has depth 1, so 512 nested
        // levels pass and the 513th is refused before it recurses further.
        case '{': return parseObject(depth + 1);
        case '[': return parseArray(depth + 1);
        case '"': return parseString();
        case 't': literal("true"); return Value(true);
        case 'f': literal("false"); return Value(false);
        case 'n': literal("null"); return Value();
        default:
            if (*at == '-' || (*at >= '0' && *at <= '9'))
                return parseNumber();
            fail("unexpected character");
        }
    }

    Value parseObject(int depth) {
        if (depth > maximumDepth)
            fail("nesting too deep");
        ++at; // '{'
        std::vector<std::pair<QString, Value>> members;
        // Stays empty, and so costs no hashing, for objects of up to 16 members.
        QSet<QString> names;
        skipSpace();
        if (at != end && *at == '}') {
            ++at;
            return Value(Object());
        }
        for (;;) {
            skipSpace();
            if (at == end || *at != '"')
                fail("expected a member name");
            count();
            QString name = memberName();
            if (members.size() < linearDuplicateScan) {
                for (const auto &member : members)
                    if (member.first == name)
                        fail("duplicate member name");
            } else {
                if (names.isEmpty())
                    for (const auto &member : members)
                        names.insert(member.first);
                if (names.contains(name))
                    fail("duplicate member name");
                names.insert(name);
            }
            skipSpace();
            expect(':', "expected ':'");
            skipSpace();
            // Depth 1 limits this to the outermost object; a member of the same name deeper down
            // is parsed as usual. So is a kept member whose value is not a string.
            Value value = depth == 1 && keptMember && at != end && *at == '"' && name == *keptMember
                              ? keptString()
                              : parseValue(depth);
            members.emplace_back(std::move(name), std::move(value));
            skipSpace();
            // After a comma the loop insists on another name, so a trailing comma as in {"a":1,}
            // is refused.
            if (at != end && *at == ',') {
                ++at;
                continue;
            }
            expect('}', "expected ',' or '}'");
            break;
        }
        return Value(ObjectBuilder::make(std::move(members)));
    }

    Value parseArray(int depth) {
        if (depth > maximumDepth)
            fail("nesting too deep");
        ++at; // '['
        Array array;
        skipSpace();
        if (at != end && *at == ']') {
            ++at;
            return Value(std::move(array));
        }
        for (;;) {
            skipSpace();
            array.push_back(parseValue(depth));
            skipSpace();
            // After a comma another value must follow; in [1,] parseValue meets the bracket and
            // fails.
            if (at != end && *at == ',') {
                ++at;
                continue;
            }
            expect(']', "expected ',' or ']'");
            break;
        }
        return Value(std::move(array));
    }

    static bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

    // Advances over one multi-byte UTF-8 sequence, refusing overlong forms, surrogates and values
    // beyond U+10FFFF.
    void skipMultiByte() {
        const unsigned char lead = *at;
        const ptrdiff_t left = end - at;
        // Checks the bound before reading the byte, so a sequence cut off by the end of the text
        // gives false and reads nothing beyond it.
        auto inRange = [&](ptrdiff_t i, unsigned char low, unsigned char high) {
            return i < left && at[i] >= low && at[i] <= high;
        };
        int length = 0;
        // The second byte's range depends on the lead byte. E0 needs at least A0, because E0 80 80
        // would be an overlong form; ED allows at most 9F, because ED A0 80 would be a surrogate;
        // F4 allows at most 8F, which ends at U+10FFFF.
        if (lead >= 0xC2 && lead <= 0xDF)
            length = inRange(1, 0x80, 0xBF) ? 2 : 0;
        else if (lead == 0xE0)
            length = inRange(1, 0xA0, 0xBF) && inRange(2, 0x80, 0xBF) ? 3 : 0;
        else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
            length = inRange(1, 0x80, 0xBF) && inRange(2, 0x80, 0xBF) ? 3 : 0;
        else if (lead == 0xED)
            length = inRange(1, 0x80, 0x9F) && inRange(2, 0x80, 0xBF) ? 3 : 0;
        else if (lead == 0xF0)
            length = inRange(1, 0x90, 0xBF) && inRange(2, 0x80, 0xBF) && inRange(3, 0x80, 0xBF) ? 4 : 0;
        else if (lead >= 0xF1 && lead <= 0xF3)
            length = inRange(1, 0x80, 0xBF) && inRange(2, 0x80, 0xBF) && inRange(3, 0x80, 0xBF) ? 4 : 0;
        else if (lead == 0xF4)
            length = inRange(1, 0x80, 0x8F) && inRange(2, 0x80, 0xBF) && inRange(3, 0x80, 0xBF) ? 4 : 0;
        // Also reached for bytes that cannot start a sequence: stray continuation bytes, C0, C1
        // and F5 upwards.
        if (length == 0)
            fail("invalid UTF-8");
        at += length;
    }

    // Reads four hex digits of either case: 00e9 gives 14 * 16 + 9 = 233. The cursor moves only
    // after all four are valid, so an error points at the first digit.
    unsigned hex4() {
        if (end - at < 4)
            fail("invalid \\u escape");
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const unsigned char c = at[i];
            unsigned digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                fail("invalid \\u escape");
            value = value * 16 + digit;
        }
        at += 4;
        return value;
    }

    // Expects a valid code point; parseEscape has already refused lone surrogates. For 0xE9 the
    // two-byte branch gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
    static void appendUtf8(QByteArray &out, char32_t code) {
        if (code < 0x80) {
            out.append(char(code));
        } else if (code < 0x800) {
            out.append(char(0xC0 | (code >> 6)));
            out.append(char(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.append(char(0xE0 | (code >> 12)));
            out.append(char(0x80 | ((code >> 6) & 0x3F)));
            out.append(char(0x80 | (code & 0x3F)));
        } else {
            out.append(char(0xF0 | (code >> 18)));
            out.append(char(0x80 | ((code >> 12) & 0x3F)));
            out.append(char(0x80 | ((code >> 6) & 0x3F)));
            out.append(char(0x80 | (code & 0x3F)));
        }
    }

    void parseEscape(QByteArray &out) {
        ++at; // '\\'
        if (at == end)
            fail("unexpected end of text");
        const unsigned char c = *at++;
        switch (c) {
        case '"': out.append('"'); return;
        case '\\': out.append('\\'); return;
        case '/': out.append('/'); return;
        case 'b': out.append('\b'); return;
        case 'f': out.append('\f'); return;
        case 'n': out.append('\n'); return;
        case 'r': out.append('\r'); return;
        case 't': out.append('\t'); return;
        case 'u': break;
        // Steps back so that the reported offset is that of the unknown escape letter.
        default: --at; fail("invalid escape");
        }
        char32_t code = hex4();
        // A low surrogate may only come second, after a high one, and is consumed further down in
        // that case.
        if (code >= 0xDC00 && code <= 0xDFFF)
            fail("lone surrogate in \\u escape");
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (end - at < 2 || at[0] != '\\' || at[1] != 'u')
                fail("lone surrogate in \\u escape");
            at += 2;
            const char32_t low = hex4();
            if (low < 0xDC00 || low > 0xDFFF)
                fail("lone surrogate in \\u escape");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(out, code);
    }

    // A string's bytes: a view of the text when it has no escapes, else its unescaped UTF-8.
    struct ScannedString {
        // `from` and `size` are set only when `escaped` is false, and then point into the parsed
        // text; otherwise the bytes are in `unescaped`.
        const unsigned char *from = nullptr;
        qsizetype size = 0;
        bool escaped = false;
        QByteArray unescaped;
    };

    // Validates in place; only a string with escapes needs a buffer of its own.
    ScannedString scanString() {
        ++at; // '"'
        // Start of the bytes not yet copied to the buffer. A string without escapes never moves
        // it, so it then marks the whole content.
        const unsigned char *run = at;
        ScannedString scanned;
        for (;;) {
            // plainRun may stop short of the next special byte, so the loop below goes on with the
            // table until it reaches one or the end.
            at = plainRun(at, end);
            while (at != end && plainByte[*at])
                ++at;
            if (at == end)
                fail("unterminated string");
            const unsigned char c = *at;
            if (c == '"')
                break;
            if (c == '\\') {
                // Copies what lies before the escape, then the escape's own bytes, and starts a
                // new run after it. For ab\ncd the buffer receives ab, a newline, and cd once the
                // closing quote is found.
                scanned.unescaped.append(reinterpret_cast<const char *>(run), at - run);
                parseEscape(scanned.unescaped);
                run = at;
                scanned.escaped = true;
            } else if (c < 0x20) {
                fail("control character in string");
            } else {
                skipMultiByte();
            }
        }
        if (scanned.escaped) {
            scanned.unescaped.append(reinterpret_cast<const char *>(run), at - run);
        } else {
            scanned.from = run;
            scanned.size = at - run;
        }
        // The loop left the cursor on the closing quote, which is not part of the content.
        ++at; // '"'
        return scanned;
    }

    // A member name, shared with the earlier members of that name.
    QString memberName() {
        const ScannedString scanned = scanString();
        // Not remembered in memberNames: its entries are views of the text, and an unescaped name
        // exists only in the local buffer.
        if (scanned.escaped)
            return QString::fromUtf8(scanned.unescaped);
        const QByteArrayView bytes(scanned.from, scanned.size);
        // A hit returns a QString that shares its data with the first one, which saves both the
        // decoding and an allocation.
        for (const auto &[seen, name] : memberNames)
            if (seen == bytes)
                return name;
        QString name = QString::fromUtf8(bytes);
        // Capping the list keeps the scan above short; names beyond the first 32 are decoded each
        // time they occur.
        if (memberNames.size() < sharedNames)
            memberNames.emplace_back(bytes, name);
        return name;
    }

    Value parseString() {
        const ScannedString scanned = scanString();
        if (scanned.escaped)
            return Value(QString::fromUtf8(scanned.unescaped));
        return Value(QString::fromUtf8(reinterpret_cast<const char *>(scanned.from), scanned.size));
    }

    // The kept member's value: null, its bytes in `kept`; a string with escapes is parsed as usual.
    Value keptString() {
        ScannedString scanned = scanString();
        if (scanned.escaped)
            return Value(QString::fromUtf8(scanned.unescaped));
        // An empty string still sets `kept`, to an empty view, so callers can tell it from a
        // member that was not kept.
        kept = QByteArrayView(scanned.from, scanned.size);
        return Value();
    }

    static bool digit(unsigned char c) { return c >= '0' && c <= '9'; }

    // Checks the JSON grammar by hand before converting, because from_chars alone would accept
    // forms such as leading zeros or "inf".
    Value parseNumber() {
        const unsigned char *start = at;
        if (*at == '-')
            ++at;
        if (at == end || !digit(*at))
            fail("invalid number");
        if (*at == '0') {
            ++at;
            // A zero must stand alone before the fraction or exponent: 0.5 passes, 05 does not.
            if (at != end && digit(*at))
                fail("leading zero in number");
        } else {
            while (at != end && digit(*at))
                ++at;
        }
        // Cleared by a fraction or an exponent, so 1.0 and 1e2 become doubles even though they are
        // whole.
        bool integral = true;
        if (at != end && *at == '.') {
            integral = false;
            ++at;
            if (at == end || !digit(*at))
                fail("invalid number");
            while (at != end && digit(*at))
                ++at;
        }
        if (at != end && (*at == 'e' || *at == 'E')) {
            integral = false;
            ++at;
            if (at != end && (*at == '+' || *at == '-'))
                ++at;
            if (at == end || !digit(*at))
                fail("invalid number");
            while (at != end && digit(*at))
                ++at;
        }
        const char *first = reinterpret_cast<const char *>(start);
        const char *last = reinterpret_cast<const char *>(at);
        if (integral) {
            qint64 value = 0;
            const auto [ptr, error] = std::from_chars(first, last, value);
            // An integer too large for 64 bits falls through and is read as a double:
            // 9223372036854775807 stays an integer, 9223372036854775808 becomes 2^63 as a double.
            if (error == std::errc() && ptr == last)
                return Value(value);
        }
        double value = 0;
        const auto [ptr, error] = std::from_chars(first, last, value);
        // Refuses numbers beyond the range of a double, such as 1e400, so that no infinity enters
        // a Value.
        if (error != std::errc() || ptr != last || !std::isfinite(value))
            fail("number out of range");
        return Value(value);
    }
};

// ---- writing ----

void writeString(QByteArray &out, const QString &text) {
    static constexpr char digits[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    // Room for the text and two quotes; escapes may still make the buffer grow.
    out.reserve(out.size() + utf8.size() + 2);
    out.append('"');
    const char *run = utf8.constData();
    const char *p = run;
    const char *end = run + utf8.size();
    for (; p != end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // Ordinary bytes only extend the current run, which is copied in one piece at the next
        // escape or at the end. Slashes and non-ASCII characters are written as they are, in
        // UTF-8.
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(run, p - run);
        run = p + 1;
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            out.append("\\u00");
            out.append(digits[c >> 4]);
            out.append(digits[c & 0xF]);
        }
    }
    out.append(run, p - run);
    out.append('"');
}

void writeDouble(QByteArray &out, double value) {
    // JSON has no notation for infinity or NaN.
    if (!std::isfinite(value))
        throw DecodeError(QStringLiteral("a number is not finite"));
    char buffer[64];
    // Without a precision, to_chars writes the shortest digits that read back as the same double,
    // regardless of the locale. 1.0 comes out as "1" and gets ".0" below; 1e+30 already has its
    // exponent.
    const auto [ptr, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        throw DecodeError(QStringLiteral("a number could not be written"));
    const QByteArrayView written(buffer, ptr - buffer);
    out.append(written);
    // Keep a whole double a double when it is read back.
    if (!written.contains('.') && !written.contains('e'))
        out.append(".0");
}

void writeValue(QByteArray &out, const Value &value);

// Appends to one shared buffer and recurses for elements and members. No white space is added and
// members keep their stored order, so equal trees give equal bytes.
void writeValue(QByteArray &out, const Value &value) {
    switch (value.type()) {
    case Value::Type::Null: out.append("null"); break;
    case Value::Type::Bool: out.append(value.toBool() ? "true" : "false"); break;
    case Value::Type::Integer: out.append(QByteArray::number(value.toInteger())); break;
    case Value::Type::Double: writeDouble(out, value.toDouble()); break;
    case Value::Type::String: writeString(out, value.toString()); break;
    case Value::Type::Array: {
        out.append('[');
        bool first = true;
        for (const Value &element : value.toArray()) {
            // The comma goes before every element but the first, so an empty array comes out as
            // [].
            if (!first)
                out.append(',');
            first = false;
            writeValue(out, element);
        }
        out.append(']');
        break;
    }
    case Value::Type::Object: {
        out.append('{');
        bool first = true;
        for (const auto &[name, member] : value.toObject().members()) {
            if (!first)
                out.append(',');
            first = false;
            writeString(out, name);
            out.append(':');
            writeValue(out, member);
        }
        out.append('}');
        break;
    }
    }
}

bool wholeInt64(double d) {
    // 2^63 is exactly representable; the range is [-2^63, 2^63).
    constexpr double limit = 9223372036854775808.0;
    // The upper bound is exclusive because the largest qint64, 2^63 - 1, has no exact double and
    // would round up to 2^63, which does not fit. The finite check comes first because an infinity
    // equals its own truncation.
    return std::isfinite(d) && std::trunc(d) == d && d >= -limit && d < limit;
}

} // namespace

// ---- Object ----

Object::Object(std::initializer_list<std::pair<QString, Value>> members) {
    // Goes through set, so a name listed twice keeps its first position and takes its last value.
    for (const auto &member : members)
        set(member.first, member.second);
}

// A replaced member stays where it was; a new one goes to the end. That order is the one write
// uses.
Object &Object::set(const QString &name, Value value) {
    for (auto &member : items)
        if (member.first == name) {
            member.second = std::move(value);
            return *this;
        }
    items.emplace_back(name, std::move(value));
    return *this;
}

// A member whose value is null is found like any other; nullptr means that the name is absent. The
// pointer is good only until members are added or removed.
const Value *Object::find(const QString &name) const {
    for (const auto &member : items)
        if (member.first == name)
            return &member.second;
    return nullptr;
}

void Object::remove(const QString &name) {
    std::erase_if(items, [&](const auto &member) { return member.first == name; });
}

// Compares the members in stored order, so the same members in another order are not equal.
bool Object::operator==(const Object &other) const { return items == other.items; }

namespace {

// Treats an explicit null like an absent member: both raise the "missing" error.
const Value &required(const Object &object, const QString &name) {
    const Value *value = object.find(name);
    if (!value || value->isNull())
        throw missing(name);
    return *value;
}

// The counterpart of required: absent and null both give nullptr, and no error is raised.
const Value *optional(const Object &object, const QString &name) {
    const Value *value = object.find(name);
    return value && !value->isNull() ? value : nullptr;
}

QString stringOf(const Value &value, const QString &name) {
    if (!value.isString())
        throw notA(name, QStringLiteral("a string"));
    return value.toString();
}

bool boolOf(const Value &value, const QString &name) {
    if (!value.isBool())
        throw notA(name, QStringLiteral("a boolean"));
    return value.toBool();
}

// Accepts a double that is a whole number in range: 3.0 gives 3, while 3.5 raises an error that
// names the member.
qint64 integerOf(const Value &value, const QString &name) {
    if (value.type() == Value::Type::Integer)
        return value.toInteger();
    if (value.type() == Value::Type::Double && wholeInt64(value.toDouble()))
        return value.toInteger();
    throw notA(name, QStringLiteral("an integer"));
}

const Array &arrayOf(const Value &value, const QString &name) {
    if (!value.isArray())
        throw notA(name, QStringLiteral("an array"));
    return value.toArray();
}

} // namespace

// The required accessors first find the member and then check its type, so the error tells a
// missing member from one of the wrong type.
QString Object::string(const QString &name) const { return stringOf(required(*this, name), name); }
bool Object::boolean(const QString &name) const { return boolOf(required(*this, name), name); }
qint64 Object::integer(const QString &name) const { return integerOf(required(*this, name), name); }
// The reference points into this object's tree and must not be used after the tree is gone.
const Array &Object::array(const QString &name) const { return arrayOf(required(*this, name), name); }

const Object &Object::object(const QString &name) const {
    const Value &value = required(*this, name);
    if (!value.isObject())
        throw notA(name, QStringLiteral("an object"));
    return value.toObject();
}

// Optional covers absence and null only; a member that is present with the wrong type still
// raises.
std::optional<QString> Object::optionalString(const QString &name) const {
    const Value *value = optional(*this, name);
    return value ? std::optional(stringOf(*value, name)) : std::nullopt;
}

std::optional<bool> Object::optionalBool(const QString &name) const {
    const Value *value = optional(*this, name);
    return value ? std::optional(boolOf(*value, name)) : std::nullopt;
}

std::optional<qint64> Object::optionalInteger(const QString &name) const {
    const Value *value = optional(*this, name);
    return value ? std::optional(integerOf(*value, name)) : std::nullopt;
}

// Returns a pointer, so the array is not copied; nullptr stands for absent or null and differs
// from an empty array.
const Array *Object::optionalArray(const QString &name) const {
    const Value *value = optional(*this, name);
    return value ? &arrayOf(*value, name) : nullptr;
}

// ---- Value ----

Value::Type Value::type() const { return static_cast<Type>(data.index()); }

bool Value::toBool() const {
    if (const bool *b = std::get_if<bool>(&data))
        return *b;
    throw DecodeError(QStringLiteral("expected a boolean"));
}

qint64 Value::toInteger() const {
    if (const qint64 *i = std::get_if<qint64>(&data))
        return *i;
    // The range check must come before the cast, since converting a double outside the range of
    // qint64 is undefined behaviour.
    if (const double *d = std::get_if<double>(&data); d && wholeInt64(*d))
        return static_cast<qint64>(*d);
    throw DecodeError(QStringLiteral("expected an integer"));
}

double Value::toDouble() const {
    if (const double *d = std::get_if<double>(&data))
        return *d;
    // Integers beyond 2^53 may be rounded to the nearest double.
    if (const qint64 *i = std::get_if<qint64>(&data))
        return static_cast<double>(*i);
    throw DecodeError(QStringLiteral("expected a number"));
}

const QString &Value::toString() const {
    if (const QString *s = std::get_if<QString>(&data))
        return *s;
    throw DecodeError(QStringLiteral("expected a string"));
}

// The array is held through a shared pointer, so copies of a Value refer to the same array rather
// than duplicating it.
const Array &Value::toArray() const {
    if (const auto *a = std::get_if<std::shared_ptr<Array>>(&data))
        return **a;
    throw DecodeError(QStringLiteral("expected an array"));
}

const Object &Value::toObject() const {
    if (const auto *o = std::get_if<std::shared_ptr<Object>>(&data))
        return **o;
    throw DecodeError(QStringLiteral("expected an object"));
}

bool Value::operator==(const Value &other) const {
    // The integer 1 and the double 1.0 are therefore unequal, although toInteger gives 1 for both.
    if (type() != other.type())
        return false;
    switch (type()) {
    // Arrays and objects are compared by content; comparing the variants directly would only
    // compare the shared pointers' addresses.
    case Type::Array: return toArray() == other.toArray();
    case Type::Object: return toObject() == other.toObject();
    default: return data == other.data;
    }
}

// ---- entry points ----

Value parse(QByteArrayView text) { return Parser(text).document(); }

// Well-formed JSON of another kind, such as a top-level array, is refused here.
Object parseObject(QByteArrayView text) {
    Value value = parse(text);
    if (!value.isObject())
        throw DecodeError(QStringLiteral("expected a JSON object"));
    return value.toObject();
}

// The view points into `text`, not into the parser, so it stays usable after the return for as
// long as the caller keeps those bytes. When it is set, the member is null in the object and
// string() would report it missing. nullopt means the member was absent, not a string, or had
// escapes; in the last case its text is in the object.
std::pair<Object, std::optional<QByteArrayView>> parseObjectKeeping(QByteArrayView text, const QString &member) {
    Parser parser(text, &member);
    Value value = parser.document();
    if (!value.isObject())
        throw DecodeError(QStringLiteral("expected a JSON object"));
    return {value.toObject(), parser.kept};
}

// A number that is not finite anywhere in the tree raises DecodeError, and the partial text is
// discarded.
QByteArray write(const Value &value) {
    QByteArray out;
    writeValue(out, value);
    return out;
}

} // namespace tl::json
