// SPDX-License-Identifier: GPL-3.0-or-later
// Where a request ends, and which requests are refused before their rest is read: each case is fed whole
// and one byte at a time, and both must give the same outcome at the same point.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Framing.h"

namespace tl::service::test {
namespace {

// Builds HTTP requests as plain strings and checks what Framing::scan() makes of them under a head
// limit of 256 bytes and a body limit of 64. A table of requests goes through feed(), which
// records the state reached, the size or status that belongs to it, and how many bytes had been
// given by then. Two further tests cover chunk lines that far outweigh their content, and the
// moment expectsContinue() turns true. The limits are small enough for the table's bodies to sit
// exactly on them or one byte past.
constexpr FramingLimits limits{256, 64};

// Each field in the argument must bring its own CRLF. The last CRLF added here is the blank line
// that ends the head; after a field without a line end it would only close that field.
std::string head(const std::string &fields) {
    return "POST /v1/account/me HTTP/1.1\r\nHost: 127.0.0.1\r\n" + fields + "\r\n";
}

struct Outcome {
    Framing::State state;
    std::size_t size = 0; // of a complete request
    int status = 0;       // of a refusal
    std::size_t seen = 0; // bytes given when the outcome was reached
};

// One Framing object sees the request as a growing prefix: scan() is given all bytes so far, not
// just the new ones. With bytewise false the loop starts at the full size and so runs once.
Outcome feed(const std::string &bytes, bool bytewise) {
    Framing framing(limits);
    for (std::size_t given = bytewise ? 1 : bytes.size(); given <= bytes.size(); ++given) {
        const Framing::State state = framing.scan(std::string_view(bytes).substr(0, given));
        if (state == Framing::State::complete)
            return {state, framing.size(), 0, given};
        if (state == Framing::State::refused)
            return {state, 0, framing.status(), given};
    }
    // Reached when even the last scan wanted more, which is the expected end of the incomplete
    // cases.
    return {Framing::State::more, 0, 0, bytes.size()};
}

TEST(Framing, FindsTheEndOrRefusesEarly) {
    const std::string chunkedHead = head("Transfer-Encoding: chunked\r\n");
    const std::string sixtyFour(64, 'b');
    struct Case {
        const char *name;
        std::string bytes;
        Framing::State state;
        // For a refusal this is compared with the bytewise run only, because the whole run is
        // given all its bytes before the first scan.
        std::size_t size; // complete: the request's length; refused: the bytes it took to refuse
        int status;
    };
    const std::string bodyless = head("");
    const std::string withLength = head("Content-Length: 4\r\n") + "abcd";
    // Two chunks of 4 and 3 content bytes, then the zero chunk and the blank line. The extension
    // after the semicolon must not disturb the reading of the size.
    const std::string chunked = chunkedHead + "4;name=value\r\nabcd\r\n3\r\nefg\r\n0\r\n\r\n";
    // With a trailer the request ends at the blank line after the trailer field, not at the zero
    // chunk's own line.
    const std::string trailer = chunkedHead + "1\r\na\r\n0\r\nX-Sum: 1\r\n\r\n";
    // Chunk sizes are hexadecimal: 40 is 64 bytes, exactly the body limit, so this must still be
    // complete.
    const std::string full = chunkedHead + "40\r\n" + sixtyFour + "\r\n0\r\n\r\n";
    // Refusal points are counted from the end of the head. For the two chunks together: 4 bytes of
    // size line, 64 of data, 2 of line end and 3 for the second size line make 73. For data
    // without its line end: 3 bytes of size line, one of data, then the two bytes where CRLF
    // belongs, making 6. Cases that subtract 2 are settled at the end of the field line, before
    // the blank line.
    const Case cases[] = {
        {"no body", bodyless, Framing::State::complete, bodyless.size(), 0},
        {"no body, the next request follows", bodyless + "GET / HTTP/1.1\r\n\r\n", Framing::State::complete,
         bodyless.size(), 0},
        {"content length", withLength + "next", Framing::State::complete, withLength.size(), 0},
        {"content length zero", head("content-length: 0\r\n"), Framing::State::complete,
         head("content-length: 0\r\n").size(), 0},
        {"a field line without CR is skipped", head("Content-Length: 9\n"), Framing::State::complete,
         head("Content-Length: 9\n").size(), 0},
        {"chunked with an extension", chunked + "next", Framing::State::complete, chunked.size(), 0},
        {"chunked with a trailer", trailer, Framing::State::complete, trailer.size(), 0},
        {"chunked to the limit", full, Framing::State::complete, full.size(), 0},
        {"incomplete body", head("Content-Length: 10\r\n") + "abc", Framing::State::more, 0, 0},
        {"incomplete chunk", chunkedHead + "5\r\nab", Framing::State::more, 0, 0},
        // Refused at the field or chunk line that settles it, before any of the body arrives.
        {"length past the limit", head("Content-Length: 65\r\n") + std::string(65, 'x'), Framing::State::refused,
         head("Content-Length: 65\r\n").size(), 413},
        {"one chunk past the limit", chunkedHead + "41\r\n" + std::string(65, 'x'), Framing::State::refused,
         chunkedHead.size() + 4, 413},
        {"chunks past the limit together", chunkedHead + "40\r\n" + sixtyFour + "\r\n1\r\nx\r\n",
         Framing::State::refused, chunkedHead.size() + 73, 413},
        {"a chunk size beyond 64 bits", chunkedHead + "fffffffffffffffffffff\r\n", Framing::State::refused,
         chunkedHead.size() + 23, 413},
        {"head past the limit", head("X-Long: " + std::string(300, 'l') + "\r\n"), Framing::State::refused,
         limits.headBytes + 1, 431},
        {"length that is not a number", head("Content-Length: 4x\r\n"), Framing::State::refused,
         head("Content-Length: 4x\r\n").size() - 2, 400},
        {"two different lengths", head("Content-Length: 4\r\nContent-Length: 5\r\n"), Framing::State::refused,
         head("Content-Length: 4\r\nContent-Length: 5\r\n").size() - 2, 400},
        {"a coding other than chunked", head("Transfer-Encoding: gzip, chunked\r\n"), Framing::State::refused,
         head("Transfer-Encoding: gzip, chunked\r\n").size(), 501},
        {"chunked named twice", head("Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n"),
         Framing::State::refused, head("Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n").size(), 501},
        {"a chunk size that is not hex", chunkedHead + "zz\r\n", Framing::State::refused, chunkedHead.size() + 4, 400},
        {"chunk data without its line end", chunkedHead + "1\r\nab\r\n", Framing::State::refused,
         chunkedHead.size() + 6, 400},
        {"a chunk line past its limit", chunkedHead + "1;" + std::string(1100, 'e'), Framing::State::refused,
         chunkedHead.size() + 1025, 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome whole = feed(c.bytes, false);
        const Outcome bytewise = feed(c.bytes, true);
        EXPECT_EQ(whole.state, c.state);
        EXPECT_EQ(bytewise.state, c.state);
        // Only the bytewise run can show the exact point of completion; the whole run reports all
        // bytes as seen, including those of a following request.
        if (c.state == Framing::State::complete) {
            EXPECT_EQ(whole.size, c.size);
            EXPECT_EQ(bytewise.size, c.size);
            EXPECT_EQ(bytewise.seen, c.size) << "complete as soon as its last byte arrives";
        }
        if (c.state == Framing::State::refused) {
            EXPECT_EQ(whole.status, c.status);
            EXPECT_EQ(bytewise.status, c.status);
            EXPECT_EQ(bytewise.seen, c.size) << "refused as soon as it is settled";
        }
    }
}

TEST(Framing, ManyTinyChunksAreRefusedOnceTheirFramingOutgrowsTheLimit) {
    // Content within the limit, but carried by far more framing than content.
    std::string bytes = head("Transfer-Encoding: chunked\r\n");
    // Each of these chunks is 107 bytes long and carries a single byte of content.
    const std::string tiny = "1;" + std::string(100, 'e') + "\r\nx\r\n";
    // 64 chunks bring the content to the limit but not over it, so the 413 can only come from the
    // 6848 bytes that carry it. One chunk more would let the content alone explain the refusal.
    for (std::size_t i = 0; i < limits.bodyBytes; ++i)
        bytes += tiny;
    const Outcome outcome = feed(bytes, false);
    EXPECT_EQ(outcome.state, Framing::State::refused);
    EXPECT_EQ(outcome.status, 413);
}

TEST(Framing, AsksForContinueOnlyWhileTheBodyIsAwaited) {
    const std::string expecting = head("Expect: 100-continue\r\nContent-Length: 4\r\n");
    Framing framing(limits);
    // Leaves out the last two bytes, the blank line, so all fields are there but the head is not
    // finished.
    EXPECT_EQ(framing.scan(std::string_view(expecting).substr(0, expecting.size() - 2)), Framing::State::more);
    EXPECT_FALSE(framing.expectsContinue()) << "not before the head is whole";
    EXPECT_EQ(framing.scan(expecting), Framing::State::more);
    EXPECT_TRUE(framing.expectsContinue());
    // The same object goes on with the four body bytes added, as it would on a connection after
    // the client was told to continue.
    EXPECT_EQ(framing.scan(expecting + "abcd"), Framing::State::complete);

    Framing bodyless(limits);
    EXPECT_EQ(bodyless.scan(head("Expect: 100-continue\r\n")), Framing::State::complete);
    EXPECT_FALSE(bodyless.expectsContinue()) << "no body to wait for";
}

} // namespace
} // namespace tl::service::test
