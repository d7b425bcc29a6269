// SPDX-License-Identifier: GPL-3.0-or-later
#include "Help.h"
#include "vault/Text.h"

#include <QCoreApplication>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

namespace {

// Renders the command table as text: the general help, one command's help, a man page, and
// completion scripts for bash, zsh and fish. Each is built as one string and returned to the
// caller; nothing is printed here. Plain help passes through wrap() and entry(), the man page
// through roff(), and the texts set into the scripts through quoted(). A name may have several
// entries in the table: the helps and the man page show each entry, while the scripts merge them
// by means of forms(), uniqueNames() and allOptions().
constexpr qsizetype width = 80;
constexpr qsizetype column = 24;        // where the explanations of arguments and options start
constexpr qsizetype commandColumn = 14; // where a command's one line starts in the list
const QString program = u"tessaloom-cli"_s;

constexpr Text toolSummary{QT_TRANSLATE_NOOP("Tessaloom", "the terminal client of Tessaloom")};
constexpr Text toolDescription{QT_TRANSLATE_NOOP(
    "Tessaloom", "tessaloom-cli does what the Tessaloom application does, from a terminal or a script: it signs in to "
                 "the service, opens a project with your recovery key, saves, reads and exports end-to-end encrypted "
                 "items, and shares them device to device through the service’s relay. It works on the same data as "
                 "the application: the remembered login and kept recovery keys in your keyring, and the local store "
                 "of sealed revisions on this computer.")};
constexpr Text secretsNote{QT_TRANSLATE_NOOP(
    "Tessaloom", "Secrets never go on the command line: the password, invitation keys, recovery keys and credentials "
                 "are read from standard input, on a hidden prompt when it is a terminal. Saving, showing and sharing "
                 "a credential first ask for your own password through polkit; in a terminal without a desktop (over "
                 "SSH, say) polkit’s text agent asks there.")};
constexpr Text exitNote{QT_TRANSLATE_NOOP(
    "Tessaloom",
    "Exit status: 0 when the command did its work (an empty list included), 1 when it was "
    "refused or failed, with the reason on standard error, 2 for a command line it cannot read. Once run has "
    "started its command, it ends with that command’s status.")};
constexpr Text serviceNote{QT_TRANSLATE_NOOP(
    "Tessaloom", "The service: --service URL, else the environment variable TESSALOOM_SERVICE, else the service that "
                 "the remembered login was made with (kept in ~/.config/Tessaloom/tessaloom-cli.conf), else the "
                 "built-in address.")};
constexpr Text moreNote{
    QT_TRANSLATE_NOOP("Tessaloom", "Run “tessaloom-cli help COMMAND” or “tessaloom-cli COMMAND --help” for a command’s "
                                   "arguments and options.")};

// commandHelp() puts this title, or its offline counterpart, above a form only when the name has
// more than one.
constexpr Text onlineFormTitle{QT_TRANSLATE_NOOP("Tessaloom", "Online, through the service:")};
// %1: the command's summary without its full stop, %2: how the form is started.
constexpr Text onlineFormFormat{QT_TRANSLATE_NOOP("Tessaloom", "%1 (online: %2).")};
constexpr Text offlineFormFormat{QT_TRANSLATE_NOOP("Tessaloom", "%1 (offline: %2).")};
constexpr Text offlineFormTitle{
    QT_TRANSLATE_NOOP("Tessaloom", "Offline, from this computer’s local store (with --project):")};

struct GroupTitle {
    Group group;
    QString title;
};
// The order of these rows is the order of the sections in the general help and the man page. Both
// pick commands by matching them against a row, so a command whose group has no row would appear
// in neither; a new Group value needs its row here.
const GroupTitle groups[] = {
    {Group::account, QCoreApplication::translate("Tessaloom", "Signing in and projects")},
    {Group::opening, QCoreApplication::translate("Tessaloom", "Opening a project")},
    {Group::items, QCoreApplication::translate("Tessaloom", "Items")},
    {Group::use, QCoreApplication::translate("Tessaloom", "Using credentials without seeing them")},
    {Group::sharing, QCoreApplication::translate("Tessaloom", "Sharing")},
    {Group::offline, QCoreApplication::translate("Tessaloom", "Offline, from this computer’s local store")},
};

// Words of text, wrapped to the width with the first line indented by first and the others by rest.
QString wrap(const QString &text, qsizetype first, qsizetype rest, qsizetype startColumn = -1) {
    QString out;
    // A startColumn of 0 or more means that the caller has already written that much of the line:
    // counting starts there and no indent is added. Otherwise the first indent is written here,
    // even when the text is empty.
    qsizetype at = startColumn >= 0 ? startColumn : first;
    if (startColumn < 0)
        out += QString(first, u' ');
    bool lineStart = true;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        // The 1 is the space before the word. A line may fill all 80 columns: at 70 a word of 9
        // still fits, one of 10 moves down. The first word on a line is never moved, so a word
        // longer than the line runs past the width instead of leaving an empty line.
        if (!lineStart && at + 1 + word.size() > width) {
            out += u'\n' + QString(rest, u' ');
            at = rest;
            lineStart = true;
        }
        if (!lineStart) {
            out += u' ';
            ++at;
        }
        out += word;
        at += word.size();
        lineStart = false;
    }
    return out;
}

