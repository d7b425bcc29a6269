// SPDX-License-Identifier: GPL-3.0-or-later
// How handlers use the store: each step is one transaction; a refusal keeps what the step wrote before
// it, any other failure undoes the step, a read step cannot write, and reads go on beside a write step,
// seeing only what was committed.
#include <future>
#include <stdexcept>

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>

#include "Api.h"
#include "TestStore.h"

namespace tl::service::test {
namespace {

// Runs steps directly on a Backend, without a server, and judges them by the rows they leave in
// `attempt_failures`. Each outcome is read through a new Call after the step has ended, so it
// shows what was really stored. The second test holds a write step open on another thread while it
// reads. This time limits its waits for the insert and the read, so that a blocked step is
// noticed.
constexpr auto guardTime = std::chrono::seconds(10);

class Steps : public ::testing::Test {
protected:
    // The store comes first because the backend's options need its address.
    void SetUp() override {
        TL_REQUIRE_STORE();
        ASSERT_TRUE(dir_.isValid());
        store_ = std::make_unique<TestStore>();
        Options options;
        options.data = dir_.path().toStdString();
        options.database = store_->uri();
        backend_ = std::make_unique<Backend>(options);
    }
    // Reverse order of creation: the backend goes before the database it works on.
    void TearDown() override {
        backend_.reset();
        store_.reset();
    }

    Call newCall() { return Call(*backend_, request_, body_, {}); }

    std::int64_t failures() {
        Call call = newCall();
        // No count can be -1, so this value shows that the query never ran.
        std::int64_t count = -1;
        call.step(Access::read, [&] {
            auto row = query(call.db(), "SELECT COUNT(*) FROM attempt_failures");
            row.executeStep();
            count = row.getColumn(0).getInt64();
        });
        return count;
    }

    QTemporaryDir dir_;
    std::unique_ptr<TestStore> store_;
    std::unique_ptr<Backend> backend_;
    httplib::Request request_;
    Json body_ = Json::object();
};

TEST_F(Steps, ARefusalKeepsWhatWasWrittenAndAnyOtherFailureUndoesIt) {
    struct Case {
        const char *name;
        Access access;
        // Called after the insert, so every case in a write step has a row to keep or to lose.
        std::function<void()> fail; // after the step's insert
        std::int64_t kept;
    };
    const Case cases[] = {
        {"write step that succeeds", Access::write, [] {}, 1},
        {"write step refused", Access::write, [] { throw ApiError(status::unauthorized, "refused"); }, 1},
        {"write step that fails", Access::write, [] { throw std::runtime_error("failed"); }, 0},
        {"read step", Access::read, [] {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Call call = newCall();
        try {
            // In the read case the insert itself is expected to fail. The handler below swallows
            // that and the thrown cases alike, since only the stored row matters.
            call.step(c.access, [&] {
                execute(call.db(),
                        "INSERT INTO attempt_failures (scope, subject, address, at) VALUES ('test', ?, '127.0.0.1', ?)",
                        std::string(c.name), std::int64_t{1});
                c.fail();
            });
        } catch (const std::exception &) {
        }
        Call check = newCall();
        std::int64_t count = -1;
        check.step(Access::read, [&] {
            auto row =
                query(check.db(), "SELECT COUNT(*) FROM attempt_failures WHERE subject = ?", std::string(c.name));
            row.executeStep();
            count = row.getColumn(0).getInt64();
        });
        EXPECT_EQ(count, c.kept);
    }
}

TEST_F(Steps, ReadsGoOnBesideAWriteAndSeeOnlyWhatWasCommitted) {
    // `inserted` tells the test that the row is written but not committed; `release` lets the
    // writer finish the step.
    std::promise<void> inserted;
    std::promise<void> release;
    auto writer = std::async(std::launch::async, [&] {
        Call call = newCall();
        call.step(Access::write, [&] {
            execute(call.db(),
                    "INSERT INTO attempt_failures (scope, subject, address, at) VALUES ('test', ?, '127.0.0.1', ?)",
                    std::string("w@example.com"), std::int64_t{1});
            inserted.set_value();
            release.get_future().wait();
        });
    });
    ASSERT_EQ(inserted.get_future().wait_for(guardTime), std::future_status::ready);
    auto reader = std::async(std::launch::async, [&] { return failures(); });
    // The result is only stored here and checked after the writer has been released. An assertion
    // that left the test earlier would wait forever, because the writer's future waits for its
    // thread when destroyed.
    const bool readBeside = reader.wait_for(guardTime) == std::future_status::ready;
    release.set_value();
    writer.get();
    ASSERT_TRUE(readBeside) << "the read waited for the write step";
    // The read ran while the step was open, so it counts 0; after the commit the same query counts
    // 1.
    EXPECT_EQ(reader.get(), 0) << "uncommitted rows are not seen";
    EXPECT_EQ(failures(), 1);
}

} // namespace
} // namespace tl::service::test
