// SPDX-License-Identifier: GPL-3.0-or-later
// The schema as numbered steps, the same for SQLite and PostgreSQL. Each step is applied once, in order,
// and recorded in the table schema_version; a database that a newer service has stepped further is
// refused untouched. A change to the schema is a new step at the end, never an edit of an applied one.
#pragma once

#include <string>

#include "Database.h"

namespace tl::service {

struct Migration {
    int version;
    const char *sql;                  // the step, in SQLite's words
    const char *postgresql = nullptr; // when the words differ beyond the types (postgresDefinition)
};

// The schema this service writes: the number of the last step.
constexpr int schemaVersion = 7;

// Every step, in order.
const Migration *migrations(std::size_t &count);

// The step in PostgreSQL's words: 64-bit integers, identity keys, byte strings.
std::string postgresDefinition(const std::string &sql);

// The version the database holds: 0 when it holds no schema at all.
int storedVersion(Link &db);
// Applies the missing steps in one transaction; concurrent starts of several instances apply them once.
void migrate(Link &db);

} // namespace tl::service