// "  NAME    explanation", the explanation wrapped in its column.
QString entry(const QString &name, const QString &help, qsizetype at = column) {
    QString line = u"  "_s + name;
    // Two blanks have to remain between the name and its explanation. With the column at 24, a
    // name of up to 20 characters shares the line (2 + 20 + 2); one of 21 puts the explanation on
    // the next line, indented to the same column.
    if (line.size() + 2 > at)
        return line + u'\n' + wrap(help, at, at);
    line += QString(at - line.size(), u' ');
    // The padding already stands in line, so wrap() gets the column only as its starting count.
    return line + wrap(help, 0, at, at);
}

QString optionName(const OptionSpec &option) {
    // Only help has a short form, and it is shown beside the long one.
    QString name = (option.name == u"help"_s ? u"-h, --"_s : u"--"_s) + option.name;
    if (!option.value.isEmpty())
        name += u' ' + option.value;
    return name;
}

// Brackets mark what may be left out, as in "[--length N]"; a required option stands bare. The
// ellipsis of a repeatable option goes inside the brackets.
QString optionInUsage(const OptionSpec &option) {
    QString text = u"--"_s + option.name;
    if (!option.value.isEmpty())
        text += u' ' + option.value;
    if (option.repeatable)
        text += u"…"_s;
    return option.required ? text : u'[' + text + u']';
}

// The pointers lead into the static table, so they outlast the returned list. An unknown name
// gives an empty list; the callers that take constFirst() pass names from uniqueNames(), which
// have at least one entry.
QList<const CommandSpec *> forms(const QString &name) {
    QList<const CommandSpec *> found;
    for (const CommandSpec &command : commands())
        if (command.name == name)
            found.append(&command);
    return found;
}

// Names in the order of their first entry, so a command with an online and an offline form is
// offered once.
QStringList uniqueNames() {
    QStringList names;
    for (const CommandSpec &command : commands())
        if (!names.contains(command.name))
            names.append(command.name);
    return names;
}

// Every option a command's forms take, own options first, then the common ones.
QList<OptionSpec> allOptions(const QString &name) {
    QList<OptionSpec> options;
    QSet<QString> seen;
    bool online = false;
    for (const CommandSpec *command : forms(name)) {
        // One online form is enough to bring in --service, because a completion script knows only
        // the name typed, not which form is meant.
        online = online || command->online;
        // When two forms share an option, the first form's help, value and completion are kept.
        for (const OptionSpec &option : command->options)
            if (!seen.contains(option.name)) {
                seen.insert(option.name);
                options.append(option);
            }
    }
    // Checked against the same set, so a command's own option takes the place of a common one with
    // its name.
    for (const OptionSpec &option : commonOptions(online))
        if (!seen.contains(option.name)) {
            seen.insert(option.name);
            options.append(option);
        }
    return options;
}

