#include "Online.h"

#include "Command.h"

#include <QDir>
#include <QFileInfo>

#include <cstdlib>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

namespace {

const QString homeOption = u"--home"_s;
const QString serviceOption = u"service"_s;
const QString jsonFlag = u"json"_s;
const QString offlineShowOption = u"--project"_s;
const QString showCommand = u"show"_s;
const QString dataBelowHome = u"/.local/share"_s;
const QString configBelowHome = u"/.config"_s;
QString &givenHome() {
    static QString home;
    return home;
}

constexpr mode_t privateFolder = 0700;

Arguments::Shape withCommon(Arguments::Shape shape) {
    shape.options.append(serviceOption);
    shape.flags.append(jsonFlag);
    return shape;
}

QList<OnlineCommand> commands() { return accountCommands() + projectCommands() + sharingCommands(); }

int runCommand(const OnlineCommand &command, const QStringList &arguments) {
    try {
        const Arguments parsed(arguments, withCommon(command.shape));
        const Output output(parsed.flag(jsonFlag));
        // Online commands write below the home they were given; the offline ones never create it.
        if (!givenHome().isEmpty())
            ::mkdir(QFile::encodeName(givenHome()).constData(), privateFolder);
        OnlineSession session(parsed.value(serviceOption).value_or(defaultService));
        if (command.signedIn)
            session.resume();
        command.run(session, parsed, output);
        return outputWritten() ? 0 : exitFailure;
    } catch (const UsageError &error) {
        writeError(error.text() + u"\nUsage: tessaloom-cli "_s + command.name + u' ' + command.usage);
        return exitUsage;
    } catch (const Failure &failure) {
        std::fflush(stdout);
        writeError(failure.text());
        return exitFailure;
    }
}

} // namespace

Arguments::Arguments(const QStringList &arguments, const Shape &shape) {
    QString collecting;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (!argument.startsWith(u"--"_s)) {
            if (!collecting.isEmpty())
                mLists[collecting].append(argument);
            else
                mPositionals.append(argument);
            continue;
        }
        collecting.clear();
        const QString name = argument.mid(2);
        if (mFlags.contains(name) || mValues.contains(name) || mLists.contains(name))
            throw UsageError(u"Option given twice: "_s + argument);
        if (shape.flags.contains(name)) {
            mFlags.insert(name);
        } else if (shape.options.contains(name)) {
            if (i + 1 >= arguments.size())
                throw UsageError(u"Missing value for "_s + argument);
            mValues.insert(name, arguments[++i]);
        } else if (shape.lists.contains(name)) {
            mLists.insert(name, {});
            collecting = name;
        } else {
            throw UsageError(u"Unknown option: "_s + argument);
        }
    }
    for (auto it = mLists.cbegin(); it != mLists.cend(); ++it)
        if (it->isEmpty())
            throw UsageError(u"Missing value for --"_s + it.key());
    if (mPositionals.size() != shape.positionals)
        throw UsageError(u"Expected "_s + QString::number(shape.positionals) + u" arguments, got "_s +
                         QString::number(mPositionals.size()) + u'.');
}

std::optional<QString> Arguments::value(const QString &name) const {
    const auto it = mValues.find(name);
    if (it == mValues.end())
        return std::nullopt;
    return *it;
}

QString Arguments::required(const QString &name) const {
    const std::optional<QString> given = value(name);
    if (!given)
        throw UsageError(u"Missing option --"_s + name);
    return *given;
}

std::optional<qint64> Arguments::revision() const {
    const std::optional<QString> given = value(u"revision"_s);
    if (!given)
        return std::nullopt;
    bool ok = false;
    const qint64 number = given->toLongLong(&ok);
    if (!ok || number < 1)
        throw UsageError(u"The revision is a number from 1."_s);
    return number;
}

std::optional<int> runOnline(const QString &name, const QStringList &arguments) {
    // The offline "show" reads a local store by --project, --mode and --person.
    if (name == showCommand && arguments.contains(offlineShowOption))
        return std::nullopt;
    for (const OnlineCommand &command : commands())
        if (command.name == name)
            return runCommand(command, arguments);
    return std::nullopt;
}

QStringList onlineUsage() {
    QStringList lines;
    for (const OnlineCommand &command : commands())
        lines.append(command.name + u' ' + command.usage);
    lines.append(u"ONLINE-COMMAND … [--service URL] [--json] [--home DIR]"_s);
    return lines;
}

bool takeHome(int &argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (QString::fromLocal8Bit(argv[i]) != homeOption)
            continue;
        if (i + 1 >= argc)
            return false;
        const QString home = QDir::cleanPath(QFileInfo(QString::fromLocal8Bit(argv[i + 1])).absoluteFilePath());
        givenHome() = home;
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + dataBelowHome));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + configBelowHome));
        for (int j = i; j + 2 <= argc; ++j)
            argv[j] = argv[j + 2];
        argc -= 2;
        return true;
    }
    return true;
}

} // namespace tl::cli
