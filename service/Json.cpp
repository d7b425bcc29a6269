// SPDX-License-Identifier: GPL-3.0-or-later
#include "Json.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

namespace tl::service {
namespace {

// Reads JSON text into a tree of Json values and writes such a tree back as compact text. Parser
// is a recursive descent reader: one position moves forward through the text, each parse method
// starts on the first character of its construct and leaves the position just past its end, and a
// violation throws JsonError with the current offset. Writing recurses over the same tree and
// appends to a single string. Members stay in a vector, so objects keep their order in both
// directions, and lookups walk that vector.
constexpr int maxDepth = 64;

class Parser {
public:
    // Keeps a reference, so the text has to outlive the parser.
    explicit Parser(const std::string &text) : text_(text) {}

    Json document() {
        Json value = parseValue(0);
        skipSpace();
        // parseValue stops where its value ends, so leftovers show up only here: in "1 2" the 2 is
        // refused, and so is the 1 in "01".
        if (at_ != text_.size())
            fail("trailing text");
        return value;
    }

private:
    [[noreturn]] void fail(const char *what) const {
        throw JsonError(std::string("Malformed JSON: ") + what + " at offset " + std::to_string(at_));
    }

    void skipSpace() {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                break;
            ++at_;
        }
    }

    // Returns NUL at the end of the text, which spares callers a bounds check. NUL matches no
    // character the grammar looks for, so reaching the end leads to the caller's normal failure.
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

    // Advances while comparing, so a failure reports the offset of the first character that
    // differs. What follows the word is left to the caller.
    void expect(const char *word) {
        for (const char *p = word; *p; ++p, ++at_)
            if (at_ >= text_.size() || text_[at_] != *p)
                fail("unexpected literal");
    }

    Json parseValue(int depth) {
        // Bounds the recursion, and with it the stack a hostile or broken text can use. The
        // outermost value has depth 0, so 65 nested arrays pass if the innermost is empty, but a
        // value inside that one would have depth 65 and is refused.
        if (depth > maxDepth)
            fail("nesting too deep");
        skipSpace();
        switch (peek()) {
        case '{': return parseObject(depth);
        case '[': return parseArray(depth);
        case '"': return Json(parseString());
        case 't': expect("true"); return Json(true);
        case 'f': expect("false"); return Json(false);
        case 'n': expect("null"); return Json();
        // Whatever starts no other value is tried as a number, so stray characters and an empty
        // text are reported from there as an unexpected character.
        default: return parseNumber();
        }
    }

    Json parseObject(int depth) {
        ++at_;
        Json::Object members;
        // Hashed, so that a body of many short names costs no more than its length.
        std::unordered_set<std::string> names;
        skipSpace();
        if (peek() == '}') {
            ++at_;
            return Json(std::move(members));
        }
        for (;;) {
            skipSpace();
            if (peek() != '"')
                fail("expected member name");
            std::string name = parseString();
            // The set takes a copy, because the name itself is moved into the member list below.
            if (!names.insert(name).second)
                fail("duplicate member");
            skipSpace();
            if (peek() != ':')
                fail("expected ':'");
            ++at_;
            members.emplace_back(std::move(name), parseValue(depth + 1));
            skipSpace();
            if (peek() == ',') {
                ++at_;
                // The loop then insists on another name, so a trailing comma as in {"a":1,} is
                // refused.
                continue;
            }
            if (peek() == '}') {
                ++at_;
                return Json(std::move(members));
            }
            fail("expected ',' or '}'");
        }
    }

    Json parseArray(int depth) {
        ++at_;
        Json::Array elements;
        skipSpace();
        if (peek() == ']') {
            ++at_;
            return Json(std::move(elements));
        }
        for (;;) {
            // After a comma another value is required; in [1,] the closing bracket reaches
            // parseNumber and fails there.
            elements.push_back(parseValue(depth + 1));
            skipSpace();
            if (peek() == ',') {
                ++at_;
                continue;
            }
            if (peek() == ']') {
                ++at_;
                return Json(std::move(elements));
            }
            fail("expected ',' or ']'");
        }
    }

    unsigned hex4() {
        if (at_ + 4 > text_.size())
            fail("short escape");
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= unsigned(c - 'A' + 10);
            else
                fail("bad escape");
        }
        return value;
    }

    // Puts the high bits in the lead byte and six bits in each following byte. For example U+00E9
    // takes the two-byte branch and gives C3 A9. Callers have to exclude surrogates, since nothing
    // here rejects them.
    static void appendUtf8(std::string &out, unsigned cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    // Copies one UTF-8 sequence, refusing overlong forms, surrogates and values beyond U+10FFFF.
    void copyUtf8(std::string &out) {
        const auto lead = static_cast<unsigned char>(text_[at_]);
        int length = 0;
        unsigned cp = 0;
        // C0 and C1 could only begin overlong forms of ASCII and lead bytes above F4 exceed
        // U+10FFFF, so they fall through to the failure. Two-byte sequences therefore need no
        // range check later.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
        } else {
            fail("invalid UTF-8");
        }
        if (at_ + length > text_.size())
            fail("invalid UTF-8");
        for (int i = 1; i < length; ++i) {
            const auto c = static_cast<unsigned char>(text_[at_ + i]);
            if ((c & 0xC0) != 0x80)
                fail("invalid UTF-8");
            cp = (cp << 6) | (c & 0x3F);
        }
        // The range can be judged only after all bits are joined: E0 80 80 has a valid shape but
        // decodes to 0, which belongs in one byte.
        if ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            fail("invalid UTF-8");
        // The original bytes are copied, as the decoded value served only for the check.
        out.append(text_, at_, length);
        at_ += length;
    }

