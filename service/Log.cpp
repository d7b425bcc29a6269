// SPDX-License-Identifier: GPL-3.0-or-later
#include "Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include <unistd.h>

#include "Json.h"

namespace tl::service {
namespace {

// Turns requests and events into single log lines and writes them to standard error. requestLine
// and eventLine are pure formatters that build a string as JSON or text; logEvent adds the current
// time and hands its line to writeLogLine, the one place here that does output. The functions
// share no state, so nothing here takes a lock.
constexpr std::size_t maxLoggedPath = 200;
constexpr const char *ellipsis = "…";

// The milliseconds go on by hand because strftime has no field for them. For 1500, the quotient 1
// gives 1970-01-01T00:00:01 and the remainder 500 is printed over the terminating null as ".500Z".
std::string isoTime(std::int64_t timeMs) {
    const std::time_t seconds = static_cast<std::time_t>(timeMs / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char buffer[40];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &parts);
    std::snprintf(buffer + n, sizeof buffer - n, ".%03dZ", static_cast<int>(timeMs % 1000));
    return buffer;
}

// Lines hold printable ASCII only: anything else a client sent is written as '?'.
std::string printable(const std::string &text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        out += byte >= 0x20 && byte < 0x7F ? c : '?';
    }
    return out;
}

} // namespace

std::string cutId(const std::string &id) {
    if (id.size() <= loggedIdChars)
        return id;
    // Cut on a character boundary: a client's path may hold UTF-8.
    std::size_t end = loggedIdChars;
    // The size check above guarantees that id[end] exists on the first pass. A byte of the form
    // 10xxxxxx continues a character, so the cut moves back to that character's first byte and may
    // keep fewer than 8 bytes.
    while (end > 0 && (static_cast<unsigned char>(id[end]) & 0xC0) == 0x80)
        --end;
    return id.substr(0, end) + ellipsis;
}

std::string loggedPath(const std::string &path, const PathWords &words) {
    std::string out;
    std::size_t at = 0;
    // The limit is tested between segments, so the last one is finished even if it passes 200.
    // With "v1" in words, "/v1/abcdefghijk" gives an empty segment, "v1" and "abcdefgh…"; at then
    // lies past the end and the loop stops.
    while (at <= path.size() && out.size() < maxLoggedPath) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string::npos)
            slash = path.size();
        const std::string segment = path.substr(at, slash - at);
        out += words.count(segment) != 0 ? segment : cutId(segment);
        if (slash < path.size())
            out += '/';
        at = slash + 1;
    }
    return out;
}

std::string requestLine(LogFormat format, const RequestRecord &record, const PathWords &words) {
    // Made printable before it is cut, so the cut's own "…" stays.
    const std::string path = loggedPath(printable(record.path), words);
    if (format == LogFormat::json)
        return Json::object()
            .set("time", isoTime(record.timeMs))
            .set("request", record.id)
            .set("method", record.method)
            .set("path", path)
            .set("status", static_cast<std::int64_t>(record.status))
            .set("us", record.durationUs)
            .set("client", record.client)
            .dump();
    char duration[32];
    // Microseconds are shown as milliseconds with one decimal: 1234 becomes "1.2ms".
    std::snprintf(duration, sizeof duration, "%.1fms", static_cast<double>(record.durationUs) / 1000);
    return isoTime(record.timeMs) + " " + record.id + " " + printable(record.method) + " " + path + " " +
           std::to_string(record.status) + " " + duration + " " + record.client;
}

std::string eventLine(LogFormat format, std::int64_t timeMs, const std::string &event,
                      const std::vector<std::pair<std::string, std::string>> &fields) {
    if (format == LogFormat::json) {
        Json line = Json::object().set("time", isoTime(timeMs)).set("event", event);
        for (const auto &[name, value] : fields)
            line.set(name.c_str(), value);
        return line.dump();
    }
    std::string line = isoTime(timeMs) + " " + event;
    for (const auto &[name, value] : fields)
        line += " " + name + "=" + printable(value);
    return line;
}

void writeLogLine(const std::string &line) {
    // The newline joins the same buffer, so a write that takes everything puts out line and
    // newline together.
    const std::string whole = line + "\n";
    std::size_t written = 0;
    while (written < whole.size()) {
        // A write may take only part of the buffer, and the loop then continues from the first
        // unwritten byte. An error drops the rest and is not reported to the caller.
        const ssize_t n = ::write(STDERR_FILENO, whole.data() + written, whole.size() - written);
        if (n <= 0)
            return;
        written += static_cast<std::size_t>(n);
    }
}

void logEvent(LogFormat format, const std::string &event,
              const std::vector<std::pair<std::string, std::string>> &fields) {
    if (format != LogFormat::none)
        writeLogLine(eventLine(format, nowMs(), event, fields));
}

// Wall-clock time, which can step when the system clock is set, so it suits timestamps better than
// measuring durations.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace tl::service
