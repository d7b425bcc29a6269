// SPDX-License-Identifier: GPL-3.0-or-later
#include "Parser.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

namespace {

// Turns the words of a command line into an Invocation, or throws a UsageError that suggests a
// near name where there is one. parseCommandLine first scans past the leading common options to
// find the command, picks its entry with findCommand and passes the other words to parseFor. That
// runs QCommandLineParser with the options of this one command and then checks the counts and
// required options itself. Requests for help or the version come back as the Invocation's kind, so
// showing them is left to the caller.
const QString helpCommand = u"help"_s;
const QString helpOption = u"help"_s;
const QString shortHelp = u"h"_s;
const QString versionOption = u"version"_s;
const QString serviceOption = u"service"_s;
const QString homeOption = u"home"_s;
const QString jsonOption = u"json"_s;
const QString offlineShowOption = u"project"_s;
const QString endOfOptions = u"--"_s;
const QString program = u"tessaloom-cli"_s;

// The common options that take a value, and may stand before the command.
const QStringList leadingValueOptions = {serviceOption, homeOption};
// These take no value, so the scan for the command steps over just the one word.
const QStringList leadingFlags = {jsonOption, helpOption, shortHelp, versionOption};

// A lone "-" counts as an ordinary argument. "--" passes this test too, so a caller to whom it
// matters compares with endOfOptions first.
bool isOption(const QString &argument) { return argument.startsWith(u'-') && argument != u"-"_s; }

// "--name=value" → "name"; "-h" → "h".
QString optionName(const QString &argument) {
    // "--home=/x" loses its dashes and is cut at the first "=", which leaves "home".
    if (argument.startsWith(u"--"_s))
        return argument.mid(2).section(u'=', 0, 0);
    return argument.mid(1);
}

QString shown(const QString &name) { return (name.size() == 1 ? u"-"_s : u"--"_s) + name; }

// Optimal string alignment distance: insertions, deletions, substitutions and swaps of neighbours.
int distance(const QString &a, const QString &b) {
    const qsizetype n = a.size(), m = b.size();
    // d[i][j] is the distance between the first i characters of a and the first j of b. The extra
    // row and column stand for an empty beginning, where the distance is simply the other length.
    std::vector<std::vector<int>> d(size_t(n + 1), std::vector<int>(size_t(m + 1)));
    for (qsizetype i = 0; i <= n; ++i)
        d[size_t(i)][0] = int(i);
    for (qsizetype j = 0; j <= m; ++j)
        d[0][size_t(j)] = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        for (qsizetype j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int best = std::min({d[size_t(i - 1)][size_t(j)] + 1, d[size_t(i)][size_t(j - 1)] + 1,
                                 d[size_t(i - 1)][size_t(j - 1)] + cost});
            // Two neighbours swapped cost 1 instead of two substitutions: for "shwo" and "show",
            // d[4][4] becomes d[2][2] + 1 = 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                best = std::min(best, d[size_t(i - 2)][size_t(j - 2)] + 1);
            d[size_t(i)][size_t(j)] = best;
        }
    }
    return d[size_t(n)][size_t(m)];
}

QStringList commandNames() {
    QStringList names;
    // A name can stand in the table twice, in an online and an offline form. It is listed once
    // here, because nearest accepts a beginning only when exactly one candidate has it.
    for (const CommandSpec &command : commands())
        if (!names.contains(command.name))
            names.append(command.name);
    // Help is handled outside the table, so it is added by hand to be suggested as well.
    names.append(helpCommand);
    return names;
}

QString unknownCommand(const QString &name) {
    const QString near = nearest(name, commandNames());
    return QCoreApplication::translate("Tessaloom", "Unknown command: ") + name +
           (near.isEmpty() ? u"."_s : QCoreApplication::translate("Tessaloom", ". Did you mean ") + near + u"?"_s);
}

QList<OptionSpec> optionsOf(const CommandSpec &command) { return commonOptions(command.online) + command.options; }

// Compares bare names, but shows the argument as typed up to its "=", so the value stays out of
// the message.
QString unknownOption(const QString &argument, const QList<OptionSpec> &options) {
    QStringList names;
    for (const OptionSpec &option : options)
        names.append(option.name);
    const QString near = nearest(optionName(argument), names);
    return QCoreApplication::translate("Tessaloom", "Unknown option: ") + argument.section(u'=', 0, 0) +
           (near.isEmpty() ? u"."_s : QCoreApplication::translate("Tessaloom", ". Did you mean --") + near + u"?"_s);
}

// Looks at the plain words, for use when the parser has failed. What follows "--" is not an
// option, so the search ends there.
bool asksForHelp(const QStringList &arguments) {
    for (const QString &argument : arguments) {
        if (argument == endOfOptions)
            return false;
        if (argument == u"--help"_s || argument == u"-h"_s)
            return true;
    }
    return false;
}

