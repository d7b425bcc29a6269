// SPDX-License-Identifier: GPL-3.0-or-later
// What `run` does around its command, in this process with real children (sh): values concealed in
// what they print however the writes fall, a terminal kept a terminal, exit statuses and signals passed
// on, and the private folder that carries files, with what killed runs leave there.

#include "cli/Child.h"
#include "cli/Masker.h"
#include "cli/RunFolder.h"
#include "vault/Problem.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using tl::cli::ChildCommand;
using tl::cli::ChildStreams;

namespace {

// Upper bound on the wait for a child's first output. It only limits how long a failing run takes,
// since the waiting loop looks again every 10 ms.
constexpr int waitMs = 20000;

// A file that a child's stream goes to, read once it is done.
class Capture {
public:
    // The folder has to exist before the file is opened in it, which holds because dir is
    // declared, and so built, before fd. With O_CLOEXEC a child does not inherit this descriptor
    // by itself; it gets the file as one of its standard streams.
    Capture()
        : fd(::open(QFile::encodeName(dir.filePath(u"stream"_s)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}
    ~Capture() { ::close(fd); }
    int descriptor() const { return fd; }
    // Opens the file again by name, so reading starts at byte 0 and leaves the write position of
    // fd alone. That lets a test read while the child is still writing. A file that can't be
    // opened reads as empty.
    QByteArray text() const {
        QFile file(dir.filePath(u"stream"_s));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    // Keep dir above fd: members are built in this order. The destructor closes fd first, then the
    // folder is removed with the file in it.
    QTemporaryDir dir;
    int fd;
};

// Builds the command for a script: "sh" is argv[0] and the script is the argument of -c. The child
// gets this process's whole environment, because the scripts need PATH to find head, tr, sleep and
// stty.
ChildCommand shell(const QByteArray &script) {
    ChildCommand command;
    command.program = tl::cli::findProgram(u"sh"_s);
    command.arguments = {"sh", "-c", script};
    for (char **entry = environ; *entry; ++entry)
        command.environment.push_back(*entry);
    return command;
}

struct Ran {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a script to its end with both outputs going to files, so there is no reader to keep up with
// the child. A null conceal passes the bytes through as they are, while a pointer to an empty list
// asks for concealing with no values. Unless input is given, the child reads the test's own
// standard input.
Ran runShell(const QByteArray &script, const std::vector<QByteArrayView> *conceal, const QByteArray &ahead = {},
             int input = STDIN_FILENO) {
    Capture out, err;
    // The relay has to be there before the child starts, since runChild works through it, and it
    // lasts until this function returns.
    tl::cli::SignalRelay relay;
    ChildStreams streams;
    streams.input = input;
    streams.output = out.descriptor();
    streams.error = err.descriptor();
    streams.inputAhead = ahead;
    streams.conceal = conceal;
    Ran ran;
    ran.status = tl::cli::runChild(relay, shell(script), streams);
    ran.out = out.text();
    ran.err = err.text();
    return ran;
}

// One script with the values to conceal and the exact bytes expected. A case that leaves err out
// expects nothing at all on standard error.
struct MaskCase {
    const char *name;
    std::vector<QByteArray> values;
    QByteArray script;
    QByteArray out;
    QByteArray err = {};
};

TEST(RunChild, ConcealsEveryValueHoweverTheWritesFall) {
    // 65530 dots and the 7 bytes of hunter2 make 65537, so "hunter" ends exactly at byte 65536 and
    // "2" lies beyond it. A read that stops at 64 KiB cuts the value there.
    const QByteArray filler(65530, '.');
    // Matches that overlap become one mark, matches that only touch get one each. In xabcdefghiy,
    // abcdef covers bytes 1 to 6 and defghi 4 to 9, so 1 to 9 is a single mark; hunter2hunter2
    // gives two. Where one value starts another the longer one wins, so secret123 goes whole, but
    // secret12 holds only secret and leaves 12. A beginning that never completes is printed after
    // all.
    const std::vector<MaskCase> cases = {
        {"a value", {"hunter2"}, "printf 'pw=%s\\n' hunter2", "pw=<concealed>\n"},
        {"split across two writes", {"hunter2"}, "printf hun; sleep 0.1; printf 'ter2!'", "<concealed>!"},
        {"split across three writes",
         {"correct horse"},
         "printf 'x corr'; sleep 0.05; printf 'ect h'; sleep 0.05; "
         "printf 'orse y'",
         "x <concealed> y"},
        {"overlapping values", {"abcdef", "defghi"}, "printf xabcdefghiy", "x<concealed>y"},
        {"one value inside another",
         {"secret", "secret123"},
         "printf 'secret123 secret12'",
         "<concealed> <concealed>12"},
        {"repeated, side by side", {"hunter2"}, "printf hunter2hunter2", "<concealed><concealed>"},
        {"multibyte text", {"pässwörd"}, "printf 'ä%sö' pässwörd", "ä<concealed>ö"},
        {"cut inside a multibyte character",
         {"日本語の鍵"},
         "printf '\\346\\227\\245\\346'; sleep 0.1; printf "
         "'\\234\\254語の鍵です'",
         "<concealed>です"},
        {"only a beginning, at the end", {"hunter2"}, "printf 'hunt'", "hunt"},
        {"across the edge of a read",
         {"hunter2"},
         "head -c 65530 /dev/zero | tr '\\0' .; printf hunter2",
         filler + "<concealed>"},
        {"overlapping longer than what is held back",
         {"aa"},
         "head -c 200000 /dev/zero | tr '\\0' a; printf b",
         "<concealed>b"},
        {"saved with a line end, printed inside a line", {"tok3n\n"}, "printf 'x tok3n y'", "x <concealed> y"},
        {"on standard error", {"hunter2"}, "printf 'e:%s' hunter2 >&2; printf o", "o", "e:<concealed>"},
        {"nothing to conceal", {}, "printf hunter2", "hunter2"},
    };
    for (const MaskCase &c : cases) {
        SCOPED_TRACE(c.name);
        // These are views into the strings of c, which must outlive the run; the table does.
        std::vector<QByteArrayView> values(c.values.begin(), c.values.end());
        const Ran ran = runShell(c.script, &values);
        EXPECT_EQ(ran.status, 0);
        // Compared as a plain truth with the last 60 bytes in the message, because one case yields
        // 65541 bytes (65530 dots and an 11-byte mark), too much to print.
        EXPECT_TRUE(ran.out == c.out) << "ends with " << ran.out.right(60).toStdString() << " (" << ran.out.size()
                                      << " bytes)";
        EXPECT_EQ(ran.err, c.err);
    }
}

TEST(RunChild, WithoutConcealingTheBytesPassUnchanged) {
    const std::vector<QByteArrayView> values{"hunter2"};
    const Ran masked = runShell("printf 'hunter2\\000\\377'", &values);
    // The length is spelled out because the text holds a zero byte, where a plain C string would
    // end: 11 for the mark and 2 for the bytes after it.
    EXPECT_EQ(masked.out, QByteArray("<concealed>\0\xff", 13));
    const Ran raw = runShell("printf 'hunter2\\000\\377'", nullptr);
    // With no list given the value itself comes through: 7 bytes of hunter2, then the zero byte
    // and 0xff.
    EXPECT_EQ(raw.out, QByteArray("hunter2\0\xff", 9));
}

// Values fed to the masker a byte at a time still come out whole: the matcher's own state, not the
// child's timing, carries a value over the cut.
TEST(Masker, OneByteAtATime) {
    // In xabababcy, abab matches at 1 to 4 and 3 to 6, and babc at 4 to 7. Together they cover
    // bytes 1 to 7, so one mark stands between x and y.
    const std::vector<QByteArrayView> values{"abab", "babc"};
    tl::cli::Masker masker(values);
    QByteArray out;
    // Each view covers the loop's own variable, which is gone after the step, so a match across
    // steps can rest only on what the masker keeps itself.
    for (const char c : QByteArray("xabababcy"))
        masker.feed(QByteArrayView(&c, 1), out);
    // Ends the input: a beginning that was held back can no longer grow into a value and has to
    // come out now.
    masker.finish(out);
    EXPECT_EQ(out, "x<concealed>y");
}

TEST(RunChild, TheCommandWritesToATerminalWhereOutputIsOne) {
    int master = -1, slave = -1;
    winsize size{};
    size.ws_row = 33;
    // An odd size, so that "33 101" in the output can only have come from this terminal and not
    // from a usual default.
    size.ws_col = 101;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
    Capture err;
    tl::cli::SignalRelay relay;
    const std::vector<QByteArrayView> values{"two\nlines"};
    ChildStreams streams;
    streams.output = slave;
    streams.error = err.descriptor();
    streams.conceal = &values;
    // Inside $(...) standard output is a pipe, so the script first saves the terminal as
    // descriptor 3 and lets stty ask that one. The value holds a line end and is printed once
    // whole and once in two writes. Standard error goes to a file here, and the command must not
    // find a terminal there.
    const int status = tl::cli::runChild(
        relay,
        shell("exec 3>&1; test -t 1 && printf 'terminal %s|' \"$(stty size <&3)\"; test -t 2 || printf 'pipe' >&2; "
              "printf 'two\\nlines|two\\n'; sleep 0.1; printf 'lines\\n'"),
        streams);
    ::close(slave);
    QByteArray screen;
    char chunk[4096];
    // Once every descriptor of the slave side is closed, reading the master fails on Linux when
    // the buffer is drained, and that ends the loop. If slave were still open here, the last read
    // would block. The output is short enough to wait in the terminal's buffer until now.
    for (ssize_t got; (got = ::read(master, chunk, sizeof chunk)) > 0;)
        screen.append(chunk, got);
    ::close(master);
    EXPECT_EQ(status, 0);
    // Line ends are the outer terminal's to translate, after the values were found.
    EXPECT_EQ(screen.toStdString(), "terminal 33 101|<concealed>|<concealed>\r\n");
    EXPECT_EQ(err.text().toStdString(), "pipe");
}

// Each script runs with and without concealing, and both must report the same status. A shell that
// kills itself with SIGTERM, signal 15, gives 128 + 15 = 143.
TEST(RunChild, ExitStatusIsTheCommandsOr128PlusItsSignal) {
    const struct {
        QByteArray script;
        int status;
    } cases[] = {{"exit 0", 0},
                 {"exit 3", 3},
                 {"kill -TERM $$", 128 + SIGTERM},
                 {"kill -KILL $$", 128 + SIGKILL},
                 {"kill -INT $$", 128 + SIGINT}};
    const std::vector<QByteArrayView> values{"x"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script.toStdString());
        EXPECT_EQ(runShell(c.script, &values).status, c.status);
        EXPECT_EQ(runShell(c.script, nullptr).status, c.status);
    }
}

TEST(RunChild, InputReadAheadGoesFirstThenTheRest) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // Four bytes fit in the pipe's buffer, so this write does not wait for a reader. The write end
    // is then closed before the run, or cat would never see the end of its input.
    ASSERT_EQ(::write(ends[1], "def\n", 4), 4);
    ::close(ends[1]);
    const Ran ran = runShell("cat", nullptr, "abc\n", ends[0]);
    ::close(ends[0]);
    EXPECT_EQ(ran.out, "abc\ndef\n");
}

// Signals sent to this process while the command runs reach the command, which decides how it ends.
TEST(RunChild, SignalsArePassedOnAndTheRunWaitsForTheCommand) {
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(number);
        Capture out;
        // "ready" is printed after the trap is set, so a signal sent on seeing it finds the trap
        // in place. The shell runs a trap only once its current command is done, so the short
        // sleeps keep that delay small.
        const QByteArray script = "trap 'printf caught; exit 7' " + QByteArray::number(number) +
                                  "; printf ready; while :; do sleep 0.05; done";
        // Sends the signal from a second thread, as runChild holds this one until the command
        // ends. Past the deadline it sends the signal all the same, so that the loop in the script
        // does not run on forever.
        std::thread sender([&out, number] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
            while (!out.text().contains("ready") && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::kill(::getpid(), number);
        });
        tl::cli::SignalRelay relay;
        ChildStreams streams;
        streams.output = out.descriptor();
        const int status = tl::cli::runChild(relay, shell(script), streams);
        sender.join();
        // 7 is the exit status chosen in the trap. A run that had ended by the signal itself would
        // give 128 plus its number.
        EXPECT_EQ(status, 7);
        EXPECT_EQ(out.text(), "readycaught");
    }
}

TEST(RunChild, AnInterruptBeforeTheStartStartsNothing) {
    QTemporaryDir dir;
    const QString marker = dir.filePath(u"started"_s);
    // The relay must exist before the signal is raised: it takes the signal in place of the
    // default action, which would end the test program, and runChild finds it there.
    tl::cli::SignalRelay relay;
    ::raise(SIGTERM);
    bool handed = false;
    ChildCommand command = shell("touch '" + QFile::encodeName(marker) + "'");
    command.handedOver = [&handed] { handed = true; };
    EXPECT_EQ(tl::cli::runChild(relay, command, {}), 128 + SIGTERM);
    EXPECT_TRUE(handed) << "the caller still learns that it may wipe its copies";
    EXPECT_FALSE(QFile::exists(marker));
}

// The runtime folder, set to a temporary one for each case.
class RunFolderTest : public ::testing::Test {
protected:
    // Points XDG_RUNTIME_DIR at a new folder with mode 0700, since a folder open to others is
    // refused. The former value is kept so that TearDown can put it back for the tests that
    // follow.
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid());
        ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
        previous = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", previous); }

