// SPDX-License-Identifier: GPL-3.0-or-later
#include "Command.h"

#include "Generate.h"
#include "Offline.h"
#include "Online.h"

#include <QCoreApplication>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

// Joins the command lists of the other sources into one table, gives the parsed Arguments their
// readers, and writes standard output. commonOptions() stays outside the table's entries, so
// whoever shows or completes a command adds them itself, as allOptions() in Help.cpp does. The
// readers build on value(): required() turns a missing option into a UsageError, while revision()
// passes absence on and refuses a malformed number.
QList<OptionSpec> commonOptions(bool online) {
    QList<OptionSpec> options;
    if (online)
        options.append(
            {u"service"_s, QCoreApplication::translate("Tessaloom", "URL"),
             QCoreApplication::translate(
                 "Tessaloom",
                 "The service’s API address, ending in /v1/ (https, or plain http to this computer). "
                 "Without it: TESSALOOM_SERVICE, else the service of the remembered login, else the built-in one.")});
    options.append({u"home"_s, QCoreApplication::translate("Tessaloom", "DIR"),
                    QCoreApplication::translate(
                        "Tessaloom",
                        "Keep data and settings below DIR instead of your home folder, so that two people can use one "
                        "computer."),
                    false, false, Completion::folder});
    options.append(
        {u"json"_s, QString(),
         QCoreApplication::translate("Tessaloom", "Print one JSON object per line instead of text for people.")});
    options.append({u"help"_s, QString(), QCoreApplication::translate("Tessaloom", "Show this help.")});
    return options;
}

const QList<CommandSpec> &commands() {
    // Built on the first call and kept until the process ends, so pointers to its entries, such as
    // those forms() collects in Help.cpp, stay valid. Within a group, the help lists commands in
    // the order of this sum.
    static const QList<CommandSpec> all = accountCommands() + projectCommands() + usingCommands() +
                                          QList<CommandSpec>{generateCommand()} + sharingCommands() + offlineCommands();
    return all;
}

std::optional<QString> Arguments::value(const QString &name) const {
    const auto it = options.find(name);
    // A flag is stored with an empty list, so it reads as absent here; flag() is the test for it.
    if (it == options.end() || it->isEmpty())
        return std::nullopt;
    // Of a repeated option this gives the first value; list() gives them all.
    return it->constFirst();
}

QString Arguments::required(const QString &name) const {
    const std::optional<QString> given = value(name);
    if (!given)
        throw UsageError(QCoreApplication::translate("Tessaloom", "Missing option --") + name + u'.');
    return *given;
}

std::optional<qint64> Arguments::revision() const {
    const std::optional<QString> given = value(u"revision"_s);
    if (!given)
        return std::nullopt;
    bool ok = false;
    const qint64 number = given->toLongLong(&ok);
    // "0", "-3" and "7x" all end here, since ok is set only when the whole text is a number.
    if (!ok || number < 1)
        throw UsageError(QCoreApplication::translate("Tessaloom", "The revision is a number from 1."));
    return number;
}

void print(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

bool outputWritten() {
    // print() ignores what fwrite returns and may only have filled the buffer, so a full disk can
    // show first at the flush; ferror still remembers a failure from an earlier write.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    const QByteArray text = "The output could not be written completely.\n";
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    return false;
}

} // namespace tl::cli
