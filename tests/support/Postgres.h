// SPDX-License-Identifier: GPL-3.0-or-later
// The tests' PostgreSQL: a cluster of their own on a Unix socket (tests/support/postgres-cluster), and a
// fresh database in it for each test. TL_TEST_POSTGRES names the cluster's folder, which the test run
// starts once before the tests that need it (a ctest fixture); "private" starts one for this process
// alone. Without TL_TEST_POSTGRES the tests use SQLite.
#pragma once

#include <string>

namespace tl::test {

// Whether this test process runs against PostgreSQL.
bool postgresWanted();
// Empty when the cluster can be used; otherwise why not, for GTEST_SKIP (the binaries are not installed).
// A cluster that should run and does not is a failure, thrown as std::runtime_error.
std::string postgresUnavailable();

// A new, empty database: its URI. Removed by dropDatabase or with the cluster.
std::string createDatabase();
void dropDatabase(const std::string &uri);
// The URI of the cluster's maintenance database, for statements about the cluster itself.
std::string clusterUri();

} // namespace tl::test