    // Permission bits without the file type. It uses lstat, so a symbolic link would show its own
    // mode and not its target's. A path that can't be read gives 0, which matches none of the
    // modes expected here.
    static mode_t modeOf(const QByteArray &path) {
        struct stat info {};
        return ::lstat(path.constData(), &info) == 0 ? info.st_mode & 07777 : 0;
    }
    QStringList entries() const { return QDir(runtime.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }

    QTemporaryDir runtime;
    QByteArray previous;
};

TEST_F(RunFolderTest, FilesAreTheirOwnersAloneAndGoWithTheFolder) {
    const tl::cli::RuntimeFolder folder = tl::cli::RuntimeFolder::open();
    // Declared outside the block because the path is still needed after the run folder is gone.
    QByteArray file;
    {
        // The folder lasts as long as this object: leaving the block removes it and everything in
        // it.
        tl::cli::RunFolder run(folder);
        file = run.write("TOKEN", "hunter2");
        // The name carries the process id, which ties a folder to the run that made it.
        EXPECT_TRUE(file.startsWith(QFile::encodeName(runtime.path()) + "/tessaloom-run." +
                                    QByteArray::number(::getpid()) + '.'));
        EXPECT_EQ(modeOf(run.path()), 0700u);
        EXPECT_EQ(modeOf(file), 0600u);
        QFile written(QFile::decodeName(file));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), "hunter2");
        // What the command added there goes too.
        QDir(QFile::decodeName(run.path())).mkpath(u"inner/deeper"_s);
    }
    EXPECT_FALSE(QFile::exists(QFile::decodeName(file)));
    EXPECT_TRUE(entries().isEmpty()) << entries().join(u' ').toStdString();
}

