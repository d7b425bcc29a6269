// SPDX-License-Identifier: GPL-3.0-or-later
// A team that outgrows the embedded store moves to PostgreSQL: the data folder's database is copied into
// an empty PostgreSQL database, and the service then answers from it exactly as it did, sessions included.
#include "Migrate.h"
#include "Admin.h"
#include "Postgres.h"
#include "Sharing.h"

namespace tl::service::test {
namespace {

// The service runs on the data folder's SQLite database; the test's PostgreSQL database is the copy's.
class Migration : public Sharing {
protected:
    void configure(Options &options) override { options.database.clear(); }

    void SetUp() override {
        Sharing::SetUp();
        if (IsSkipped())
            return;
        if (!store_->postgres())
            GTEST_SKIP() << "migrate copies into PostgreSQL: this test runs with the PostgreSQL store";
        prepare("cloud");
    }

    // What the service answers about the project, to each of its people.
    std::vector<std::string> answers() {
        return {status(t_.owner, t_.project).dump(), status(t_.member, t_.project).dump(),
                post("account/directory", object({{"tenant", t_.project}}), t_.owner.token).body.dump(),
                post("account/members", object({{"tenant", t_.project}}), t_.owner.token).body.dump(),
                post("account/workspaces", Json::object(), t_.member.token).body.dump()};
    }

    std::int64_t rowsIn(const std::string &table) {
        Link db(connectPostgres(store_->uri()));
        auto row = query(db, ("SELECT COUNT(*) FROM " + table).c_str());
        return row.executeStep() ? row.getColumn(0).getInt64() : -1;
    }
};

TEST_F(Migration, TheServiceAnswersFromTheCopyAsItDidFromTheDataFolder) {
    const Revision credential = revision(ownerKeys_, "vault");
    const Revision note = revision(memberKeys_, "context");
    ASSERT_EQ(publish(t_.owner, ownerKeys_, credential).status, 200);
    ASSERT_EQ(publish(t_.member, memberKeys_, note).status, 200);
    ASSERT_EQ(grant(t_.owner, ownerKeys_, credential, t_.memberPerson, memberKeys_.device).status, 200);
    const std::string box("\0\x01\xff binary \x00 box", 17);
    ASSERT_EQ(backup(t_.owner, ownerKeys_, credential, box, true).status, 200);
    ASSERT_EQ(
        post("account/invite", object({{"tenant", t_.project}, {"email", "later@example.com"}}), t_.owner.token).status,
        200);
    const std::vector<std::string> before = answers();
    restart([](Options &) {}); // the service lets go of its database while the copy is made
    service_.reset();

    const std::vector<CopiedTable> tables = copyToPostgres(data(), store_->uri());
    std::map<std::string, std::int64_t> rows;
    for (const CopiedTable &table : tables) {
        rows[table.name] = table.rows;
        EXPECT_EQ(table.digest.size(), 64u) << table.name;
    }
    for (const auto &[table, count] : std::map<std::string, std::int64_t>{{"accounts", 2},
                                                                          {"projects", 1},
                                                                          {"members", 2},
                                                                          {"items", 2},
                                                                          {"grants", 1},
                                                                          {"backups", 1},
                                                                          {"invitations", 2},
                                                                          {"sessions", 2}}) {
        EXPECT_EQ(rows[table], count) << table;
        EXPECT_EQ(rowsIn(table), count) << table;
    }

    restart([&](Options &o) { o.database = store_->uri(); });
    EXPECT_EQ(answers(), before) << "the same answers, to the same sessions";
    EXPECT_EQ(restore(t_.owner, credential, true).body.find("payload")->string(), toBase64(box));
    EXPECT_NO_THROW(addAccount(where(), "new@example.com", "a long password", false, true))
        << "new accounts take keys after the copied ones";

    try {
        copyToPostgres(data(), store_->uri());
        ADD_FAILURE() << "a second copy was made";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(std::string(error.what()),
                  "The PostgreSQL database holds data already; migrate copies into an empty database only.");
    }
    EXPECT_EQ(rowsIn("accounts"), 3) << "nothing was added by the refused copy";
}

} // namespace
} // namespace tl::service::test
