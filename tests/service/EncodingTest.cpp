// SPDX-License-Identifier: GPL-3.0-or-later
// Which answers go out compressed: gzip at its fastest level, only where the policy allows it for this
// client and the client accepts gzip, never Brotli; the decoded answer is the plain one.
#include "Sharing.h"

namespace tl::service::test {
namespace {

// Fetches the same status answer under different compression policies and Accept-Encoding offers,
// and compares both the Content-Encoding header and the decoded body with a plain reference.
// SetUp() publishes 15 items so that this answer grows past the size the tests need. statusWith()
// returns the bytes as they were sent, and gunzip() decodes them where gzip is expected.
class Encodings : public Sharing {
protected:
    void SetUp() override {
        Sharing::SetUp();
        prepare("hybrid");
        for (int i = 0; i < 15; ++i)
            ASSERT_EQ(publish(t_.owner, ownerKeys_, revision(ownerKeys_, "context")).status, 200);
    }

    httplib::Result statusWith(const std::string &offer) {
        httplib::Client client("127.0.0.1", service_->port());
        // Otherwise the client would unpack the body itself and the compressed size could not be
        // measured.
        client.set_decompress(false);
        httplib::Headers headers = {{"Authorization", "Bearer " + t_.owner.token}};
        if (!offer.empty())
            headers.emplace("Accept-Encoding", offer);
        return client.Post(("/v1/protected/" + t_.project + "/status").c_str(), headers, "{}", "application/json");
    }
};

std::string gunzip(const std::string &bytes) {
    // An internal class of cpp-httplib, present only when the library is built with zlib support.
    httplib::detail::gzip_decompressor decoder;
    std::string out;
    EXPECT_TRUE(decoder.decompress(bytes.data(), bytes.size(), [&](const char *data, std::size_t size) {
        // Output may arrive in several pieces; returning true asks for the next one.
        out.append(data, size);
        return true;
    }));
    return out;
}

TEST_F(Encodings, GzipWhereThePolicyAndTheClientAgree) {
    // Taken once before the restarts, so the stored items must survive them and the answer must
    // not vary with time.
    const std::string plain = status(t_.owner, t_.project).dump();
    ASSERT_GT(plain.size(), 1400u) << "large enough to be worth compressing";
    struct Case {
        Compression policy;
        const char *offer;
        const char *encoding; // empty: sent as it is
    };
    // The rows also pin the header's rules: names ignore case, q=0 refuses a coding, and an
    // explicit gzip;q=0 outweighs "*".
    const Case cases[] = {
        {Compression::always, "gzip, deflate, br", "gzip"},
        {Compression::always, "br", ""},
        {Compression::always, "deflate, gzip;q=0, br", ""},
        {Compression::always, "GZIP;q=0.5", "gzip"},
        {Compression::always, "*", "gzip"},
        {Compression::always, "*, gzip;q=0", ""},
        {Compression::always, "", ""},
        {Compression::remote, "gzip, deflate, br", ""}, // this client is on the same machine
        {Compression::never, "gzip, deflate, br", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.offer) + " with policy " + std::to_string(static_cast<int>(c.policy)));
        restart([&](Options &o) { o.compression = c.policy; });
        const auto result = statusWith(c.offer);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200);
        // A missing header reads as an empty string, which matches the rows sent as they are.
        EXPECT_EQ(result->get_header_value("Content-Encoding"), c.encoding);
        const std::string body = std::string(c.encoding).empty() ? result->body : gunzip(result->body);
        EXPECT_EQ(body, plain);
        if (!std::string(c.encoding).empty()) {
            EXPECT_LT(result->body.size(), plain.size() / 2);
        }
    }
}

TEST_F(Encodings, SmallAnswersAreNeverCompressed) {
    // Policy and client both allow gzip here, so only the answer's size can keep it plain.
    restart([](Options &o) { o.compression = Compression::always; });
    httplib::Client client("127.0.0.1", service_->port());
    client.set_decompress(false);
    const auto result =
        client.Post("/v1/account/me", {{"Authorization", "Bearer " + t_.owner.token}, {"Accept-Encoding", "gzip"}},
                    "{}", "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_FALSE(result->has_header("Content-Encoding"));
}

} // namespace
} // namespace tl::service::test
