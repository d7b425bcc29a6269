// SPDX-License-Identifier: GPL-3.0-or-later
// Moving a team from the embedded store to PostgreSQL: every table of a data folder's SQLite database
// copied into an empty PostgreSQL database in one transaction, which commits only once every table's row
// count and digest read back from PostgreSQL match the SQLite ones.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tl::service {

struct CopiedTable {
    std::string name;
    std::int64_t rows = 0;
    std::string digest; // SHA-256 of the table's rows, whatever their order
};

// Brings the SQLite database up to this service's schema first. Refuses a PostgreSQL database that holds
// any row; nothing is written when a table does not match.
std::vector<CopiedTable> copyToPostgres(const std::filesystem::path &data, const std::string &uri);

} // namespace tl::service
