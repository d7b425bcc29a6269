// SPDX-License-Identifier: GPL-3.0-or-later
// What a service's answer may cost: bodies above the limit, header floods and compressed bodies are
// refused while they arrive, with their own texts, through the real HTTP session.

#include "Fixture.h"

#include "support/RawServer.h"

#include <algorithm>
#include <mutex>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace tl::test {
namespace {

constexpr qint64 limit = HttpLimits::answerBytes;
// Long enough for a dropped connection to stop the server's writes.
constexpr auto settling = std::chrono::milliseconds(500);
const QString tooLarge = u"The service’s answer is too large."_s;
const QString unreadableHeader = u"The service’s answer has too many or malformed header fields."_s;
const QString compressed = u"The service’s answer is compressed, which this client doesn’t accept."_s;

const QByteArray statusLine = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"_ba;

// A body of exactly `size` bytes that is one JSON value: a string of letters.
QByteArray bodyOf(qint64 size) {
    QByteArray body(size, 'a');
    body[0] = '"';
    body[size - 1] = '"';
    return body;
}

QByteArray chunk(QByteArrayView data) {
    return QByteArray::number(data.size(), 16) + "\r\n" + data.toByteArray() + "\r\n";
}

void withLength(RawServer::Sink &sink, const QByteArray &fields, const QByteArray &body) {
    sink.send(statusLine + fields + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

// Chunks of 64 KiB that add up to `size` bytes, or without end when size is negative.
void chunked(RawServer::Sink &sink, qint64 size) {
    if (!sink.send(statusLine + "Transfer-Encoding: chunked\r\n\r\n"))
        return;
    const QByteArray piece = chunk(QByteArray(64 * 1024, ' '));
    qint64 sent = 0;
    while (size < 0 || sent + 64 * 1024 <= size) {
        if (!sink.send(piece))
            return;
        sent += 64 * 1024;
    }
    const QByteArray rest(size - sent, ' ');
    sink.send((rest.isEmpty() ? QByteArray() : chunk(rest)) + "0\r\n\r\n");
}

// Without Content-Length or chunks: the body ends when the connection does, here never.
void untilClosed(RawServer::Sink &sink) {
    if (!sink.send(statusLine + "\r\n"))
        return;
    const QByteArray block(64 * 1024, ' ');
    while (sink.send(block)) {
    }
}

// Announces far more than the limit, then sends as much as the client takes.
void hugeLength(RawServer::Sink &sink) {
    if (!sink.send(statusLine + "Content-Length: 8589934592\r\n\r\n"))
        return;
    const QByteArray block(64 * 1024, ' ');
    while (sink.send(block)) {
    }
}

QString outcomeOf(const QString &path) {
    try {
        const QByteArray body = await(Client{u"t0ken"_s}.request(path));
        return u"200 with "_s + QString::number(body.size()) + u" bytes"_s;
    } catch (const Failure &failure) {
        return failure.text();
    }
}

struct AnswerCase {
    const char *name;
    RawServer::Answer answer;
    QString expected;
    bool endless; // the server would send without end: it must have been stopped near the limit
};

class Answers : public ::testing::Test {
protected:
    void TearDown() override { Client::setNetwork(nullptr); }
    std::unique_ptr<HttpSession> http = makeSystemHttp();
};

TEST_F(Answers, AreRefusedAsTheyArriveBeyondTheLimit) {
    const QString atLimit = u"200 with "_s + QString::number(limit) + u" bytes"_s;
    const AnswerCase cases[] = {
        {"length at the limit", [](RawServer::Sink &s) { withLength(s, {}, bodyOf(limit)); }, atLimit, false},
        {"length one byte above", [](RawServer::Sink &s) { withLength(s, {}, bodyOf(limit + 1)); }, tooLarge, false},
        {"chunks at the limit", [](RawServer::Sink &s) { chunked(s, limit); }, atLimit, false},
        {"chunks one byte above", [](RawServer::Sink &s) { chunked(s, limit + 1); }, tooLarge, false},
        {"chunks without end", [](RawServer::Sink &s) { chunked(s, -1); }, tooLarge, true},
        {"no length, no end", untilClosed, tooLarge, true},
        {"8 GiB announced", hugeLength, tooLarge, true},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        RawServer server(row.answer);
        Client::setBase(server.base());
        Client::setNetwork(http.get());
        EXPECT_EQ(outcomeOf(u"account/workspaces"_s), row.expected);
        if (row.endless) {
            // The client refused the answer and dropped the connection, so the server's writes stop
            // within moments. Until Qt's network thread hears of the refusal it reads on at the speed of
            // the loopback: how much it took beyond the limit depends on how loaded the machine is (up to
            // a few hundred megabytes under a parallel test run), while reading on until the transfer
            // limit would take gigabytes.
            std::this_thread::sleep_for(settling);
            const qint64 settled = server.sent();
            std::this_thread::sleep_for(settling);
            EXPECT_EQ(server.sent(), settled) << "the connection is still being read";
            EXPECT_LT(settled, 64 * limit);
        }
    }
}

TEST_F(Answers, HeaderFloodsAndCompressedBodiesAreRefusedWithTheirOwnTexts) {
    QByteArray cookieFields;
    for (int i = 0; i < 10000; ++i)
        cookieFields += "Set-Cookie: c" + QByteArray::number(i) + "=v; Path=/\r\n";
    QByteArray attributes = "Set-Cookie: c=v";
    for (int i = 0; i < 200000; ++i)
        attributes += "; Path=/";
    attributes += "\r\n";
    // "{}" compressed with gzip.
    const QByteArray gzipped = QByteArray::fromHex("1f8b0800000000000203abae050043bfa6a302000000");

    const AnswerCase cases[] = {
        {"10,000 Set-Cookie fields", [&](RawServer::Sink &s) { withLength(s, cookieFields, "{}"); }, unreadableHeader,
         false},
        {"200,000 cookie attributes", [&](RawServer::Sink &s) { withLength(s, attributes, "{}"); }, unreadableHeader,
         false},
        {"gzip", [&](RawServer::Sink &s) { withLength(s, "Content-Encoding: gzip\r\n", gzipped); }, compressed, false},
        {"identity", [](RawServer::Sink &s) { withLength(s, "Content-Encoding: identity\r\n", "{}"); },
         u"200 with 2 bytes"_s, false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        RawServer server(row.answer);
        Client::setBase(server.base());
        Client::setNetwork(http.get());
        EXPECT_EQ(outcomeOf(u"account/workspaces"_s), row.expected);
    }
}

TEST_F(Answers, TheRequestAsksForAnUncompressedAnswer) {
    QByteArray received;
    std::mutex mutex;
    RawServer server([&](RawServer::Sink &s) {
        {
            std::lock_guard lock(mutex);
            received = s.request;
        }
        withLength(s, {}, "{}");
    });
    Client::setBase(server.base());
    Client::setNetwork(http.get());
    ASSERT_EQ(outcomeOf(u"account/workspaces"_s), u"200 with 2 bytes"_s);
    std::lock_guard lock(mutex);
    const QList<QByteArray> lines = received.split('\n');
    const auto encoding = std::find_if(lines.begin(), lines.end(), [](const QByteArray &line) {
        return line.toLower().startsWith("accept-encoding:");
    });
    ASSERT_NE(encoding, lines.end()) << received.toStdString();
    EXPECT_EQ(encoding->mid(16).trimmed(), "identity");
}

} // namespace
} // namespace tl::test
