// SPDX-License-Identifier: GPL-3.0-or-later
#include "Child.h"

#include "Masker.h"

#include "vault/Files.h"
#include "vault/Problem.h"
#include "vault/Text.h"
#include "vault/Wipe.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char **environ;

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

namespace {

using files::Descriptor;

constexpr int relayedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int endOfRunSignal = SIGTERM; // what the command gets when tessaloom-cli dies
constexpr std::size_t readBytes = 64 * 1024;
// Once the command has ended, its streams are read until they end or stay quiet this long: a process it
// left behind that holds them open and is silent does not keep the run waiting.
constexpr int drainIdleMs = 100;
// Without a process descriptor (an old kernel), how often the command's end is looked for.
constexpr int reapPollMs = 20;

constexpr Text cannotSetUp{QT_TRANSLATE_NOOP("Tessaloom", "The command could not be started")};

struct Record {
    int number;
    int code;
};

int relayPipe[2] = {-1, -1};
struct sigaction previous[std::size(relayedSignals)]{};
struct sigaction previousPipe {};
struct sigaction previousResize {};

// The pseudo-terminals whose size follows the terminal's, and the terminal.
volatile int resizeFrom = -1;
volatile int resizeTo[2] = {-1, -1};

extern "C" void relaySignal(int number, siginfo_t *info, void *) {
    const int saved = errno;
    const Record record{number, info ? info->si_code : SI_KERNEL};
    [[maybe_unused]] const ssize_t wrote = ::write(relayPipe[1], &record, sizeof record);
    errno = saved;
}

extern "C" void followSize(int) {
    const int saved = errno;
    winsize size{};
    if (resizeFrom >= 0 && ::ioctl(resizeFrom, TIOCGWINSZ, &size) == 0)
        for (const int to : resizeTo)
            if (to >= 0)
                ::ioctl(to, TIOCSWINSZ, &size);
    errno = saved;
}

// Every write of bytes to fd, waiting where it is non-blocking; false when the reader has gone.
bool writeAll(int fd, QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), std::size_t(bytes.size()));
        if (wrote > 0) {
            bytes = bytes.sliced(wrote);
            continue;
        }
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0 && errno == EAGAIN) {
            pollfd ready{fd, POLLOUT, 0};
            ::poll(&ready, 1, -1);
            continue;
        }
        return false;
    }
    return true;
}

void setFlags(int fd, int descriptorFlags, int statusFlags) {
    if (descriptorFlags)
        ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | descriptorFlags);
    if (statusFlags)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | statusFlags);
}

std::array<Descriptor, 2> makePipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw SystemError::fromErrno(errno, cannotSetUp);
    return {Descriptor(ends[0]), Descriptor(ends[1])};
}

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

bool sameTerminal(int a, int b) {
    struct stat first {
    }, second{};
    return isTerminal(a) && isTerminal(b) && ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 &&
           first.st_rdev == second.st_rdev;
}

// A pseudo-terminal like the terminal at like: its size and modes, except that what is written passes
// unchanged (no line-end translation), so that a value the command writes arrives as it is.
std::array<Descriptor, 2> makeTerminal(int like) {
    termios modes{};
    winsize size{};
    const bool hasModes = ::tcgetattr(like, &modes) == 0;
    if (hasModes)
        modes.c_oflag &= ~tcflag_t(OPOST);
    const bool hasSize = ::ioctl(like, TIOCGWINSZ, &size) == 0;
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, hasModes ? &modes : nullptr, hasSize ? &size : nullptr) != 0)
        throw SystemError::fromErrno(errno, cannotSetUp);
    setFlags(master, FD_CLOEXEC, 0);
    setFlags(slave, FD_CLOEXEC, 0);
    return {Descriptor(master), Descriptor(slave)};
}

// One stream of the command: the end tessaloom-cli reads, the end the command writes, where it goes and
// what conceals it there.
struct Stream {
    Descriptor source;
    Descriptor sink; // the command's end, closed here once it has started
    int target = -1;
    std::optional<Masker> masker;
    bool open = false;
};

// The descriptors open in this process, for a kernel without close_range: marked close-on-exec in the
// command before it starts.
std::vector<int> openDescriptors() {
    std::vector<int> found;
    DIR *entries = ::opendir("/proc/self/fd");
    if (!entries)
        return found;
    const int own = ::dirfd(entries);
    while (const dirent *entry = ::readdir(entries)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && fd > STDERR_FILENO && fd != own)
            found.push_back(int(fd));
    }
    ::closedir(entries);
    return found;
}

