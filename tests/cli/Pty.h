// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The other side of a pseudo-terminal: reading what a program under test shows there.

#include <QByteArray>

#include <chrono>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace tl::test {

inline constexpr int ptyWaitMs = 30000;

// Reads from the terminal's other side until text has appeared; false when it never does. What was
// read is added to seen.
inline bool awaitText(int master, const char *text, QByteArray *seen = nullptr) {
    QByteArray local;
    QByteArray &read = seen ? *seen : local;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ptyWaitMs);
    while (std::chrono::steady_clock::now() < end) {
        if (read.contains(text))
            return true;
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        char chunk[256];
        const ssize_t got = ::read(master, chunk, sizeof chunk);
        if (got <= 0)
            return false;
        read.append(chunk, got);
    }
    return read.contains(text);
}

inline bool echoing(int master) {
    termios settings{};
    return ::tcgetattr(master, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}

// Waits until the terminal no longer echoes: a hidden prompt is up.
inline bool awaitHidden(int master) {
    for (int i = 0; i < 500; ++i) {
        if (!echoing(master))
            return true;
        ::usleep(10000);
    }
    return false;
}

} // namespace tl::test
