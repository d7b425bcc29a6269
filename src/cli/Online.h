#pragma once

// The online commands of tessaloom-cli: the account calls of project home and the work on a project,
// each one operation of the same Model the application uses, in a process of its own.
//
// A command line is the command's positional arguments with its options in any order: flags without
// a value, options with one value (taken as it is, even when it begins with "--"), and --select, which
// takes every following argument up to the next option.

#include "OnlineSession.h"
#include "Terminal.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tl::cli {

class Arguments {
public:
    struct Shape {
        int positionals = 0;
        QStringList flags;
        QStringList options;
        QStringList lists;
    };
    // Throws UsageError for an unknown option, a missing value or the wrong number of positionals.
    Arguments(const QStringList &arguments, const Shape &shape);

    const QString &positional(int index) const { return mPositionals.at(index); }
    bool flag(const QString &name) const { return mFlags.contains(name); }
    std::optional<QString> value(const QString &name) const;
    QString required(const QString &name) const;
    // Throws UsageError unless the value is a revision number (1 or more).
    std::optional<qint64> revision() const;
    QStringList list(const QString &name) const { return mLists.value(name); }
    bool hasList(const QString &name) const { return mLists.contains(name); }

private:
    QStringList mPositionals;
    QSet<QString> mFlags;
    QMap<QString, QString> mValues;
    QMap<QString, QStringList> mLists;
};

struct OnlineCommand {
    QString name;
    QString usage;
    Arguments::Shape shape;
    // Resumes the remembered login before run (every command but login and logout).
    bool signedIn = true;
    std::function<void(OnlineSession &, const Arguments &, const Output &)> run;
};

QList<OnlineCommand> accountCommands();
QList<OnlineCommand> projectCommands();
QList<OnlineCommand> sharingCommands();

// The exit code of the online command name, or nullopt when name is not one (the offline "show" with
// its --project option included).
std::optional<int> runOnline(const QString &name, const QStringList &arguments);

// One usage line per online command.
QStringList onlineUsage();

// Takes "--home DIR" out of the command line and points HOME, XDG_DATA_HOME and XDG_CONFIG_HOME below
// DIR, before anything reads them, so that two people can use one machine. False when DIR is missing.
bool takeHome(int &argc, char **argv);

} // namespace tl::cli