// What the command's process does between fork and exec: only async-signal-safe calls, on what the
// parent prepared. Never returns.
[[noreturn]] void becomeCommand(const char *program, char *const *arguments, char *const *environment,
                                const int (&streams)[3], const std::vector<int> &inherited, int status, pid_t parent) {
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    ::sigemptyset(&usual.sa_mask);
    for (const int number : relayedSignals)
        ::sigaction(number, &usual, nullptr);
    ::sigaction(SIGPIPE, &usual, nullptr);
    ::sigaction(SIGWINCH, &usual, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::prctl(PR_SET_PDEATHSIG, endOfRunSignal, 0, 0, 0);
    if (::getppid() != parent)
        ::_exit(exitSignalBase + endOfRunSignal);

    for (int fd = 0; fd < 3; ++fd)
        if (streams[fd] != fd && ::dup2(streams[fd], fd) < 0) {
            const int error = errno;
            [[maybe_unused]] const ssize_t wrote = ::write(status, &error, sizeof error);
            ::_exit(exitCannotRun);
        } else if (streams[fd] == fd) {
            ::fcntl(fd, F_SETFD, 0);
        }
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
        for (const int fd : inherited)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::execve(program, arguments, environment);
    const int error = errno;
    [[maybe_unused]] const ssize_t wrote = ::write(status, &error, sizeof error);
    ::_exit(error == ENOENT ? exitNotFound : exitCannotRun);
}

} // namespace