// A command's line in the list of commands; where one name has an online and an offline form, the line
// says which form it is and how it is started.
QString listedSummary(const CommandSpec &command) {
    // A name with a single form needs no explanation of how to start it.
    if (forms(command.name).size() < 2)
        return command.summary;
    QStringList words{command.name};
    for (const ArgumentSpec &argument : command.arguments)
        words.append(argument.name);
    for (const OptionSpec &option : command.options)
        if (option.required) {
            // Only the first required option is shown, enough to tell the forms apart in one line;
            // the ellipsis stands for whatever follows. An option "title" with the value "TITLE"
            // gives "--title TITLE …".
            words.append(u"--"_s + option.name + u' ' + option.value + u" …"_s);
            break;
        }
    QString summary = command.summary;
    // The formats put the form in parentheses after the summary and end with a full stop of their
    // own, so the summary gives up its last one.
    if (summary.endsWith(u'.'))
        summary.chop(1);
    // Both texts go into one call of arg(), which fills the markers in a single pass; with chained
    // calls, a "%2" inside a summary would be taken for a marker.
    return (command.online ? onlineFormFormat : offlineFormFormat).toString().arg(summary, words.join(u' '));
}

// Blank lines separate paragraphs; a single line break inside one becomes a space, since wrap()
// splits at spaces only and would count a break as part of a word. The copy is needed because
// replace() changes the string it is called on.
QString paragraphs(const QString &text, qsizetype indent) {
    QStringList out;
    for (const QString &paragraph : text.split(u"\n\n"_s, Qt::SkipEmptyParts))
        out.append(wrap(QString(paragraph).replace(u'\n', u' '), indent, indent));
    return out.join(u"\n\n"_s);
}

// roff: backslashes, hyphens of options, and lines that would start with a control character.
QString roff(const QString &text) {
    // Built character by character into a new string, so the backslashes added here are not
    // escaped again. Text must pass through once only: a second pass would turn "\-" into "\e\-"
    // and print the backslash.
    QString out;
    for (QChar c : text) {
        // An escaped hyphen prints as the plain minus that can be copied into a shell. The
        // typographic characters become roff's own glyph names, and the dots of an ellipsis stand
        // between zero-width marks, so that they neither start a request nor count as the end of a
        // sentence.
        if (c == u'\\')
            out += u"\\e"_s;
        else if (c == u'-')
            out += u"\\-"_s;
        else if (c == u'’')
            out += u"\\(cq"_s;
        else if (c == u'“')
            out += u"\\(lq"_s;
        else if (c == u'”')
            out += u"\\(rq"_s;
        else if (c == u'—')
            out += u"\\(em"_s;
        else if (c == u'…')
            out += u"\\&...\\&"_s;
        else
            out += c;
    }
    // A dot or an apostrophe at the start of a line makes roff read the line as a request and drop
    // it from the text. The zero-width mark before it prevents that: ".conf" becomes "\&.conf" and
    // prints unchanged.
    if (out.startsWith(u'.') || out.startsWith(u'\''))
        out.prepend(u"\\&"_s);
    return out;
}

QString manOption(const OptionSpec &option) {
    // .TP takes the next line as the tag and what follows as its explanation, so name and value
    // have to share one line and the help starts on a new one.
    QString text = u".TP\n\\fB\\-\\-"_s + roff(option.name) + u"\\fR"_s;
    if (!option.value.isEmpty())
        text += u" \\fI"_s + roff(option.value) + u"\\fR"_s;
    return text + u'\n' + roff(option.help) + u'\n';
}

QString manUsage(const CommandSpec &command) {
    // Each part gets its own line because .B and .I style the rest of their line; roff joins the
    // lines again when it fills the paragraph. No line break ends the text: manPage() adds it
    // before .RS.
    QString text = u".B "_s + roff(command.name);
    for (const ArgumentSpec &argument : command.arguments)
        text += u"\n.I "_s + roff(argument.name);
    for (const OptionSpec &option : command.options)
        text += u'\n' + roff(optionInUsage(option));
    if (!command.trailingCommand.isEmpty())
        text += u"\n\\-\\-\n.I "_s + roff(command.trailingCommand);
    return text;
}

