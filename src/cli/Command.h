#pragma once

// The commands of tessaloom-cli: each takes its "--name value" options and writes to standard output;
// a failure raises (tl::Failure for the system's own texts, UsageError for a malformed command line).

#include "vault/Problem.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace tl::cli {

inline constexpr int exitFailure = 1;
inline constexpr int exitUsage = 2;

class UsageError : public Failure {
public:
    explicit UsageError(QString detail) : detail(std::move(detail)) {}
    QString text() const override { return detail; }

private:
    QString detail;
};

// "--name value" pairs, each name at most once and among the command's names.
class Options {
public:
    Options(const QStringList &arguments, const QStringList &names);
    QString required(const QString &name) const;
    QString value(const QString &name, const QString &fallback) const;

private:
    QMap<QString, QString> values;
};

struct Command {
    QString name;
    QString usage; // the options after the name
    QStringList options;
    std::function<void(const Options &)> run;
};

// Writes UTF-8 text to standard output.
void print(const QString &text);

// Flushes standard output; false, with the reason on standard error, when some of it could not be
// written (a full disk, a closed pipe), since a script would otherwise take a cut-off listing as whole.
bool outputWritten();

} // namespace tl::cli
