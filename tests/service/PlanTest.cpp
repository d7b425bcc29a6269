// SPDX-License-Identifier: GPL-3.0-or-later
// The statements behind a project's status, directory, grants and announcements are planned as index
// searches: none sorts its rows or reads a whole table, so each call grows with what it answers, not with
// the store. Every statement the calls run is taken as they run it and planned again by the database.
#include <mutex>
#include <regex>
#include <set>

#include "Api.h"
#include "Postgres.h"
#include "Sharing.h"
#include "Sqlite.h"

namespace tl::service::test {
namespace {

std::vector<std::string> lines(Link &db, const std::string &sql, int column) {
    std::vector<std::string> out;
    auto rows = query(db, sql.c_str());
    while (rows.executeStep())
        out.push_back(rows.getColumn(column).getString());
    return out;
}

// SQLite's plan: each table is searched through an index or a key, never scanned, and no temporary B-tree
// orders the rows.
std::string sqliteFault(Link &db, const std::string &sql) {
    for (const std::string &step : lines(db, "EXPLAIN QUERY PLAN " + sql, 3)) {
        if (step.find("USE TEMP B-TREE") != std::string::npos)
            return "sorts: " + step;
        if (step.rfind("SCAN ", 0) == 0 && step != "SCAN CONSTANT ROW")
            return "scans: " + step;
    }
    return {};
}

// PostgreSQL's generic plan, with sequential scans and sorts priced out of reach: one remains only where no
// index can serve. Every index scan is bounded by a condition, not a walk over the whole index.
std::string postgresFault(Link &db, const std::string &sql, int &prepared) {
    int count = 0;
    const std::string numbered = numberedPlaceholders(sql, count);
    const std::string name = "plan" + std::to_string(++prepared);
    db.connection().script("PREPARE " + name + " AS " + numbered);
    std::string arguments;
    for (int i = 0; i < count; ++i)
        arguments += (i ? ", " : "") + std::string("NULL");
    const std::vector<std::string> plan =
        lines(db, "EXPLAIN EXECUTE " + name + (count ? "(" + arguments + ")" : std::string()), 0);
    std::string all;
    for (const std::string &line : plan)
        all += line + "\n";
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const std::string &line = plan[i];
        if (line.find("Seq Scan") != std::string::npos)
            return "scans:\n" + all;
        if (std::regex_search(line, std::regex(R"((^|-> +)(Incremental )?Sort\b)")))
            return "sorts:\n" + all;
        if (line.find("Index Scan") == std::string::npos && line.find("Index Only Scan") == std::string::npos)
            continue;
        bool bounded = false;
        for (std::size_t j = i + 1; j < plan.size() && plan[j].find("->") == std::string::npos; ++j)
            bounded = bounded || plan[j].find("Index Cond") != std::string::npos;
        if (!bounded)
            return "walks a whole index:\n" + all;
    }
    return {};
}

class QueryPlans : public Sharing {
protected:
    void SetUp() override {
        Sharing::SetUp();
        if (IsSkipped())
            return;
        prepare("hybrid");
    }

    // The distinct statements the work runs.
    std::set<std::string> statementsOf(const std::function<void()> &work) {
        std::mutex mutex;
        std::set<std::string> seen;
        service_->backend().store.observe([&](const std::string &sql) {
            std::lock_guard<std::mutex> guard(mutex);
            seen.insert(sql);
        });
        work();
        service_->backend().store.observe({});
        return seen;
    }
};

TEST_F(QueryPlans, StatusDirectoryGrantsAndAnnouncementsSearchIndices) {
    const Revision first = revision(ownerKeys_, "vault");
    ASSERT_EQ(publish(t_.owner, ownerKeys_, first).status, 200);
    const std::set<std::string> statements = statementsOf([&] {
        const Revision next = revision(memberKeys_, "context");
        ASSERT_EQ(publish(t_.member, memberKeys_, next).status, 200);
        ASSERT_EQ(publish(t_.owner, ownerKeys_, revision(ownerKeys_, "vault", 2, first.item)).status, 200);
        ASSERT_EQ(grant(t_.owner, ownerKeys_, first, t_.memberPerson, memberKeys_.device).status, 200);
        ASSERT_EQ(grant(t_.owner, ownerKeys_, first, t_.memberPerson, memberKeys_.device, "revoke").status, 200);
        status(t_.owner, t_.project);
        status(t_.member, t_.project);
        ASSERT_EQ(post("account/directory", object({{"tenant", t_.project}}), t_.owner.token).status, 200);
        ASSERT_EQ(post("account/workspaces", Json::object(), t_.member.token).status, 200);
    });
    ASSERT_GT(statements.size(), 10u) << "the calls' statements were seen";
    const std::unique_ptr<Link> db =
        store_->postgres() ? std::make_unique<Link>(connectPostgres(store_->uri()))
                           : std::make_unique<Link>(openSqlite(std::filesystem::path(data()) / databaseName,
                                                               SqliteOpening::read, nullptr));
    int prepared = 0;
    if (store_->postgres())
        db->connection().script(
            "SET enable_seqscan = off; SET enable_sort = off; SET plan_cache_mode = force_generic_plan");
    for (const std::string &sql : statements) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(store_->postgres() ? postgresFault(*db, sql, prepared) : sqliteFault(*db, sql), "");
    }
}

} // namespace
} // namespace tl::service::test