// Shell words safe inside single quotes.
QString quoted(const QString &text) { return u'\'' + QString(text).replace(u'\'', u"'\\''"_s) + u'\''; }

// The options that take a value (their value is never the command's name).
QStringList valueOptions() {
    // Collected over all commands, with the leading dashes, for the bash script: it has to know
    // which options swallow the next word before it knows the command.
    QStringList names;
    for (const QString &name : uniqueNames())
        for (const OptionSpec &option : allOptions(name))
            if (!option.value.isEmpty() && !names.contains(u"--"_s + option.name))
                names.append(u"--"_s + option.name);
    return names;
}

} // namespace

// TL_VERSION has to be a string literal, as QStringLiteral takes nothing else.
QString versionText() { return program + u' ' + QStringLiteral(TL_VERSION); }

QString usageLine(const CommandSpec &command) {
    QStringList words{program, command.name};
    for (const ArgumentSpec &argument : command.arguments)
        words.append(argument.name);
    for (const OptionSpec &option : command.options)
        words.append(optionInUsage(option));
    // The word stands for the common options, which are not spelled out here. The generate
    // command, for one, reads "tessaloom-cli generate [--length N] [--no-symbols] [--no-digits]
    // [OPTIONS]".
    words.append(u"[OPTIONS]"_s);
    // This has to come last, since whatever follows the first "--" belongs to the other command.
    if (!command.trailingCommand.isEmpty())
        words += QStringList{u"--"_s, command.trailingCommand};
    return words.join(u' ');
}

QString overviewHelp() {
    QString text =
        program + u" — "_s + toolSummary +
        QCoreApplication::translate("Tessaloom", "\n\nUsage: tessaloom-cli COMMAND [ARGUMENTS] [OPTIONS]\n") +
        QCoreApplication::translate("Tessaloom", "       tessaloom-cli help COMMAND\n\n") +
        wrap(toolDescription, 0, 0) + u'\n';
    for (const GroupTitle &group : groups) {
        // The title is written before any command is looked for, so a group without commands would
        // show an empty section.
        text += u'\n' + group.title + u":\n"_s;
        for (const CommandSpec &command : commands())
            if (command.group == group.group)
                text += entry(command.name, listedSummary(command), commandColumn) + u'\n';
    }
    text += QCoreApplication::translate("Tessaloom", "\nOptions for every command:\n");
    // The general help shows the online set, which includes --service; commandHelp() leaves that
    // option out for an offline form.
    for (const OptionSpec &option : commonOptions(true))
        text += entry(optionName(option), option.help) + u'\n';
    text += entry(u"--version"_s, QCoreApplication::translate("Tessaloom", "Show the version.")) + u'\n';
    for (const Text &note : {secretsNote, serviceNote, exitNote, moreNote})
        text += u'\n' + wrap(note, 0, 0) + u'\n';
    return text;
}

// An unknown name has no forms and gives an empty string, not an error.
QString commandHelp(const QString &name) {
    QString text;
    const bool several = forms(name).size() > 1;
    for (const CommandSpec *command : forms(name)) {
        if (!text.isEmpty())
            text += u'\n';
        if (several)
            text += (command->online ? onlineFormTitle : offlineFormTitle).toString() + u"\n\n"_s;
        // The 7 is the length of "Usage: ", so continued lines start below the program's name.
        text += wrap(QCoreApplication::translate("Tessaloom", "Usage: ") + usageLine(*command), 0, 7) + u"\n\n"_s +
                wrap(command->summary, 0, 0) + u'\n';
        if (!command->description.isEmpty())
            text += u'\n' + paragraphs(command->description, 0) + u'\n';
        if (!command->arguments.isEmpty()) {
            text += u"\nArguments:\n"_s;
            for (const ArgumentSpec &argument : command->arguments)
                text += entry(argument.name, argument.help) + u'\n';
        }
        if (!command->options.isEmpty()) {
            text += u"\nOptions:\n"_s;
            for (const OptionSpec &option : command->options)
                text += entry(optionName(option), option.help) + u'\n';
        }
        text += QCoreApplication::translate("Tessaloom", "\nOptions for every command:\n");
        // Asked per form, so that of two forms under one name only the online one lists --service.
        for (const OptionSpec &option : commonOptions(command->online))
            text += entry(optionName(option), option.help) + u'\n';
    }
    return text;
}