Invocation helpFor(const QStringList &rest) {
    Invocation invocation;
    invocation.kind = Invocation::Kind::help;
    QStringList topics;
    // Options are passed over here, and so is "--", which isOption accepts.
    for (const QString &argument : rest)
        if (!isOption(argument))
            topics.append(argument);
    if (topics.size() > 1)
        throw UsageError(
            QCoreApplication::translate("Tessaloom", "Give one command to explain: tessaloom-cli help COMMAND."));
    if (topics.size() == 1) {
        // "help" and "help help" both leave command null, which stands for the tool's own help.
        if (topics.constFirst() == helpCommand)
            return invocation;
        invocation.command = findCommand(topics.constFirst());
        if (!invocation.command)
            throw UsageError(unknownCommand(topics.constFirst()));
    }
    return invocation;
}

// Parses the command's own arguments (the command's name taken out).
Arguments parseFor(const CommandSpec &command, QStringList rest, Invocation &invocation) {
    const QList<OptionSpec> options = optionsOf(command);
    // The command that this one runs: everything after the first "--", untouched.
    QStringList trailing;
    bool hasTrailing = false;
    if (!command.trailingCommand.isEmpty()) {
        // Cut off before parsing, so that options meant for the command to run are never read as
        // options of this one. Later "--" words stay in trailing.
        const qsizetype end = rest.indexOf(endOfOptions);
        if (end >= 0) {
            hasTrailing = true;
            trailing = rest.mid(end + 1);
            rest = rest.mid(0, end);
        }
    }
    QCommandLineParser parser;
    // Words after a single dash are read as joined short options: "-ab" means "-a -b", not "--ab".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    for (const OptionSpec &option : options) {
        QStringList names{option.name};
        // The short form is a second name of the same option, and optionNames() reports whichever
        // was typed.
        if (option.name == helpOption)
            names.prepend(shortHelp);
        // An empty option.value makes this a flag; otherwise it names the value that the option
        // takes.
        parser.addOption(QCommandLineOption(names, option.help, option.value));
    }
    parser.addOption(QCommandLineOption(versionOption));

    // parse() only reports failure, where process() would print and exit by itself. It takes the
    // first word for the program's name, so one is put in front.
    if (!parser.parse(QStringList{program} + rest)) {
        // A request for help wins over mistakes elsewhere on the line, such as an unknown option
        // beside "--help".
        if (asksForHelp(rest)) {
            invocation.kind = Invocation::Kind::help;
            return {};
        }
        // The parser gives unknown names without dashes, so shown() puts them back. Other
        // failures, such as a missing value, use the parser's own text.
        if (!parser.unknownOptionNames().isEmpty()) {
            const QString name = parser.unknownOptionNames().constFirst();
            throw UsageError(unknownOption(shown(name), options), &command);
        }
        throw UsageError(parser.errorText(), &command);
    }
    // Tested before the version and before the arguments are checked, so "--help" works without
    // the arguments that the command needs.
    if (parser.isSet(helpOption)) {
        invocation.kind = Invocation::Kind::help;
        return {};
    }
    if (parser.isSet(versionOption)) {
        invocation.kind = Invocation::Kind::version;
        return {};
    }

    Arguments parsed;
    const QStringList given = parser.optionNames();
    for (const OptionSpec &option : options) {
        const qsizetype times = given.count(option.name) + (option.name == helpOption ? given.count(shortHelp) : 0);
        if (times == 0)
            continue;
        // The parser itself accepts repeats, so they are counted and refused here.
        if (times > 1 && !option.repeatable)
            throw UsageError(QCoreApplication::translate("Tessaloom", "Option given twice: --") + option.name + u'.',
                             &command);
        // A flag is stored with an empty list: its presence in options is what counts.
        parsed.options.insert(option.name, option.value.isEmpty() ? QStringList() : parser.values(option.name));
    }

    QStringList positionals = parser.positionalArguments();
    const qsizetype expected = command.arguments.size();
    // Surplus positionals go to the list option if it was given. With one argument expected, an
    // option L and the words "name --L a b c", the parser yields L = [a] and positionals [name, b,
    // c]; this makes them L = [a, b, c] and [name].
    if (positionals.size() > expected && !command.trailingList.isEmpty() && parsed.hasList(command.trailingList)) {
        parsed.options[command.trailingList] += positionals.mid(expected);
        positionals = positionals.mid(0, expected);
    }
    // The number given is also the index of the first one missing: with two expected and one
    // given, arguments.at(1) is named.
    if (positionals.size() < expected)
        throw UsageError(QCoreApplication::translate("Tessaloom", "Missing argument: ") +
                             command.arguments.at(positionals.size()).name + u'.',
                         &command);
    if (positionals.size() > expected)
        throw UsageError(QCoreApplication::translate("Tessaloom", "Unexpected argument: ") + positionals.at(expected) +
                             u'.',
                         &command);
    parsed.positionals = positionals;
    if (!command.trailingCommand.isEmpty()) {
        if (!hasTrailing || trailing.isEmpty() || trailing.constFirst().isEmpty())
            throw UsageError(QCoreApplication::translate("Tessaloom", "Give the command to run after --."), &command);
        parsed.command = trailing;
    }
    for (const OptionSpec &option : command.options)
        if (option.required && !parsed.flag(option.name))
            throw UsageError(QCoreApplication::translate("Tessaloom", "Missing option --") + option.name + u'.',
                             &command);

    // The common options move to fields of the invocation and then leave the map, so the arguments
    // hold only what belongs to the command. They must be read before they are removed.
    invocation.json = parsed.flag(jsonOption);
    invocation.home = parsed.value(homeOption);
    invocation.service = parsed.value(serviceOption);
    for (const QString &name : {jsonOption, homeOption, serviceOption})
        parsed.options.remove(name);
    return parsed;
}

} // namespace

