// SPDX-License-Identifier: GPL-3.0-or-later
// Prompts on a real terminal: what is typed at a secret prompt is not echoed, and a signal that ends
// the command at that prompt leaves the terminal echoing again.

#include "Pty.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

using tl::test::awaitText;
using tl::test::echoing;

TEST(Terminal, SecretPromptsHideInputAndAnInterruptGivesTheEchoBack) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    struct Case {
        const char *name;
        std::vector<const char *> arguments;
        const char *prompt;
    };
    // With two signals and two prompts the command is started four times, each on a new terminal.
    const Case cases[] = {
        {"password", {"login", "someone@example.test", "--service", "http://127.0.0.1:9/v1/"}, "Password"},
        {"offline recovery key", {"identity", "--project", "p", "--mode", "hybrid", "--person", "x"}, "Recovery key"},
    };
    for (int signal : {SIGINT, SIGTERM}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(signal));
            int master = -1;
            // The child gets the terminal as its controlling one and as all three standard
            // streams, so it finds it whichever way it asks.
            const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::setenv("HOME", home.path().toLocal8Bit().constData(), 1);
                ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
                std::vector<char *> argv{const_cast<char *>(TL_CLI_BINARY)};
                for (const char *argument : c.arguments)
                    argv.push_back(const_cast<char *>(argument));
                // execv takes the arguments up to a null pointer, and returns only if it fails.
                argv.push_back(nullptr);
                ::execv(TL_CLI_BINARY, argv.data());
                ::_exit(127);
            }
            // Both waits come before the signal. If it arrived while echo was still on, the last
            // check would pass without showing that anything was restored.
            EXPECT_TRUE(awaitText(master, c.prompt));
            // The prompt is written just before echo goes off.
            EXPECT_TRUE(tl::test::awaitHidden(master)) << "the prompt echoes what is typed";
            ::kill(child, signal);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            // The command must really die of the signal; exiting with 128 plus its number does not
            // count.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "ended by its signal";
            // Asked after waitpid, when the command can change nothing more; the open master keeps
            // the terminal's settings readable.
            EXPECT_TRUE(echoing(master)) << "the terminal was left without echo";
            ::close(master);
        }
    }
}

} // namespace