QString manPage() {
    // The fixed pieces here are written in roff already and are added as they are; only texts
    // meant for plain reading pass through roff(). A new piece has to follow one way or the other,
    // never both.
    QString text =
        QCoreApplication::translate("Tessaloom", ".TH TESSALOOM\\-CLI 1 \"\" \"Tessaloom ") +
        QStringLiteral(TL_VERSION) +
        QCoreApplication::translate("Tessaloom", "\" \"User Commands\"\n.SH NAME\ntessaloom\\-cli \\- ") +
        roff(toolSummary) +
        QCoreApplication::translate(
            "Tessaloom", "\n.SH SYNOPSIS\n.B tessaloom\\-cli\n.I COMMAND\n[\\fIARGUMENTS\\fR] [\\fIOPTIONS\\fR]\n.br\n"
                         ".B tessaloom\\-cli help\n.I COMMAND\n.SH DESCRIPTION\n") +
        roff(toolDescription) + u"\n.PP\n"_s + roff(secretsNote) +
        QCoreApplication::translate("Tessaloom", "\n.SH COMMANDS\n");
    for (const GroupTitle &group : groups) {
        text += u".SS "_s + roff(group.title) + u'\n';
        for (const CommandSpec &command : commands()) {
            if (command.group != group.group)
                continue;
            // .RS indents everything about the command until the .RE at the end of this round. The
            // two have to stay paired, or each later command would be indented further.
            text += u".PP\n"_s + manUsage(command) + u"\n.RS\n"_s + roff(command.summary) + u'\n';
            // Line breaks within a paragraph become spaces, so roff() sees a single line and its
            // check of the first character covers the paragraph.
            if (!command.description.isEmpty())
                for (const QString &paragraph : command.description.split(u"\n\n"_s, Qt::SkipEmptyParts))
                    text += u".PP\n"_s + roff(QString(paragraph).replace(u'\n', u' ')) + u'\n';
            for (const ArgumentSpec &argument : command.arguments)
                text += u".TP\n.I "_s + roff(argument.name) + u'\n' + roff(argument.help) + u'\n';
            for (const OptionSpec &option : command.options)
                text += manOption(option);
            text += u".RE\n"_s;
        }
    }
    text += QCoreApplication::translate(
        "Tessaloom",
        ".SH OPTIONS\nThese options may stand before or after the command, as \\-\\-name value or \\-\\-name=value.\n");
    // Written once for the whole page, so the commands above list only their own options.
    for (const OptionSpec &option : commonOptions(true))
        text += manOption(option);
    text += QCoreApplication::translate("Tessaloom", ".TP\n.B \\-\\-version\nShow the version.\n");
    text += QCoreApplication::translate("Tessaloom", ".SH ENVIRONMENT\n.TP\n.B TESSALOOM_SERVICE\n") +
            roff(QCoreApplication::translate("Tessaloom", "The service’s API address when --service is not given.")) +
            u'\n';
    // .nf switches off filling, so each example keeps its own line; .fi switches it back on before
    // the next section.
    text +=
        QCoreApplication::translate(
            "Tessaloom",
            ".SH FILES\n.TP\n.I ~/.config/Tessaloom/tessaloom\\-cli.conf\nThe service the remembered login was made "
            "with (no secret).\n.TP\n.I ~/.local/share/Tessaloom/Stores\nThe local store of sealed revisions, "
            "shared with the application.\n.SH EXIT STATUS\n") +
        roff(exitNote) + QCoreApplication::translate("Tessaloom", "\n.SH EXAMPLES\n.nf\n") +
        roff(QCoreApplication::translate(
            "Tessaloom",
            "tessaloom-cli login you@example.com --remember\n"
            "tessaloom-cli projects\n"
            "tessaloom-cli open \"Launch checklist\" --new-key --keep\n"
            "printf %s \"$TOKEN\" | tessaloom-cli save \"Launch checklist\" --title \"Deploy token\" --kind vault\n"
            "tessaloom-cli items \"Launch checklist\"\n"
            "tessaloom-cli run \"Launch checklist\" --env DB_PASSWORD=\"Staging database\" -- ./deploy.sh")) +
        QCoreApplication::translate("Tessaloom", "\n.fi\n.SH SEE ALSO\n.BR pkttyagent (1)\n");
    return text;
}