// Prefers the entry whose online differs from offline, which is the form asked for, and stops
// there. Failing that, the first entry of that name is returned, so a command with a single form
// is found either way. Null when no name matches.
const CommandSpec *findCommand(const QString &name, bool offline) {
    const CommandSpec *found = nullptr;
    for (const CommandSpec &command : commands()) {
        if (command.name != name)
            continue;
        if (!found || command.online != offline)
            found = &command;
        if (command.online != offline)
            break;
    }
    return found;
}

QString nearest(const QString &given, const QStringList &candidates) {
    if (given.isEmpty())
        return {};
    QStringList beginning;
    for (const QString &candidate : candidates)
        if (candidate.startsWith(given))
            beginning.append(candidate);
    // A beginning shared by several candidates decides nothing, and the spelling distance below is
    // tried instead.
    if (beginning.size() == 1)
        return beginning.constFirst();
    // A slip of one character in a short word, of two in a longer one.
    const int allowed = given.size() <= 4 ? 1 : 2;
    QString best;
    // One above the limit, so a candidate beyond it never wins. The strict comparison below keeps
    // the earlier candidate on a tie.
    int bestDistance = allowed + 1;
    for (const QString &candidate : candidates) {
        const int d = distance(given, candidate);
        if (d < bestDistance) {
            best = candidate;
            bestDistance = d;
        }
    }
    return best;
}

Invocation parseCommandLine(const QStringList &arguments) {
    // The command is the first argument that is neither an option nor the value of a common one.
    qsizetype at = -1;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // The word after "--" is the command, even if it starts with a dash. With nothing after
        // it, at stays -1.
        if (argument == endOfOptions) {
            if (i + 1 < arguments.size())
                at = i + 1;
            break;
        }
        if (!isOption(argument)) {
            at = i;
            break;
        }
        const QString name = optionName(argument);
        if (argument.startsWith(u"--"_s) && leadingValueOptions.contains(name)) {
            // A value in a word of its own is skipped, or it would be taken for the command: in
            // "--home /x show", i moves from 0 to 2 and finds "show". "--home=/x" holds its value
            // already.
            if (!argument.contains(u'='))
                ++i;
            continue;
        }
        if (!leadingFlags.contains(name))
            throw UsageError(unknownOption(argument, commonOptions(true)) +
                             QCoreApplication::translate("Tessaloom", " A command’s own options go after its name."));
    }

    if (at < 0) {
        Invocation invocation;
        invocation.kind = Invocation::Kind::help;
        // Help that was not asked for is an error, as with an empty command line; an explicit
        // request clears this. Here the version wins over help.
        invocation.helpAsError = true;
        for (const QString &argument : arguments) {
            if (argument == u"--version"_s) {
                invocation.kind = Invocation::Kind::version;
                break;
            }
            if (argument == u"--help"_s || argument == u"-h"_s)
                invocation.helpAsError = false;
        }
        return invocation;
    }

    const QString name = arguments[at];
    QStringList rest = arguments;
    rest.removeAt(at);
    // Drops the "--" that introduced the command, which would otherwise make the parser read the
    // command's options as positionals. The later index was removed first, so at - 1 still points
    // to it.
    if (at > 0 && arguments[at - 1] == endOfOptions)
        rest.removeAt(at - 1);
    if (name == helpCommand)
        return helpFor(rest);

    // Only words before "--" choose the offline form, so the same option meant for a command to
    // run has no effect here.
    const qsizetype ownEnd = rest.indexOf(endOfOptions);
    const auto ownArguments = ownEnd < 0 ? rest.end() : rest.begin() + ownEnd;
    const bool offline = std::any_of(rest.begin(), ownArguments, [](const QString &argument) {
        return argument == u"--"_s + offlineShowOption || argument.startsWith(u"--"_s + offlineShowOption + u'=');
    });
    const CommandSpec *command = findCommand(name, offline);
    if (!command)
        throw UsageError(unknownCommand(name));
    Invocation invocation;
    // Set before parsing, so that when parseFor turns the kind to help, the caller knows whose
    // help to show.
    invocation.command = command;
    invocation.arguments = parseFor(*command, rest, invocation);
    return invocation;
}

} // namespace tl::cli
