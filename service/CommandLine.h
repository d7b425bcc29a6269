// SPDX-License-Identifier: GPL-3.0-or-later
// How the service's commands take their options: from the command line, and from an options file given by
// --config FILE (one `name = value` a line, `#` starts a comment line), the command line winning. Every
// command that opens the store names it through addStoreOptions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <CLI/CLI.hpp>

#include "Store.h"

namespace tl::service {

constexpr long long maxDuration = 36500LL * 86400; // 100 years

// Where a command finds the store.
struct StorePlace {
    std::filesystem::path data;
    std::string database;             // a PostgreSQL URI; empty: the SQLite database in the data folder
    std::filesystem::path secretsKey; // empty: secrets.key in the data folder
    // Refuses a command that was not told where the store is. `folder`: the command keeps files in the data
    // folder (the outbox), so it needs the folder with a PostgreSQL database too.
    void require(bool folder = false) const;
    Location location() const { return Location(data, database, secretsKey); }
};

// --data DIR, --database URI, --secrets-key FILE (and --config FILE) on a command that opens the store. Keys of the
// options file that the command does not know are ignored unless `strict`, so the administration commands can read the
// file written for `serve`.
void addStoreOptions(CLI::App &command, StorePlace &place, bool strict = false);
void addConfig(CLI::App &command, bool strict);

// Options whose values are checked with the service's own texts.
void addTime(CLI::App &command, const std::string &flag, std::int64_t &target, const std::string &what);
void addCount(CLI::App &command, const std::string &flag, int &target, const std::string &what);

// Seconds, or a number followed by s, m, h or d, positive, at most 100 years.
std::int64_t duration(const std::string &flag, const std::string &text);
int number(const std::string &flag, const std::string &text);

// Parses the arguments; answers the exit status when the command must not run (help shown: 0, or a
// refusal printed: 1), otherwise -1.
int parse(CLI::App &app, int argc, char **argv);

} // namespace tl::service