QString bashCompletion() {
    // The loop in the script looks for the command among the words before the cursor. An option
    // that takes a value skips the next word, so in "--home work save" the command found is save,
    // not work; other words with a dash are passed over. The first remaining word is the command.
    QString text = QCoreApplication::translate(
                       "Tessaloom", "# bash completion for tessaloom-cli\n_tessaloom_cli() {\n"
                                    "  local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
                                    "  local i command=\"\"\n"
                                    "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
                                    "    case \"${COMP_WORDS[i]}\" in\n"
                                    "      ") +
                   valueOptions().join(u'|') +
                   QCoreApplication::translate("Tessaloom", ") ((i++)) ;;\n"
                                                            "      -*) ;;\n"
                                                            "      *) command=\"${COMP_WORDS[i]}\"; break ;;\n"
                                                            "    esac\n"
                                                            "  done\n"
                                                            "  case \"$prev\" in\n");
    // Values: folders, files, choices, or nothing to offer.
    QMap<QString, QString> byValue;
    for (const QString &name : uniqueNames())
        for (const OptionSpec &option : allOptions(name)) {
            // Keyed by the option's name alone, because the script decides by the previous word
            // without looking at the command. Where commands differ in how they complete the same
            // option, the first one found counts.
            if (option.value.isEmpty() || byValue.contains(option.name))
                continue;
            QString reply;
            switch (option.completion) {
            case Completion::folder:
                reply = QCoreApplication::translate("Tessaloom", "COMPREPLY=($(compgen -d -- \"$cur\"))");
                break;
            case Completion::file:
                reply = QCoreApplication::translate("Tessaloom", "COMPREPLY=($(compgen -f -- \"$cur\"))");
                break;
            case Completion::choice:
                reply = QCoreApplication::translate("Tessaloom", "COMPREPLY=($(compgen -W ") +
                        quoted(option.choices.join(u' ')) + QCoreApplication::translate("Tessaloom", " -- \"$cur\"))");
                break;
            // An empty reply offers nothing, for a value only the person can know; the entry still
            // matters, because its return keeps the script from suggesting options or files in
            // place of the value.
            case Completion::none: reply = QCoreApplication::translate("Tessaloom", "COMPREPLY=()"); break;
            }
            byValue.insert(option.name, reply);
        }
    // A QMap runs in key order, so the script comes out the same whatever the order of the table.
    for (auto it = byValue.cbegin(); it != byValue.cend(); ++it)
        text +=
            u"    --"_s + it.key() + u") "_s + it.value() + QCoreApplication::translate("Tessaloom", "; return ;;\n");
    // This list serves until a command is typed and is written by hand: a change to
    // commonOptions() has to be repeated here.
    text += QCoreApplication::translate(
        "Tessaloom", "  esac\n  local options=\"--service --home --json --help --version\"\n  case \"$command\" in\n");
    // With no command yet, names are offered, and help with them, though it has no entry in the
    // table. A word that starts with a dash replaces that reply with the options.
    text += QCoreApplication::translate("Tessaloom", "    \"\") COMPREPLY=($(compgen -W ") +
            quoted(uniqueNames().join(u' ') + u" help"_s) +
            QCoreApplication::translate(
                "Tessaloom",
                " -- \"$cur\")); [[ $cur == -* ]] && COMPREPLY=($(compgen -W \"$options\" -- \"$cur\")); return ;;\n");
    text += QCoreApplication::translate("Tessaloom", "    help) COMPREPLY=($(compgen -W ") +
            quoted(uniqueNames().join(u' ')) + QCoreApplication::translate("Tessaloom", " -- \"$cur\")); return ;;\n");
    for (const QString &name : uniqueNames()) {
        QStringList names;
        // One argument of one form that completes to anything is enough to offer files for the
        // command. The script does so only for words without a dash; the others go on to the
        // options after the esac.
        bool files = false;
        for (const OptionSpec &option : allOptions(name))
            names.append(u"--"_s + option.name);
        for (const CommandSpec *command : forms(name))
            for (const ArgumentSpec &argument : command->arguments)
                files = files || argument.completion != Completion::none;
        text += u"    "_s + name + QCoreApplication::translate("Tessaloom", ") options=") + quoted(names.join(u' ')) +
                (files ? QCoreApplication::translate(
                             "Tessaloom", "; [[ $cur != -* ]] && { COMPREPLY=($(compgen -f -- \"$cur\")); return; }")
                       : QString()) +
                u" ;;\n"_s;
    }
    // The option list chosen in the case above is used here, for words starting with a dash. "-o
    // filenames" makes bash treat replies as file names, adding a slash to folders and quoting
    // special characters.
    text += QCoreApplication::translate(
        "Tessaloom", "  esac\n  [[ $cur == -* ]] && COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n}\n"
                     "complete -o filenames -F _tessaloom_cli tessaloom-cli\n");
    return text;
}

