// SPDX-License-Identifier: GPL-3.0-or-later
// A revoked grant sent again: active again, logged, and listed for the administrator with when it happened.
#include <cstdio>

#include <unistd.h>

#include "Admin.h"
#include "Sharing.h"

namespace tl::service::test {
namespace {

// Standard error of this process, kept in a file while it lives.
class CapturedErrors {
public:
    // Earlier buffered output is flushed first, so it goes to the real standard error and not into
    // the file. Redirecting the descriptor itself also catches writes that bypass stdio.
    CapturedErrors() : file_(std::tmpfile()), saved_(::dup(STDERR_FILENO)) {
        std::fflush(stderr);
        ::dup2(::fileno(file_), STDERR_FILENO);
    }
    ~CapturedErrors() {
        restore();
        std::fclose(file_);
    }
    // Ends the capture. The rewind is needed because the redirected descriptor shares its file
    // position with file_, which stands at the end after writing.
    std::string text() {
        restore();
        std::string out;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;)
            out += static_cast<char>(c);
        return out;
    }

private:
    // Runs once: saved_ becomes -1, so the destructor can call it again after text(). The flush
    // must come before the switch back, or buffered text would miss the file.
    void restore() {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    std::FILE *file_;
    int saved_;
};

class Grants : public Sharing {
protected:
    void configure(Options &options) override {
        options.grantLifetime = 600;
        options.logFormat = LogFormat::json;
    }
};

TEST_F(Grants, AReplayedGrantAfterItsRevokeIsLoggedAndListed) {
    freeze();
    prepare("hybrid");
    // One grant is revoked and sent again, one is only renewed, and one stays revoked and must be
    // missing from the list.
    const Revision replayed = revision(ownerKeys_, "vault");
    const Revision plain = revision(ownerKeys_, "vault");
    const Revision withdrawn = revision(ownerKeys_, "vault");
    for (const Revision &r : {replayed, plain, withdrawn}) {
        ASSERT_EQ(publish(t_.owner, ownerKeys_, r).status, 200);
        ASSERT_EQ(grant(t_.owner, ownerKeys_, r, t_.memberPerson, memberKeys_.device).status, 200);
    }
    for (const Revision &r : {replayed, withdrawn})
        ASSERT_EQ(grant(t_.owner, ownerKeys_, r, t_.memberPerson, memberKeys_.device, "revoke").status, 200);
    // Renewing a grant that was never revoked is not a re-activation.
    ASSERT_EQ(grant(t_.owner, ownerKeys_, plain, t_.memberPerson, memberKeys_.device).status, 200);
    // Puts the replay five seconds after the renewal, so that the latest-first order is decided by
    // time.
    advance(5);
    std::string log;
    {
        // The service runs in this process, so its log lands here. The scope covers one request,
        // keeping other lines out.
        CapturedErrors errors;
        ASSERT_EQ(grant(t_.owner, ownerKeys_, replayed, t_.memberPerson, memberKeys_.device).status, 200);
        log = errors.text();
    }
    EXPECT_NE(log.find("\"event\":\"revoked grant re-activated\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"item\":\"" + replayed.item.substr(0, 8) + "…\""), std::string::npos) << log;
    EXPECT_EQ(log.find(replayed.item), std::string::npos) << "identifiers are cut";
    // Searches again from one character past the first match.
    EXPECT_EQ(log.find("re-activated", log.find("re-activated") + 1), std::string::npos) << "one line only";

    const auto active = activeGrants(where(), t_.project, now());
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[0].item, replayed.item) << "the latest first";
    EXPECT_EQ(active[0].reactivated, now());
    EXPECT_EQ(active[0].recipient, t_.member.email);
    EXPECT_EQ(active[0].grantor, t_.owner.email);
    EXPECT_EQ(active[1].item, plain.item);
    // Zero marks a grant that was not re-activated.
    EXPECT_EQ(active[1].reactivated, 0);
    EXPECT_THROW(activeGrants(where(), "ws-" + std::string(32, '0'), now()), std::runtime_error);
}

} // namespace
} // namespace tl::service::test
