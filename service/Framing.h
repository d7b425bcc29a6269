// SPDX-License-Identifier: GPL-3.0-or-later
// Where one HTTP/1.1 request ends in the bytes a connection has received, found as they arrive, with limits
// on the head and the body, so that a request past a limit is refused before its rest is ever buffered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tl::service {

struct FramingLimits {
    std::size_t headBytes = 0; // request line, fields and the blank line
    std::size_t bodyBytes = 0; // the body's content, after chunked decoding
};

class Framing {
public:
    enum class State { more, complete, refused };

    explicit Framing(FramingLimits limits) : limits_(limits) {}

    // Looks at the bytes of the request received so far; `bytes` starts at the request's first byte and
    // only grows between calls. Bytes after a complete request belong to the next one.
    State scan(std::string_view bytes);
    // Forgets the request, for the next one on the same connection.
    void reset() { *this = Framing(limits_); }

    State state() const { return state_; }
    // The request's length in bytes, once complete.
    std::size_t size() const { return end_; }
    // The status and text of a refusal.
    int status() const { return status_; }
    const char *reason() const { return reason_; }
    // The client waits for "100 Continue" before it sends the body.
    bool expectsContinue() const { return expect_ && phase_ != Phase::head && !bodyless_; }

private:
    enum class Phase { head, fixed, chunkSize, chunkData, chunkEnd, trailer };

    State refuse(int status, const char *reason);
    State headLine(std::string_view line);
    State endOfHead();
    State chunkSizeLine(std::string_view line);

    FramingLimits limits_;
    State state_ = State::more;
    Phase phase_ = Phase::head;
    std::size_t at_ = 0;        // everything before has been judged
    std::size_t lineStart_ = 0; // start of the line being read
    std::size_t bodyStart_ = 0;
    std::size_t end_ = 0;
    bool requestLine_ = true;
    bool chunked_ = false;
    bool otherCoding_ = false;
    bool expect_ = false;
    bool bodyless_ = false;
    bool hasLength_ = false;
    std::uint64_t length_ = 0;  // Content-Length, or what is left of the current chunk
    std::uint64_t decoded_ = 0; // body bytes so far
    int status_ = 0;
    const char *reason_ = "";
};

} // namespace tl::service