TEST_F(RunFolderTest, ARuntimeFolderThatIsMissingOrNotPrivateIsRefused) {
    QTemporaryDir other;
    ::chmod(QFile::encodeName(other.path()).constData(), 0755);
    const struct {
        const char *name;
        QByteArray value;
        QString text;
    } cases[] = {
        {"not set", QByteArray(), tl::cli::runtimeUnsetText},
        {"missing", QFile::encodeName(runtime.filePath(u"gone"_s)),
         tl::cli::runtimeMissingText.arg(runtime.filePath(u"gone"_s))},
        {"open to others", QFile::encodeName(other.path()), tl::cli::runtimeNotOwnText.arg(other.path())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("XDG_RUNTIME_DIR", c.value);
        // Caught by hand because EXPECT_THROW can't compare the message, and each case must be
        // refused for its own reason.
        try {
            tl::cli::RuntimeFolder::open();
            ADD_FAILURE() << "accepted";
        } catch (const tl::Problem &problem) {
            EXPECT_EQ(problem.text(), c.text);
        }
    }
    // Only root can give a folder away, so other users skip this part. The mode is 0700 as it
    // should be, which leaves the owner as the reason for the refusal.
    if (::geteuid() == 0) {
        QTemporaryDir foreign;
        const QByteArray path = QFile::encodeName(foreign.path());
        ::chmod(path.constData(), 0700);
        ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0);
        qputenv("XDG_RUNTIME_DIR", path);
        EXPECT_THROW(tl::cli::RuntimeFolder::open(), tl::Problem) << "another person's folder";
    }
}