QString zshCompletion() {
    // Builds one option in the notation of zsh's _arguments: name, explanation in brackets, then
    // value name and action, each after a colon. The length option of generate ends as
    // "--length[The number of characters, from 8 to 128 (20 without it).]:n: ".
    auto usage = [](const OptionSpec &option) {
        QString help = option.help;
        // Brackets and colons are part of that notation, so the help has to do without them.
        // Backslashes are doubled first, to stand for themselves.
        help.replace(u'\\', u"\\\\"_s).replace(u'[', u'(').replace(u']', u')').replace(u':', u' ');
        QString text = u"--"_s + option.name;
        // The star allows the option again after it has been used; without it zsh would stop
        // offering it.
        if (option.repeatable)
            text.prepend(u'*');
        text += u'[' + help + u']';
        if (!option.value.isEmpty()) {
            text += u':' + option.value.toLower() + u':';
            switch (option.completion) {
            case Completion::folder: text += QCoreApplication::translate("Tessaloom", "_files -/"); break;
            case Completion::file: text += u"_files"_s; break;
            case Completion::choice: text += u'(' + option.choices.join(u' ') + u')'; break;
            // A single space as the action means that a value is expected but nothing can be
            // suggested.
            case Completion::none: text += u' '; break;
            }
        }
        return quoted(text);
    };
    QString text = QCoreApplication::translate(
        "Tessaloom", "#compdef tessaloom-cli\n# zsh completion for tessaloom-cli\n\n_tessaloom-cli() {\n"
                     "  local -a commands\n  commands=(\n");
    // _describe splits each entry at the colon between name and explanation, so colons in the
    // summary become spaces. A name with two forms shows the summary of its first.
    for (const QString &name : uniqueNames())
        text +=
            u"    "_s + quoted(name + u':' + QString(forms(name).constFirst()->summary).replace(u':', u' ')) + u'\n';
    text += QCoreApplication::translate("Tessaloom", "    'help:Explain a command'\n  )\n");
    // The -C goes with the "->command" and "->argument" states below: it lets _arguments change
    // curcontext, which is why that is made local first. Each line of the call ends in a
    // backslash, so it continues down to the argument states.
    text +=
        QCoreApplication::translate("Tessaloom", "  local curcontext=\"$curcontext\" state line\n  _arguments -C \\\n");
    for (const OptionSpec &option : commonOptions(true))
        text += u"    "_s + usage(option) + u" \\\n"_s;
    text += QCoreApplication::translate(
        "Tessaloom",
        "    '--version[Show the version]' \\\n    '1:command:->command' \\\n    '*::argument:->argument'\n"
        "  case $state in\n    command) _describe -t commands 'tessaloom-cli command' commands ;;\n"
        "    argument)\n      case $line[1] in\n        help) _describe -t commands 'command' commands ;;\n");
    for (const QString &name : uniqueNames()) {
        text += u"        "_s + name + QCoreApplication::translate("Tessaloom", ") _arguments");
        // The backslash and line break come before each option, not after it, so the last one
        // leaves no open continuation and ";;" can close the case.
        for (const OptionSpec &option : allOptions(name))
            text += u" \\\n            "_s + usage(option);
        // As in the bash script, files are offered when any form has an argument that completes.
        bool files = false;
        for (const CommandSpec *command : forms(name))
            for (const ArgumentSpec &argument : command->arguments)
                files = files || argument.completion != Completion::none;
        text +=
            files ? QCoreApplication::translate("Tessaloom", " \\\n            '*:argument:_files' ;;\n") : u" ;;\n"_s;
    }
    text += QCoreApplication::translate("Tessaloom", "      esac ;;\n  esac\n}\n\n_tessaloom-cli \"$@\"\n");
    return text;
}

