// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Running one command for `run`: started with the environment it is given, in tessaloom-cli's own
// process group (so that the keyboard's Ctrl-C, Ctrl-\ and Ctrl-Z reach it as they reach any command),
// its standard output and error passed through a Masker (through a pseudo-terminal where tessaloom-cli's
// own is a terminal, so that the command still writes to one), and the signals sent to tessaloom-cli
// passed on to it. The command ends with tessaloom-cli: it gets SIGTERM if tessaloom-cli is killed.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <functional>
#include <vector>

namespace tl::cli {

// From construction on, SIGINT, SIGTERM, SIGHUP and SIGQUIT no longer end tessaloom-cli: they are kept
// for the command, or, before it starts, end the run once what it made is removed. Put back as they
// were when it goes. One at a time.
class SignalRelay {
public:
    SignalRelay();
    ~SignalRelay();
    SignalRelay(const SignalRelay &) = delete;
    SignalRelay &operator=(const SignalRelay &) = delete;

    // The descriptor that a caught signal makes readable, with its record.
    int descriptor() const;
};

// A caught signal: its number, and whether it is to be passed on (not the terminal's, which reached the
// command itself).
struct CaughtSignal {
    int number = 0;
    bool forward = false;
};
// Reads the records waiting on the relay; never blocks.
std::vector<CaughtSignal> caughtSignals(const SignalRelay &relay);

struct ChildCommand {
    QByteArray program;                    // the file to run
    QList<QByteArray> arguments;           // its argument list, its name first
    std::vector<const char *> environment; // NAME=value, in buffers the caller owns
    // Called as soon as the command has its environment (or could not start), so that the caller can
    // wipe its copies.
    std::function<void()> handedOver{};
};

struct ChildStreams {
    int input = 0;
    int output = 1;
    int error = 2;
    // Bytes read from input ahead of the command (after a recovery key); given to it before the rest.
    QByteArray inputAhead{};
    // What to conceal in output and error; none: the command writes to them itself, byte for byte.
    const std::vector<QByteArrayView> *conceal = nullptr;
};

inline constexpr int exitCannotRun = 126;
inline constexpr int exitNotFound = 127;
inline constexpr int exitSignalBase = 128;

// Runs the command to its end; its exit status, or 128 + the signal that ended it. A signal caught by
// the relay before the start means no start, and 128 + that signal. SystemError when it cannot be set up.
int runChild(SignalRelay &relay, const ChildCommand &command, const ChildStreams &streams);

// The file that name means: itself when it has a slash, else the first match on PATH; empty when there
// is no such executable file.
QByteArray findProgram(const QString &name);

// Keeps this process out of core dumps and from other processes of the same user that would read its
// memory.
void protectProcessMemory();

} // namespace tl::cli
