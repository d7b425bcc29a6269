#include "Terminal.h"

#include "Command.h"

#include "vault/Problem.h"

#include <QStringDecoder>

#include <openssl/crypto.h>

#include <cerrno>
#include <cstdio>

#include <termios.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

namespace {

constexpr int standardInput = 0;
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

// Echo off on the terminal for as long as it lives.
class HiddenInput {
public:
    HiddenInput() {
        if (::tcgetattr(standardInput, &saved) != 0)
            return;
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        active = ::tcsetattr(standardInput, TCSAFLUSH, &quiet) == 0;
    }
    ~HiddenInput() {
        if (active)
            ::tcsetattr(standardInput, TCSAFLUSH, &saved);
    }
    HiddenInput(const HiddenInput &) = delete;
    HiddenInput &operator=(const HiddenInput &) = delete;

private:
    termios saved{};
    bool active = false;
};

QString plainValue(const json::Value &value) {
    switch (value.type()) {
    case json::Value::Type::Null:
        return QString();
    case json::Value::Type::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case json::Value::Type::Integer:
        return QString::number(value.toInteger());
    case json::Value::Type::Double:
        return QString::number(value.toDouble());
    case json::Value::Type::String: {
        QString text = value.toString();
        for (QChar &c : text)
            if (c.category() == QChar::Other_Control)
                c = u' ';
        return text;
    }
    case json::Value::Type::Array:
    case json::Value::Type::Object:
        return QString::fromUtf8(json::write(value));
    }
    return QString();
}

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

QString readRemainingText() {
    while (fill()) {
    }
    QByteArray bytes = take(pending().size());
    const std::optional<QString> text = decodeUtf8(bytes);
    wipe(bytes);
    if (!text)
        throw Problem(notUtf8);
    return *text;
}

std::optional<QString> decodeUtf8(const QByteArray &bytes) {
    // A leading byte-order mark is content too: kept, not skipped.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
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

QCoro::Task<std::optional<QString>> TerminalPanels::open(OpenPanelRequest request) {
    (void)request;
    if (openAnswers.isEmpty())
        co_return std::nullopt;
    co_return openAnswers.takeFirst();
}

QCoro::Task<std::optional<QString>> TerminalPanels::save(SavePanelRequest request) {
    (void)request;
    if (saveAnswers.isEmpty())
        co_return std::nullopt;
    co_return saveAnswers.takeFirst();
}

void Output::record(const json::Object &fields) const {
    if (json) {
        print(QString::fromUtf8(json::write(json::Value(fields))) + u'\n');
        return;
    }
    QStringList values;
    for (const auto &[name, value] : fields.members())
        values.append(plainValue(value));
    print(values.join(u'\t') + u'\n');
}

} // namespace tl::cli
