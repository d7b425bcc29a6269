// SPDX-License-Identifier: GPL-3.0-or-later
#include "Terminal.h"

#include "Command.h"
#include "Hints.h"

#include "vault/Problem.h"

#include <QStringDecoder>

#include <openssl/crypto.h>

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iterator>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

namespace {

constexpr int standardInput = 0;
constexpr int standardError = 2;
constexpr qsizetype columnGap = 2;
constexpr qsizetype recoveryKeyCharacters = 64;

// Characters as a terminal lays them out: combining marks take no column of their own.
qsizetype displayWidth(const QString &text) {
    qsizetype width = 0;
    for (const QChar c : text)
        if (!c.isLowSurrogate() && c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_Enclosing)
            ++width;
    return width;
}
constexpr qsizetype chunkBytes = 4096;

// Bytes read from standard input but not yet taken; wiped as they are taken, since they may hold a
// password or a recovery key.
QByteArray &pending() {
    static QByteArray bytes;
    return bytes;
}
bool inputClosed = false;

void wipe(QByteArray &bytes) {
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

// Reads one more chunk; false at the end of input.
bool fill() {
    if (inputClosed)
        return false;
    char chunk[chunkBytes];
    ssize_t count = 0;
    do {
        count = ::read(standardInput, chunk, sizeof chunk);
    } while (count < 0 && errno == EINTR);
    if (count <= 0) {
        inputClosed = true;
        return false;
    }
    pending().append(chunk, count);
    OPENSSL_cleanse(chunk, sizeof chunk);
    return true;
}

// Takes the first count bytes of the pending input, wiping them there.
QByteArray take(qsizetype count) {
    QByteArray &bytes = pending();
    QByteArray taken = bytes.left(count);
    QByteArray rest = bytes.mid(count);
    wipe(bytes);
    bytes = std::move(rest);
    return taken;
}

// The signals that end the process while a prompt hides what is typed: the terminal gets its echo back
// first, then the signal takes its usual course.
constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
termios echoing{};

extern "C" void restoreEchoAndEnd(int signal) {
    ::tcsetattr(standardInput, TCSANOW, &echoing); // async-signal-safe
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    ::sigemptyset(&usual.sa_mask);
    ::sigaction(signal, &usual, nullptr);
    ::raise(signal);
}

// Echo off on the terminal for as long as it lives. TCSANOW: lines typed or pasted ahead (a password,
// then the code) are kept for the next prompt.
class HiddenInput {
public:
    HiddenInput() {
        if (::tcgetattr(standardInput, &echoing) != 0)
            return;
        struct sigaction handler {};
        handler.sa_handler = restoreEchoAndEnd;
        ::sigemptyset(&handler.sa_mask);
        for (std::size_t i = 0; i < std::size(endingSignals); ++i)
            ::sigaction(endingSignals[i], &handler, &previous[i]);
        termios quiet = echoing;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        active = ::tcsetattr(standardInput, TCSANOW, &quiet) == 0;
    }
    ~HiddenInput() {
        if (active)
            ::tcsetattr(standardInput, TCSANOW, &echoing);
        for (std::size_t i = 0; i < std::size(endingSignals); ++i)
            ::sigaction(endingSignals[i], &previous[i], nullptr);
    }
    HiddenInput(const HiddenInput &) = delete;
    HiddenInput &operator=(const HiddenInput &) = delete;

private:
    struct sigaction previous[std::size(endingSignals)]{};
    bool active = false;
};

} // namespace

bool interactive() { return ::isatty(standardInput) == 1; }

QString readSecretLine(const QString &prompt) {
    std::optional<HiddenInput> hidden;
    if (interactive()) {
        writeError(prompt);
        hidden.emplace();
    }
    qsizetype end = pending().indexOf('\n');
    while (end < 0 && fill())
        end = pending().indexOf('\n');
    if (end < 0 && pending().isEmpty())
        throw Problem(inputEnded);
    QByteArray line = take(end < 0 ? pending().size() : end + 1);
    qsizetype length = line.size();
    if (length > 0 && line[length - 1] == '\n')
        --length;
    if (length > 0 && line[length - 1] == '\r')
        --length;
    const std::optional<QString> text = decodeUtf8(QByteArray(line.constData(), length));
    wipe(line);
    if (!text)
        throw Problem(notUtf8);
    return *text;
}

QString readRemainingText(const QString &hiddenPrompt) {
    std::optional<HiddenInput> hidden;
    if (!hiddenPrompt.isEmpty() && interactive()) {
        writeError(hiddenPrompt);
        hidden.emplace();
    }
    while (fill()) {
    }
    QByteArray bytes = take(pending().size());
    const std::optional<QString> text = decodeUtf8(bytes);
    wipe(bytes);
    if (!text)
        throw Problem(notUtf8);
    return *text;
}

QByteArray takeInputAhead() { return take(pending().size()); }

bool recoveryKeyWaiting() {
    if (interactive())
        return false;
    // Only what has already arrived: a script that types a new key back waits until it was printed.
    for (;;) {
        pollfd ready{standardInput, POLLIN, 0};
        if (inputClosed || ::poll(&ready, 1, 0) <= 0 || !fill())
            break;
        if (pending().contains('\n'))
            break;
    }
    const QByteArray &bytes = pending();
    qsizetype end = bytes.indexOf('\n');
    if (end < 0)
        end = bytes.size();
    qsizetype begin = 0;
    const auto space = [&bytes](qsizetype at) { return std::isspace(static_cast<unsigned char>(bytes[at])) != 0; };
    while (begin < end && space(begin))
        ++begin;
    while (end > begin && space(end - 1))
        --end;
    const bool key = end - begin == recoveryKeyCharacters &&
                     std::all_of(bytes.begin() + begin, bytes.begin() + end,
                                 [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
    return key;
}

std::optional<QString> decodeUtf8(const QByteArray &bytes) {
    // A leading byte-order mark is content too: kept, not skipped.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

void writeError(const QString &text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// The patterns of a panel's name filter, "Description (*.md *.txt)", or the filter itself without one.
static QStringList filterPatterns(const QString &filter) {
    const qsizetype open = filter.lastIndexOf(u'(');
    const qsizetype close = filter.lastIndexOf(u')');
    const QString inside = open >= 0 && close > open ? filter.mid(open + 1, close - open - 1) : filter;
    return inside.split(u' ', Qt::SkipEmptyParts);
}

static bool matchesFilters(const QString &path, const QStringList &nameFilters) {
    if (nameFilters.isEmpty())
        return true;
    const QString name = QFileInfo(path).fileName();
    for (const QString &filter : nameFilters)
        for (const QString &pattern : filterPatterns(filter))
            if (QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive).match(name).hasMatch())
                return true;
    return false;
}

QCoro::Task<std::optional<QString>> TerminalPanels::open(OpenPanelRequest request) {
    if (openAnswers.isEmpty())
        co_return std::nullopt;
    const QString chosen = openAnswers.takeFirst();
    // As a panel would: only what the request lets a person pick.
    if (request.directories && !QFileInfo(chosen).isDir())
        throw Problem(notAFolderText.arg(chosen));
    if (!request.directories && !matchesFilters(chosen, request.nameFilters))
        throw Problem(notOfferedText.arg(chosen, request.nameFilters.join(u"; "_s)));
    co_return chosen;
}

QCoro::Task<std::optional<QString>> TerminalPanels::save(SavePanelRequest request) {
    if (saveAnswers.isEmpty())
        co_return std::nullopt;
    // The panel's message is its warning; on the terminal it goes to standard error.
    if (!request.message.isEmpty())
        writeError(request.message);
    co_return saveAnswers.takeFirst();
}

void Output::report(const json::Object &record, const QString &text) const {
    if (json)
        this->record(record);
    else
        say(text);
}

void Output::record(const json::Object &fields) const {
    if (json)
        print(QString::fromUtf8(json::write(json::Value(fields))) + u'\n');
}

void Output::say(const QString &text) const {
    if (!json && !text.isEmpty())
        print(trimmedLines(withTerminalHints(text)) + u'\n');
}

void Output::list(const QStringList &headings, const QList<QStringList> &rows, const QList<json::Object> &records,
                  const QString &empty) const {
    if (records.isEmpty()) {
        writeError(empty);
        return;
    }
    if (json) {
        for (const json::Object &fields : records)
            record(fields);
        return;
    }
    QList<QStringList> table{headings};
    for (const QStringList &row : rows) {
        QStringList cells;
        for (const QString &cell : row)
            cells.append(oneLine(cell));
        table.append(cells);
    }
    QList<qsizetype> widths(headings.size(), 0);
    for (const QStringList &row : std::as_const(table))
        for (qsizetype i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], displayWidth(row[i]));
    QString text;
    for (const QStringList &row : std::as_const(table)) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size())
                line += QString(widths[i] - displayWidth(row[i]) + columnGap, u' ');
        }
        text += trimmedLines(line) + u'\n';
    }
    print(text);
}

QString trimmedLines(const QString &text) {
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        qsizetype end = line.size();
        while (end > 0 && line[end - 1].isSpace())
            --end;
        line.truncate(end);
    }
    return lines.join(u'\n');
}

QString oneLine(QString text) {
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    return text;
}

bool errorIsTerminal() { return ::isatty(standardError) == 1; }

} // namespace tl::cli
