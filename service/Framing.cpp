// SPDX-License-Identifier: GPL-3.0-or-later
#include "Framing.h"

#include "Crypto.h"

#include <algorithm>

namespace tl::service {
namespace {

constexpr std::size_t maxChunkLine = 1024;
// Chunk lines and line ends around the content; past this many times the body limit the body is refused
// even when its content alone would fit (a stream of one-byte chunks).
constexpr std::size_t framingOverhead = 8;
constexpr int badRequest = 400;
constexpr int tooLarge = 413;
constexpr int headTooLarge = 431;
constexpr int notImplemented = 501;
constexpr const char *bodyTooLarge = "The request body is too large.";
constexpr const char *badChunks = "The chunked request body is malformed.";

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

Framing::State Framing::refuse(int status, const char *reason) {
    status_ = status;
    reason_ = reason;
    return state_ = State::refused;
}

Framing::State Framing::scan(std::string_view bytes) {
    while (state_ == State::more) {
        switch (phase_) {
        case Phase::head:
        case Phase::chunkSize:
        case Phase::trailer: {
            const std::size_t newline = bytes.find('\n', at_);
            const std::size_t through = newline == std::string_view::npos ? bytes.size() : newline + 1;
            // The head is bounded as a whole, each line of a chunked body on its own.
            if (phase_ == Phase::head && through > limits_.headBytes)
                return refuse(headTooLarge, "The request head is too large.");
            if (phase_ != Phase::head && through - lineStart_ > maxChunkLine)
                return refuse(badRequest, badChunks);
            if (newline == std::string_view::npos) {
                at_ = bytes.size();
                return state_;
            }
            const std::string_view line = bytes.substr(lineStart_, newline + 1 - lineStart_);
            at_ = lineStart_ = newline + 1;
            if (phase_ == Phase::head)
                headLine(line);
            else if (phase_ == Phase::chunkSize)
                chunkSizeLine(line);
            else if (line == "\r\n")
                end_ = at_, state_ = State::complete;
            break;
        }
        case Phase::fixed: {
            if (bytes.size() - bodyStart_ < length_) {
                at_ = bytes.size();
                return state_;
            }
            end_ = bodyStart_ + length_;
            state_ = State::complete;
            break;
        }
        case Phase::chunkData: {
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(length_, bytes.size() - at_));
            at_ += take;
            length_ -= take;
            if (length_ > 0)
                return state_;
            phase_ = Phase::chunkEnd;
            break;
        }
        case Phase::chunkEnd: {
            if (bytes.size() - at_ < 2)
                return state_;
            if (bytes.substr(at_, 2) != "\r\n")
                return refuse(badRequest, badChunks);
            at_ = lineStart_ = at_ + 2;
            phase_ = Phase::chunkSize;
            break;
        }
        }
        if (state_ == State::more && phase_ != Phase::head && phase_ != Phase::fixed &&
            at_ - bodyStart_ > framingOverhead * limits_.bodyBytes)
            return refuse(tooLarge, bodyTooLarge);
    }
    return state_;
}

// The fields that decide how long the body is, read as the server's own parser reads them: the name is
// everything before the colon, the value is trimmed, and a line that does not end in CRLF is skipped.
Framing::State Framing::headLine(std::string_view line) {
    if (requestLine_) {
        requestLine_ = false;
        return state_;
    }
    if (line == "\r\n")
        return endOfHead();
    // A continuation line (obsolete folding) and a control character in a field (NUL, a lone CR, DEL…) are
    // read differently by different parsers, so a proxy and this service could disagree on the fields.
    if (line.front() == ' ' || line.front() == '\t')
        return refuse(badRequest, "A request field is folded over two lines.");
    const std::string_view content =
        line.substr(0, line.size() - (line.size() >= 2 && line[line.size() - 2] == '\r' ? 2 : 1));
    if (std::any_of(content.begin(), content.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return (byte < 0x20 && byte != '\t') || byte == 0x7F;
        }))
        return refuse(badRequest, "A request field holds a control character.");
    if (line.size() < 2 || line[line.size() - 2] != '\r')
        return state_;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return state_;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trimmed(line.substr(colon + 1, line.size() - 2 - colon - 1));
    if (sameName(name, "Content-Length")) {
        if (value.empty() || value.size() > 18 ||
            !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return refuse(badRequest, "The Content-Length is not a whole number.");
        std::uint64_t length = 0;
        for (const char c : value)
            length = length * 10 + static_cast<std::uint64_t>(c - '0');
        if (hasLength_ && length != length_)
            return refuse(badRequest, "The request has two different Content-Length fields.");
        hasLength_ = true;
        length_ = length;
    } else if (sameName(name, "Transfer-Encoding")) {
        // Only a single "chunked" is understood; anything else would leave the body's end unknown.
        if (!chunked_ && !otherCoding_ && sameName(value, "chunked"))
            chunked_ = true;
        else
            otherCoding_ = true;
    } else if (sameName(name, "Expect")) {
        expect_ = sameName(value, "100-continue");
    }
    return state_;
}

Framing::State Framing::endOfHead() {
    bodyStart_ = at_;
    if (otherCoding_)
        return refuse(notImplemented, "Only the chunked transfer coding is accepted.");
    // Both fields give two lengths: which one a proxy in front took cannot be known.
    if (chunked_ && hasLength_)
        return refuse(badRequest, "The request has both Content-Length and Transfer-Encoding.");
    if (chunked_) {
        phase_ = Phase::chunkSize;
        return state_;
    }
    if (hasLength_ && length_ > limits_.bodyBytes)
        return refuse(tooLarge, bodyTooLarge);
    if (!hasLength_ || length_ == 0) {
        bodyless_ = true;
        end_ = at_;
        return state_ = State::complete;
    }
    phase_ = Phase::fixed;
    return state_;
}

// The size in hex, then anything up to the line's end (extensions are ignored).
Framing::State Framing::chunkSizeLine(std::string_view line) {
    std::uint64_t size = 0;
    std::size_t digits = 0;
    for (; digits < line.size(); ++digits) {
        const int digit = hexDigit(line[digits]);
        if (digit < 0)
            break;
        size = size * 16 + static_cast<std::uint64_t>(digit);
        if (size > limits_.bodyBytes)
            return refuse(tooLarge, bodyTooLarge);
    }
    if (digits == 0)
        return refuse(badRequest, badChunks);
    if (decoded_ + size > limits_.bodyBytes)
        return refuse(tooLarge, bodyTooLarge);
    decoded_ += size;
    if (size == 0) {
        phase_ = Phase::trailer;
        return state_;
    }
    length_ = size;
    phase_ = Phase::chunkData;
    return state_;
}

} // namespace tl::service