    std::string parseString() {
        ++at_;
        std::string out;
        for (;;) {
            if (at_ >= text_.size())
                fail("unterminated string");
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                ++at_;
                return out;
            }
            if (c < 0x20)
                fail("control character in string");
            if (c >= 0x80) {
                copyUtf8(out);
                continue;
            }
            ++at_;
            if (c != '\\') {
                out += char(c);
                continue;
            }
            if (at_ >= text_.size())
                fail("unterminated escape");
            const char e = text_[at_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned cp = hex4();
                // A low surrogate has meaning only after a high one, and that case consumes it
                // below, so one met here stands alone.
                if (cp >= 0xDC00 && cp <= 0xDFFF)
                    fail("lone low surrogate");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (at_ + 2 > text_.size() || text_[at_] != '\\' || text_[at_ + 1] != 'u')
                        fail("lone high surrogate");
                    at_ += 2;
                    const unsigned low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF)
                        fail("bad surrogate pair");
                    // Each half carries ten bits above the 0x10000 offset: D83D and DE00 give
                    // 0x10000 + 0xF400 + 0x200 = 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, cp);
                break;
            }
            default: fail("bad escape");
            }
        }
    }

    // Checks the JSON grammar by hand before converting, because strtoll and strtod accept more
    // than JSON does, such as leading spaces, a plus sign or "inf". A fraction or an exponent
    // makes the value a double, even in 1.0 or 1e2.
    Json parseNumber() {
        const std::size_t start = at_;
        bool integral = true;
        if (peek() == '-')
            ++at_;
        // A leading zero ends the integer part, so further digits are not consumed and fail in the
        // caller.
        if (peek() == '0') {
            ++at_;
        } else if (peek() >= '1' && peek() <= '9') {
            while (peek() >= '0' && peek() <= '9')
                ++at_;
        } else {
            fail("unexpected character");
        }
        if (peek() == '.') {
            integral = false;
            ++at_;
            if (!(peek() >= '0' && peek() <= '9'))
                fail("bad fraction");
            while (peek() >= '0' && peek() <= '9')
                ++at_;
        }
        if (peek() == 'e' || peek() == 'E') {
            integral = false;
            ++at_;
            if (peek() == '+' || peek() == '-')
                ++at_;
            if (!(peek() >= '0' && peek() <= '9'))
                fail("bad exponent");
            while (peek() >= '0' && peek() <= '9')
                ++at_;
        }
        const std::string literal = text_.substr(start, at_ - start);
        if (integral) {
            // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE
            // would otherwise refuse a good number.
            errno = 0;
            char *end = nullptr;
            const long long value = std::strtoll(literal.c_str(), &end, 10);
            // An integer beyond 64 bits is refused, not turned into a double that would lose
            // digits: 9223372036854775808 fails.
            if (errno == ERANGE)
                fail("integer out of range");
            return Json(std::int64_t{value});
        }
        const double value = std::strtod(literal.c_str(), nullptr);
        // Overflow, as in 1e400, comes back as infinity. A number too small for a double is not
        // refused; it becomes zero or a value close to it.
        if (!std::isfinite(value))
            fail("number out of range");
        return Json(value);
    }

    const std::string &text_;
    std::size_t at_ = 0;
};

void writeString(std::string &out, const std::string &text) {
    out += '"';
    for (const char ch : text) {
        // Where char is signed, bytes of UTF-8 sequences are negative and would pass the test for
        // control characters below; unsigned, they are copied as they are.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

void writeNumber(std::string &out, double value) {
    char buffer[32];
    // Seventeen significant digits are enough to read the same double back. The longest result has
    // 24 characters, so it fits the buffer.
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    out += buffer;
}

void write(std::string &out, const Json &value) {
    if (value.isNull()) {
        out += "null";
    } else if (value.isBool()) {
        out += value.boolean() ? "true" : "false";
    } else if (value.isInteger()) {
        out += std::to_string(value.integer());
    } else if (value.isDouble()) {
        writeNumber(out, value.number());
    } else if (value.isString()) {
        writeString(out, value.string());
    } else if (value.isArray()) {
        out += '[';
        bool first = true;
        for (const auto &element : value.elements()) {
            if (!first)
                out += ',';
            first = false;
            write(out, element);
        }
        out += ']';
    } else if (value.isObject()) {
        out += '{';
        bool first = true;
        for (const auto &[name, member] : value.members()) {
            if (!first)
                out += ',';
            first = false;
            writeString(out, name);
            out += ':';
            write(out, member);
        }
        out += '}';
    }
}

} // namespace

// Compares names one by one, so the cost grows with the object. The pointer leads into the
// object's own storage, and a later set() that adds a member can invalidate it. A value that is no
// object gives null as well.
const Json *Json::find(const std::string &name) const {
    if (!isObject())
        return nullptr;
    for (const auto &member : members())
        if (member.first == name)
            return &member.second;
    return nullptr;
}

// An existing member is replaced where it stands, keeping its position and the names unique; a new
// one goes to the end. Throws std::bad_variant_access unless the value is already an object, so
// start from object(), not from a null value.
Json &Json::set(std::string name, Json value) {
    auto &object = std::get<Object>(value_);
    for (auto &member : object)
        if (member.first == name) {
            member.second = std::move(value);
            return *this;
        }
    object.emplace_back(std::move(name), std::move(value));
    return *this;
}

// Needs a value that is already an array and throws std::bad_variant_access otherwise. Returns the
// array itself, so calls can be chained.
Json &Json::push(Json value) {
    std::get<Array>(value_).push_back(std::move(value));
    return *this;
}

std::string Json::dump() const {
    std::string out;
    write(out, *this);
    return out;
}

Json Json::parse(const std::string &text) { return Parser(text).document(); }

} // namespace tl::service
