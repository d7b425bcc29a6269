// SPDX-License-Identifier: GPL-3.0-or-later
// The service's log on standard error: one line per request and one per notable event, as JSON or as text.
// A line never carries a body, a cookie, a token, a code or a key: a request is logged by its method, its
// path with every identifier cut to its first 8 characters (the query is left out), its status, its
// duration and the client's address.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tl::service {

enum class LogFormat { none, text, json };

constexpr std::size_t loggedIdChars = 8;

struct RequestRecord {
    std::int64_t timeMs = 0; // since the Unix epoch, when it arrived
    std::string id;          // random, one per request
    std::string method;
    std::string path; // as received; cut by the line
    int status = 0;
    std::int64_t durationUs = 0;
    std::string client;
};

// The words of the service's own paths ("v1", "account", "login", …).
using PathWords = std::set<std::string, std::less<>>;
// The path as logged: the service's own words stay, every other segment (an identifier, or anything a
// client made up) keeps its first 8 characters and ends in "…". Bytes other than printable ASCII are
// written as '?'.
std::string loggedPath(const std::string &path, const PathWords &words);
std::string requestLine(LogFormat format, const RequestRecord &record, const PathWords &words);
// An event with its fields, such as {"event": "grant re-activated", "project": "ws-1a2b3…"}.
std::string eventLine(LogFormat format, std::int64_t timeMs, const std::string &event,
                      const std::vector<std::pair<std::string, std::string>> &fields);
// Writes the line (and its newline) to standard error in one write, so lines of parallel requests never mix.
void writeLogLine(const std::string &line);
// An event line now, when the format logs anything.
void logEvent(LogFormat format, const std::string &event,
              const std::vector<std::pair<std::string, std::string>> &fields);
std::int64_t nowMs();
// An identifier as logged: its first 8 characters.
std::string cutId(const std::string &id);

} // namespace tl::service
