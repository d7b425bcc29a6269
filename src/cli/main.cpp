// tessaloom-cli: dispatches to one command; the recovery key comes from standard input, never an argument.

#include "Command.h"
#include "Offline.h"
#include "Online.h"

#include "platform/Quiet.h"

#include <QCoreApplication>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using namespace tl::cli;

namespace {

QList<Command> commands() { return offlineCommands(); }

void printError(const QString &text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

QString usage() {
    QString text = u"Usage: tessaloom-cli COMMAND OPTIONS (the recovery key is read from standard input)"_s;
    for (const Command &command : commands())
        text += u"\n  tessaloom-cli "_s + command.name + u' ' + command.usage;
    for (const QString &line : onlineUsage())
        text += u"\n  tessaloom-cli "_s + line;
    return text;
}

} // namespace

int main(int argc, char **argv) {
    if (!takeHome(argc, argv)) {
        printError(u"Missing value for --home"_s);
        return exitUsage;
    }
    tl::silenceDiagnostics();
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty()) {
        printError(usage());
        return exitUsage;
    }
    const QString name = arguments.takeFirst();
    if (const std::optional<int> code = runOnline(name, arguments))
        return *code;
    for (const Command &command : commands()) {
        if (command.name != name)
            continue;
        try {
            command.run(Options(arguments, command.options));
            return outputWritten() ? 0 : exitFailure;
        } catch (const UsageError &error) {
            printError(error.text() + u'\n' + usage());
            return exitUsage;
        } catch (const tl::Failure &failure) {
            printError(failure.text());
            return exitFailure;
        }
    }
    printError(u"Unknown command: "_s + name + u'\n' + usage());
    return exitUsage;
}
