// SPDX-License-Identifier: GPL-3.0-or-later
// A consistent copy of the SQLite database while the service runs (SQLite's online backup, from one read
// snapshot, so writers go on meanwhile), and its way back into an empty data folder.
#pragma once

#include <filesystem>
#include <string>

namespace tl::service {

struct Copied {
    long long accounts = 0;
    long long projects = 0;
};

// Writes the copy beside `to` and renames it into place (0600), so `to` is never half written.
Copied backupDatabase(const std::filesystem::path &data, const std::filesystem::path &to);
// Refuses a data folder whose database holds any row, and a file that is not a sound database of this
// service (or of a newer one); the copy is migrated to the current schema once restored.
Copied restoreDatabase(const std::filesystem::path &data, const std::filesystem::path &from);

} // namespace tl::service