TEST_F(RunFolderTest, WhatKilledRunsLeftIsRemovedAndNeverALiveRunsFolder) {
    // A run that was killed: its process has gone, its lock with it.
    const pid_t gone = ::fork();
    // The child ends at once, and with _exit, so it neither runs the test program's exit handlers
    // nor flushes its copied buffers. After waitpid the number in gone belongs to a process that
    // has ended.
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    // Built like a real run folder's name, with the dead process's id in the middle. A subfolder
    // and a file go into it, so removing it takes more than a plain rmdir.
    const QString leftover = runtime.filePath(u"tessaloom-run.%1.0011223344556677"_s.arg(gone));
    ASSERT_TRUE(QDir().mkpath(leftover + u"/inner"_s));
    QFile file(leftover + u"/TOKEN"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hunter2");
    file.close();
    // Not a run's: left alone.
    ASSERT_TRUE(QDir().mkpath(runtime.filePath(u"tessaloom-other"_s)));

    const tl::cli::RuntimeFolder folder = tl::cli::RuntimeFolder::open();
    // Created before the clean-up, so that removeLeftovers meets a live folder beside the dead one
    // and has to tell them apart.
    tl::cli::RunFolder live(folder);
    folder.removeLeftovers();
    // QDir lists by name, so tessaloom-other comes before tessaloom-run. The last part of the live
    // path is the folder's own name.
    EXPECT_EQ(entries().join(u' ').toStdString(),
              (u"tessaloom-other "_s + QFile::decodeName(live.path()).section(u'/', -1)).toStdString());
}

} // namespace
