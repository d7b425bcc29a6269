// SPDX-License-Identifier: GPL-3.0-or-later
// The store the service tests run on: SQLite in the test's data folder, or, when the run is against
// PostgreSQL (support/Postgres.h), a database of the test's own in the tests' cluster, dropped after it.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "Store.h"
#include "support/Postgres.h"

namespace tl::service::test {

class TestStore {
public:
    TestStore() : uri_(tl::test::postgresWanted() ? tl::test::createDatabase() : std::string()) {}
    ~TestStore() {
        if (!uri_.empty())
            tl::test::dropDatabase(uri_);
    }
    TestStore(const TestStore &) = delete;
    TestStore &operator=(const TestStore &) = delete;

    Location at(const std::filesystem::path &data) const { return Location(data, uri_); }
    bool postgres() const { return !uri_.empty(); }
    const std::string &uri() const { return uri_; }

private:
    std::string uri_;
};

// Empty when the tests' store can be used; on PostgreSQL without its binaries, why it cannot.
inline std::string storeUnavailable() {
    return tl::test::postgresWanted() ? tl::test::postgresUnavailable() : std::string();
}

} // namespace tl::service::test

// At the start of a test or a fixture's SetUp: skips, saying why, where the store cannot be used.
#define TL_REQUIRE_STORE()                                                                                             \
    if (const std::string tlWhyNot = ::tl::service::test::storeUnavailable(); !tlWhyNot.empty())                       \
    GTEST_SKIP() << tlWhyNot
