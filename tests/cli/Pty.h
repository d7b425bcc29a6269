// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The other side of a pseudo-terminal: reading what a program under test shows there.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>

#include <chrono>
#include <vector>

#include <poll.h>
#include <pty.h>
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

// A command on a pseudo-terminal of its own, under a session bus of its own: its process and the
// terminal's other side (-1 each when it could not start).
struct Terminal {
    pid_t child = -1;
    int master = -1;
};

// Starts line under dbus-run-session on a new terminal, with env as its whole environment.
inline Terminal startOnTerminal(const QStringList &line, const QProcessEnvironment &env) {
    std::vector<QByteArray> words{"dbus-run-session"};
    for (const QString &word : line)
        words.push_back(word.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> variables;
    for (const QString &name : env.keys())
        variables.push_back((name + u'=' + env.value(name)).toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    Terminal terminal;
    terminal.child = ::forkpty(&terminal.master, nullptr, nullptr, nullptr);
    if (terminal.child == 0) {
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return terminal;
}

} // namespace tl::test