SignalRelay::SignalRelay() {
    if (::pipe2(relayPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw SystemError::fromErrno(errno, cannotSetUp);
    struct sigaction relay {};
    relay.sa_sigaction = relaySignal;
    relay.sa_flags = SA_SIGINFO | SA_RESTART;
    ::sigemptyset(&relay.sa_mask);
    for (std::size_t i = 0; i < std::size(relayedSignals); ++i)
        ::sigaction(relayedSignals[i], &relay, &previous[i]);
    // A reader that has gone (a closed pipe after tessaloom-cli) is a failed write, not the end.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &previousPipe);
    struct sigaction resize {};
    resize.sa_handler = followSize;
    resize.sa_flags = SA_RESTART;
    ::sigemptyset(&resize.sa_mask);
    ::sigaction(SIGWINCH, &resize, &previousResize);
}

SignalRelay::~SignalRelay() {
    for (std::size_t i = 0; i < std::size(relayedSignals); ++i)
        ::sigaction(relayedSignals[i], &previous[i], nullptr);
    ::sigaction(SIGPIPE, &previousPipe, nullptr);
    ::sigaction(SIGWINCH, &previousResize, nullptr);
    resizeFrom = -1;
    resizeTo[0] = -1;
    resizeTo[1] = -1;
    ::close(relayPipe[0]);
    ::close(relayPipe[1]);
    relayPipe[0] = relayPipe[1] = -1;
}

int SignalRelay::descriptor() const { return relayPipe[0]; }

std::vector<CaughtSignal> caughtSignals(const SignalRelay &relay) {
    std::vector<CaughtSignal> caught;
    Record record{};
    while (::read(relay.descriptor(), &record, sizeof record) == ssize_t(sizeof record)) {
        // The terminal's signals (Ctrl-C, a hang-up) go to the whole foreground process group, so the
        // command has them already; those that a process sent are passed on.
        const bool sent = record.code == SI_USER || record.code == SI_QUEUE || record.code == SI_TKILL;
        caught.push_back({record.number, sent});
    }
    return caught;
}

namespace {

// The ends tessaloom-cli keeps of the command's streams, and the command's own ends.
struct Plumbing {
    Stream output;
    Stream error;
    Descriptor inputSink;  // where inputAhead and the rest of input go, when there is some ahead
    Descriptor inputStart; // the command's end of that
    int ends[3] = {0, 1, 2};
};

void concealed(Stream &stream, int target, const std::vector<QByteArrayView> &values) {
    std::array<Descriptor, 2> ends = isTerminal(target) ? makeTerminal(target) : makePipe();
    stream.source = std::move(ends[0]);
    stream.sink = std::move(ends[1]);
    setFlags(stream.source.get(), 0, O_NONBLOCK);
    stream.target = target;
    stream.masker.emplace(values);
    stream.open = true;
}

Plumbing plumb(const ChildStreams &streams) {
    Plumbing plumbing;
    plumbing.ends[0] = streams.input;
    plumbing.ends[1] = streams.output;
    plumbing.ends[2] = streams.error;
    if (!streams.inputAhead.isEmpty()) {
        std::array<Descriptor, 2> ends = makePipe();
        plumbing.inputStart = std::move(ends[0]);
        plumbing.inputSink = std::move(ends[1]);
        setFlags(plumbing.inputSink.get(), 0, O_NONBLOCK);
        plumbing.ends[0] = plumbing.inputStart.get();
    }
    if (!streams.conceal)
        return plumbing;
    concealed(plumbing.output, streams.output, *streams.conceal);
    plumbing.ends[1] = plumbing.output.sink.get();
    // One terminal for both keeps the order in which the command wrote to it.
    if (sameTerminal(streams.output, streams.error)) {
        plumbing.ends[2] = plumbing.ends[1];
    } else {
        concealed(plumbing.error, streams.error, *streams.conceal);
        plumbing.ends[2] = plumbing.error.sink.get();
    }
    if (isTerminal(streams.output))
        resizeFrom = streams.output;
    else if (isTerminal(streams.error))
        resizeFrom = streams.error;
    resizeTo[0] = isTerminal(plumbing.output.sink.get()) ? plumbing.output.source.get() : -1;
    resizeTo[1] = plumbing.error.open && isTerminal(plumbing.error.sink.get()) ? plumbing.error.source.get() : -1;
    return plumbing;
}

// Passes what the command wrote on, concealed, one read at a time (so that signals are seen between
// reads of a command that never stops writing); at its end, or when its reader has gone, the stream
// closes, and the command's next write fails as it would have without tessaloom-cli in between.
void pump(Stream &stream) {
    char chunk[readBytes];
    ssize_t got = 0;
    do {
        got = ::read(stream.source.get(), chunk, sizeof chunk);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && errno == EAGAIN)
        return;
    QByteArray out;
    if (got > 0) {
        stream.masker->feed(QByteArrayView(chunk, got), out);
        std::memset(chunk, 0, std::size_t(got));
    } else {
        stream.masker->finish(out); // the end, or EIO: the terminal's last writer has gone
    }
    if (!writeAll(stream.target, out) || got <= 0) {
        stream.source = Descriptor();
        stream.open = false;
    }
}

int exitStatus(int waited) {
    if (WIFSIGNALED(waited))
        return exitSignalBase + WTERMSIG(waited);
    return WIFEXITED(waited) ? WEXITSTATUS(waited) : exitCannotRun;
}

// Gives the command the bytes read ahead, then the rest of input as it comes; false once that is over.
bool feedInput(Descriptor &sink, QByteArray &buffer, int input, bool &inputOpen, short events) {
    if (!buffer.isEmpty() && (events & (POLLOUT | POLLERR | POLLHUP))) {
        const ssize_t wrote = ::write(sink.get(), buffer.constData(), std::size_t(buffer.size()));
        if (wrote < 0 && errno != EAGAIN && errno != EINTR) {
            wipe(buffer);
            sink = Descriptor();
            return false;
        }
        if (wrote > 0) {
            std::memset(buffer.data(), 0, std::size_t(wrote));
            buffer.remove(0, wrote);
        }
    } else if (buffer.isEmpty() && inputOpen && (events & (POLLIN | POLLHUP | POLLERR))) {
        char chunk[readBytes];
        const ssize_t got = ::read(input, chunk, sizeof chunk);
        if (got > 0)
            buffer.append(chunk, got);
        else if (got == 0 || (errno != EINTR && errno != EAGAIN))
            inputOpen = false;
        std::memset(chunk, 0, sizeof chunk);
    }
    if (buffer.isEmpty() && !inputOpen) {
        sink = Descriptor();
        return false;
    }
    return true;
}

} // namespace

int runChild(SignalRelay &relay, const ChildCommand &command, const ChildStreams &streams) {
    for (const CaughtSignal &caught : caughtSignals(relay)) {
        if (command.handedOver)
            command.handedOver();
        return exitSignalBase + caught.number;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    Plumbing plumbing = plumb(streams);

    std::vector<char *> arguments;
    for (const QByteArray &argument : command.arguments)
        arguments.push_back(const_cast<char *>(argument.constData()));
    arguments.push_back(nullptr);
    std::vector<char *> environment;
    for (const char *entry : command.environment)
        environment.push_back(const_cast<char *>(entry));
    environment.push_back(nullptr);
    const std::vector<int> inherited = openDescriptors();
    std::array<Descriptor, 2> status = makePipe();

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw SystemError::fromErrno(errno, cannotSetUp);
    if (pid == 0)
        becomeCommand(command.program.constData(), arguments.data(), environment.data(), plumbing.ends, inherited,
                      status[1].get(), parent);

    status[1] = Descriptor();
    plumbing.output.sink = Descriptor();
    plumbing.error.sink = Descriptor();
    plumbing.inputStart = Descriptor();
    // The status pipe closes without a word when the command has started: it has its environment now.
    int startError = 0;
    ssize_t got = 0;
    do {
        got = ::read(status[0].get(), &startError, sizeof startError);
    } while (got < 0 && errno == EINTR);
    if (command.handedOver)
        command.handedOver();
    if (got == ssize_t(sizeof startError)) {
        int ignored = 0;
        ::waitpid(pid, &ignored, 0);
        throw SystemError::fromErrno(startError, cannotSetUp);
    }

    const Descriptor ended(int(::syscall(SYS_pidfd_open, pid, 0)));
    QByteArray input = streams.inputAhead;
    bool inputOpen = true;
    bool exited = false;
    int waited = 0;
    for (;;) {
        std::array<pollfd, 5> watched{};
        nfds_t count = 0;
        const auto watch = [&](int fd, short events) {
            watched[count] = pollfd{fd, events, 0};
            return int(count++);
        };
        const int relayAt = watch(relay.descriptor(), POLLIN);
        const int endedAt = !exited && ended.valid() ? watch(ended.get(), POLLIN) : -1;
        const int outputAt = plumbing.output.open ? watch(plumbing.output.source.get(), POLLIN) : -1;
        const int errorAt = plumbing.error.open ? watch(plumbing.error.source.get(), POLLIN) : -1;
        int inputAt = -1;
        if (!exited && plumbing.inputSink.valid())
            inputAt = input.isEmpty() ? watch(streams.input, POLLIN) : watch(plumbing.inputSink.get(), POLLOUT);
        const int timeout = exited ? drainIdleMs : ended.valid() ? -1 : reapPollMs;
        const int ready = ::poll(watched.data(), count, timeout);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            throw SystemError::fromErrno(errno, cannotSetUp);
        if (ready == 0 && exited)
            break;

        if (watched[std::size_t(relayAt)].revents)
            for (const CaughtSignal &caught : caughtSignals(relay))
                if (caught.forward && !exited)
                    ::kill(pid, caught.number);
        if (!exited && (endedAt < 0 || watched[std::size_t(endedAt)].revents)) {
            if (::waitpid(pid, &waited, WNOHANG) == pid) {
                exited = true;
                plumbing.inputSink = Descriptor();
            }
        }
        if (outputAt >= 0 && watched[std::size_t(outputAt)].revents)
            pump(plumbing.output);
        if (errorAt >= 0 && watched[std::size_t(errorAt)].revents)
            pump(plumbing.error);
        if (inputAt >= 0 && watched[std::size_t(inputAt)].revents)
            feedInput(plumbing.inputSink, input, streams.input, inputOpen, watched[std::size_t(inputAt)].revents);
        if (exited && !plumbing.output.open && !plumbing.error.open)
            break;
    }
    wipe(input);
    for (Stream *stream : {&plumbing.output, &plumbing.error})
        if (stream->open) {
            QByteArray rest;
            stream->masker->finish(rest);
            writeAll(stream->target, rest);
        }
    resizeFrom = -1;
    resizeTo[0] = -1;
    resizeTo[1] = -1;
    return exitStatus(waited);
}

QByteArray findProgram(const QString &name) {
    if (name.isEmpty())
        return {};
    if (name.contains(u'/')) {
        const QFileInfo file(name);
        return file.isFile() && file.isExecutable() ? QFile::encodeName(name) : QByteArray();
    }
    return QFile::encodeName(QStandardPaths::findExecutable(name));
}

void protectProcessMemory() { ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

} // namespace tl::cli
