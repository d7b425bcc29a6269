// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PolkitTextAgent.h"

#include "platform/PolkitTypes.h"
#include "vault/Problem.h"

#include <QStandardPaths>

#include <QCoro/QCoroTimer>

#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {

constexpr auto registrationLimit = std::chrono::seconds(10);
constexpr auto pollPause = std::chrono::milliseconds(20);
// An agent that closed its notification descriptor because it is ending does so within this time.
constexpr int endingGraceMs = 200;
constexpr int stopGraceMs = 2000;
const char *const controllingTerminal = "/dev/tty";

class Pipe {
public:
    Pipe() {
        if (::pipe2(fds, O_CLOEXEC) != 0)
            fds[0] = fds[1] = -1;
    }
    ~Pipe() {
        closeWrite();
        if (fds[0] >= 0)
            ::close(fds[0]);
    }
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;
    bool valid() const { return fds[0] >= 0; }
    int readEnd() const { return fds[0]; }
    int writeEnd() const { return fds[1]; }
    void closeWrite() {
        if (fds[1] >= 0)
            ::close(fds[1]);
        fds[1] = -1;
    }

private:
    int fds[2] = {-1, -1};
};

// Whether the write end has been closed by every process that held it: the agent registered (or ended).
bool closedByAgent(int readEnd) {
    pollfd ready{readEnd, POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0)
        return false;
    char byte = 0;
    return ::read(readEnd, &byte, 1) == 0;
}

} // namespace

PolkitTextAgent::PolkitTextAgent(QString program, QProcessEnvironment environment)
    : program(std::move(program)), environment(std::move(environment)) {}

PolkitTextAgent::~PolkitTextAgent() {
    if (!agent || agent->state() == QProcess::NotRunning)
        return;
    agent->terminate();
    if (!agent->waitForFinished(stopGraceMs)) {
        agent->kill();
        agent->waitForFinished(stopGraceMs);
    }
}

bool PolkitTextAgent::available() const {
    const int terminal = ::open(controllingTerminal, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0)
        return false;
    ::close(terminal);
    return !QStandardPaths::findExecutable(program).isEmpty();
}

QCoro::Task<void> PolkitTextAgent::start(Cancel cancel) {
    cancel.check();
    const QString path = QStandardPaths::findExecutable(program);
    auto notify = std::make_shared<Pipe>();
    if (path.isEmpty() || !notify->valid())
        throw SystemError(ownerAuthAgentFailedText);

    QString subject = QString::number(::getpid());
    if (const quint64 started = polkit::processStartTime())
        subject += u',' + QString::number(started);
    agent = std::make_unique<QProcess>();
    agent->setProgram(path);
    // Registered for this process alone, and only once polkit has said that no agent could ask: there is
    // none to keep. Not as a fallback agent: polkit passes a fallback over for a process that belongs to
    // no login session (no logind, as in containers), and then nobody would ask.
    agent->setArguments({u"--process"_s, subject, u"--notify-fd"_s, QString::number(notify->writeEnd())});
    agent->setProcessEnvironment(environment);
    // It asks on the terminal itself; what it reports otherwise is not for the person's screen.
    agent->setStandardInputFile(QProcess::nullDevice());
    agent->setStandardOutputFile(QProcess::nullDevice());
    agent->setStandardErrorFile(QProcess::nullDevice());
    const int writeEnd = notify->writeEnd();
    agent->setChildProcessModifier([writeEnd] { ::fcntl(writeEnd, F_SETFD, 0); });
    agent->start();
    if (!agent->waitForStarted())
        throw SystemError(ownerAuthAgentFailedText);
    notify->closeWrite();

    const auto end = std::chrono::steady_clock::now() + registrationLimit;
    while (!closedByAgent(notify->readEnd())) {
        if (agent->state() == QProcess::NotRunning || std::chrono::steady_clock::now() > end)
            throw SystemError(ownerAuthAgentFailedText);
        co_await QCoro::sleepFor(pollPause);
        cancel.check();
    }
    // A failed registration ends the agent, which closes the descriptor too.
    if (agent->waitForFinished(endingGraceMs))
        throw SystemError(ownerAuthAgentFailedText);
}

} // namespace tl