QString fishCompletion() {
    // The -f turns off fish's own file suggestions for the whole command; they are turned on again
    // below, by -F, for the options and commands that take files.
    QString text =
        QCoreApplication::translate("Tessaloom", "# fish completion for tessaloom-cli\ncomplete -c tessaloom-cli -f\n");
    // The condition made from this list holds until one of the words is typed, so command names
    // are offered only in first place. It includes help, after which the names are offered again
    // by a rule of their own.
    const QString commandsList = uniqueNames().join(u' ') + u" help"_s;
    for (const QString &name : uniqueNames())
        text += QCoreApplication::translate("Tessaloom", "complete -c tessaloom-cli -n ") +
                quoted(QCoreApplication::translate("Tessaloom", "not __fish_seen_subcommand_from ") + commandsList) +
                u" -a "_s + name + u" -d "_s + quoted(forms(name).constFirst()->summary) + u'\n';
    text += QCoreApplication::translate("Tessaloom", "complete -c tessaloom-cli -n ") +
            quoted(QCoreApplication::translate("Tessaloom", "not __fish_seen_subcommand_from ") + commandsList) +
            QCoreApplication::translate("Tessaloom", " -a help -d 'Explain a command'\n");
    text += QCoreApplication::translate("Tessaloom",
                                        "complete -c tessaloom-cli -n '__fish_seen_subcommand_from help' -a ") +
            quoted(uniqueNames().join(u' ')) + u'\n';
    text += QCoreApplication::translate("Tessaloom", "complete -c tessaloom-cli -l version -d 'Show the version'\n");
    for (const QString &name : uniqueNames()) {
        // Each option becomes a rule of its own, tied to the command already typed. The common
        // options are part of allOptions() and so are written again for every command.
        for (const OptionSpec &option : allOptions(name)) {
            text += QCoreApplication::translate("Tessaloom", "complete -c tessaloom-cli -n ") +
                    quoted(u"__fish_seen_subcommand_from "_s + name) + u" -l "_s + option.name;
            if (option.name == u"help"_s)
                text += u" -s h"_s; // untranslated: a completion script's syntax
            if (!option.value.isEmpty()) {
                // The -r says that the option needs a value; the switch then adds what to suggest
                // for it, and for Completion::none nothing more.
                text += u" -r"_s;
                switch (option.completion) {
                case Completion::folder:
                    text += QCoreApplication::translate("Tessaloom", " -a '(__fish_complete_directories)'");
                    break;
                case Completion::file: text += u" -F"_s; break;
                case Completion::choice: text += u" -a "_s + quoted(option.choices.join(u' ')); break;
                case Completion::none: break;
                }
            }
            text += u" -d "_s + quoted(option.help) + u'\n';
        }
        bool files = false;
        for (const CommandSpec *command : forms(name))
            for (const ArgumentSpec &argument : command->arguments)
                files = files || argument.completion != Completion::none;
        // Lifts the general -f for this command alone, once one of its arguments has something to
        // complete.
        if (files)
            text += QCoreApplication::translate("Tessaloom", "complete -c tessaloom-cli -n ") +
                    quoted(u"__fish_seen_subcommand_from "_s + name) + u" -F\n"_s;
    }
    return text;
}

} // namespace tl::cli
