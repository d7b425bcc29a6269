// SPDX-License-Identifier: GPL-3.0-or-later
// The embedded database: one SQLite file in WAL mode. One connection writes, under the store's lock;
// read-only connections read in parallel with it and with each other, each on its transaction's snapshot.
#pragma once

#include <filesystem>
#include <memory>

#include "Database.h"

namespace tl::service {

class Signals;

enum class SqliteOpening { create, write, read };

// `signals` hears the keys a committed transaction named; a read-only connection names none.
std::unique_ptr<Connection> openSqlite(const std::filesystem::path &file, SqliteOpening opening, Signals *signals);

} // namespace tl::service
