// SPDX-License-Identifier: GPL-3.0-or-later
#include "Help.h"

#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

namespace {

constexpr qsizetype width = 80;
constexpr qsizetype column = 24;        // where the explanations of arguments and options start
constexpr qsizetype commandColumn = 14; // where a command's one line starts in the list
const QString program = u"tessaloom-cli"_s;

const QString toolSummary = u"the terminal client of Tessaloom"_s;
const QString toolDescription =
    u"tessaloom-cli does what the Tessaloom application does, from a terminal or a script: it signs in to "
    u"the service, opens a project with your recovery key, saves, reads and exports end-to-end encrypted "
    u"items, and shares them device to device through the service’s relay. It works on the same data as "
    u"the application: the remembered login and kept recovery keys in your keyring, and the local store "
    u"of sealed revisions on this computer."_s;
const QString secretsNote =
    u"Secrets never go on the command line: the password, invitation keys, recovery keys and credentials "
    u"are read from standard input, on a hidden prompt when it is a terminal. Saving, showing and sharing "
    u"a credential first ask for your own password through polkit; in a terminal without a desktop (over "
    u"SSH, say) polkit’s text agent asks there."_s;
const QString exitNote =
    u"Exit status: 0 when the command did its work (an empty list included), 1 when it was "
    u"refused or failed, with the reason on standard error, 2 for a command line it cannot read."_s;
const QString serviceNote =
    u"The service: --service URL, else the environment variable TESSALOOM_SERVICE, else the service that "
    u"the remembered login was made with (kept in ~/.config/Tessaloom/tessaloom-cli.conf), else the "
    u"built-in address."_s;
const QString moreNote = u"Run “tessaloom-cli help COMMAND” or “tessaloom-cli COMMAND --help” for a command’s "
                         u"arguments and options."_s;

const QString onlineFormTitle = u"Online, through the service:"_s;
const QString offlineFormTitle = u"Offline, from this computer’s local store (with --project):"_s;

struct GroupTitle {
    Group group;
    QString title;
};
const GroupTitle groups[] = {
    {Group::account, u"Signing in and projects"_s},
    {Group::opening, u"Opening a project"_s},
    {Group::items, u"Items"_s},
    {Group::sharing, u"Sharing"_s},
    {Group::offline, u"Offline, from this computer’s local store"_s},
};

// Words of text, wrapped to the width with the first line indented by first and the others by rest.
QString wrap(const QString &text, qsizetype first, qsizetype rest, qsizetype startColumn = -1) {
    QString out;
    qsizetype at = startColumn >= 0 ? startColumn : first;
    if (startColumn < 0)
        out += QString(first, u' ');
    bool lineStart = true;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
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
    if (line.size() + 2 > at)
        return line + u'\n' + wrap(help, at, at);
    line += QString(at - line.size(), u' ');
    return line + wrap(help, 0, at, at);
}

QString optionName(const OptionSpec &option) {
    QString name = (option.name == u"help"_s ? u"-h, --"_s : u"--"_s) + option.name;
    if (!option.value.isEmpty())
        name += u' ' + option.value;
    return name;
}

QString optionInUsage(const OptionSpec &option) {
    QString text = u"--"_s + option.name;
    if (!option.value.isEmpty())
        text += u' ' + option.value;
    if (option.repeatable)
        text += u"…"_s;
    return option.required ? text : u'[' + text + u']';
}

QList<const CommandSpec *> forms(const QString &name) {
    QList<const CommandSpec *> found;
    for (const CommandSpec &command : commands())
        if (command.name == name)
            found.append(&command);
    return found;
}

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
        online = online || command->online;
        for (const OptionSpec &option : command->options)
            if (!seen.contains(option.name)) {
                seen.insert(option.name);
                options.append(option);
            }
    }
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
    if (forms(command.name).size() < 2)
        return command.summary;
    QStringList words{command.name};
    for (const ArgumentSpec &argument : command.arguments)
        words.append(argument.name);
    for (const OptionSpec &option : command.options)
        if (option.required) {
            words.append(u"--"_s + option.name + u' ' + option.value + u" …"_s);
            break;
        }
    QString summary = command.summary;
    if (summary.endsWith(u'.'))
        summary.chop(1);
    return summary + (command.online ? u" (online: "_s : u" (offline: "_s) + words.join(u' ') + u")."_s;
}

QString paragraphs(const QString &text, qsizetype indent) {
    QStringList out;
    for (const QString &paragraph : text.split(u"\n\n"_s, Qt::SkipEmptyParts))
        out.append(wrap(QString(paragraph).replace(u'\n', u' '), indent, indent));
    return out.join(u"\n\n"_s);
}

// roff: backslashes, hyphens of options, and lines that would start with a control character.
QString roff(const QString &text) {
    QString out;
    for (QChar c : text) {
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
    if (out.startsWith(u'.') || out.startsWith(u'\''))
        out.prepend(u"\\&"_s);
    return out;
}

QString manOption(const OptionSpec &option) {
    QString text = u".TP\n\\fB\\-\\-"_s + roff(option.name) + u"\\fR"_s;
    if (!option.value.isEmpty())
        text += u" \\fI"_s + roff(option.value) + u"\\fR"_s;
    return text + u'\n' + roff(option.help) + u'\n';
}

QString manUsage(const CommandSpec &command) {
    QString text = u".B "_s + roff(command.name);
    for (const ArgumentSpec &argument : command.arguments)
        text += u"\n.I "_s + roff(argument.name);
    for (const OptionSpec &option : command.options)
        text += u'\n' + roff(optionInUsage(option));
    return text;
}

// Shell words safe inside single quotes.
QString quoted(const QString &text) { return u'\'' + QString(text).replace(u'\'', u"'\\''"_s) + u'\''; }

// The options that take a value (their value is never the command's name).
QStringList valueOptions() {
    QStringList names;
    for (const QString &name : uniqueNames())
        for (const OptionSpec &option : allOptions(name))
            if (!option.value.isEmpty() && !names.contains(u"--"_s + option.name))
                names.append(u"--"_s + option.name);
    return names;
}

} // namespace

QString versionText() { return program + u' ' + QStringLiteral(TL_VERSION); }

QString usageLine(const CommandSpec &command) {
    QStringList words{program, command.name};
    for (const ArgumentSpec &argument : command.arguments)
        words.append(argument.name);
    for (const OptionSpec &option : command.options)
        words.append(optionInUsage(option));
    words.append(u"[OPTIONS]"_s);
    return words.join(u' ');
}

QString overviewHelp() {
    QString text = program + u" — "_s + toolSummary + u"\n\nUsage: tessaloom-cli COMMAND [ARGUMENTS] [OPTIONS]\n"_s +
                   u"       tessaloom-cli help COMMAND\n\n"_s + wrap(toolDescription, 0, 0) + u'\n';
    for (const GroupTitle &group : groups) {
        text += u'\n' + group.title + u":\n"_s;
        for (const CommandSpec &command : commands())
            if (command.group == group.group)
                text += entry(command.name, listedSummary(command), commandColumn) + u'\n';
    }
    text += u"\nOptions for every command:\n"_s;
    for (const OptionSpec &option : commonOptions(true))
        text += entry(optionName(option), option.help) + u'\n';
    text += entry(u"--version"_s, u"Show the version."_s) + u'\n';
    for (const QString &note : {secretsNote, serviceNote, exitNote, moreNote})
        text += u'\n' + wrap(note, 0, 0) + u'\n';
    return text;
}

QString commandHelp(const QString &name) {
    QString text;
    const bool several = forms(name).size() > 1;
    for (const CommandSpec *command : forms(name)) {
        if (!text.isEmpty())
            text += u'\n';
        if (several)
            text += (command->online ? onlineFormTitle : offlineFormTitle) + u"\n\n"_s;
        text += wrap(u"Usage: "_s + usageLine(*command), 0, 7) + u"\n\n"_s + wrap(command->summary, 0, 0) + u'\n';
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
        text += u"\nOptions for every command:\n"_s;
        for (const OptionSpec &option : commonOptions(command->online))
            text += entry(optionName(option), option.help) + u'\n';
    }
    return text;
}

QString manPage() {
    QString text = u".TH TESSALOOM\\-CLI 1 \"\" \"Tessaloom "_s + QStringLiteral(TL_VERSION) +
                   u"\" \"User Commands\"\n.SH NAME\ntessaloom\\-cli \\- "_s + roff(toolSummary) +
                   u"\n.SH SYNOPSIS\n.B tessaloom\\-cli\n.I COMMAND\n[\\fIARGUMENTS\\fR] [\\fIOPTIONS\\fR]\n.br\n"
                   u".B tessaloom\\-cli help\n.I COMMAND\n.SH DESCRIPTION\n"_s +
                   roff(toolDescription) + u"\n.PP\n"_s + roff(secretsNote) + u"\n.SH COMMANDS\n"_s;
    for (const GroupTitle &group : groups) {
        text += u".SS "_s + roff(group.title) + u'\n';
        for (const CommandSpec &command : commands()) {
            if (command.group != group.group)
                continue;
            text += u".PP\n"_s + manUsage(command) + u"\n.RS\n"_s + roff(command.summary) + u'\n';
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
    text +=
        u".SH OPTIONS\nThese options may stand before or after the command, as \\-\\-name value or \\-\\-name=value.\n"_s;
    for (const OptionSpec &option : commonOptions(true))
        text += manOption(option);
    text += u".TP\n.B \\-\\-version\nShow the version.\n"_s;
    text += u".SH ENVIRONMENT\n.TP\n.B TESSALOOM_SERVICE\n"_s +
            roff(u"The service’s API address when --service is not given."_s) + u'\n';
    text +=
        u".SH FILES\n.TP\n.I ~/.config/Tessaloom/tessaloom\\-cli.conf\nThe service the remembered login was made "
        u"with (no secret).\n.TP\n.I ~/.local/share/Tessaloom/Stores\nThe local store of sealed revisions, "
        u"shared with the application.\n.SH EXIT STATUS\n"_s +
        roff(exitNote) + u"\n.SH EXAMPLES\n.nf\n"_s +
        roff(u"tessaloom-cli login you@example.com --remember\n"
             u"tessaloom-cli projects\n"
             u"tessaloom-cli open \"Launch checklist\" --new-key --keep\n"
             u"printf %s \"$TOKEN\" | tessaloom-cli save \"Launch checklist\" --title \"Deploy token\" --kind vault\n"
             u"tessaloom-cli items \"Launch checklist\""_s) +
        u"\n.fi\n.SH SEE ALSO\n.BR pkttyagent (1)\n"_s;
    return text;
}

QString bashCompletion() {
    QString text = u"# bash completion for tessaloom-cli\n_tessaloom_cli() {\n"
                   u"  local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
                   u"  local i command=\"\"\n"
                   u"  for ((i = 1; i < COMP_CWORD; i++)); do\n"
                   u"    case \"${COMP_WORDS[i]}\" in\n"
                   u"      "_s +
                   valueOptions().join(u'|') +
                   u") ((i++)) ;;\n"
                   u"      -*) ;;\n"
                   u"      *) command=\"${COMP_WORDS[i]}\"; break ;;\n"
                   u"    esac\n"
                   u"  done\n"
                   u"  case \"$prev\" in\n"_s;
    // Values: folders, files, choices, or nothing to offer.
    QMap<QString, QString> byValue;
    for (const QString &name : uniqueNames())
        for (const OptionSpec &option : allOptions(name)) {
            if (option.value.isEmpty() || byValue.contains(option.name))
                continue;
            QString reply;
            switch (option.completion) {
            case Completion::folder: reply = u"COMPREPLY=($(compgen -d -- \"$cur\"))"_s; break;
            case Completion::file: reply = u"COMPREPLY=($(compgen -f -- \"$cur\"))"_s; break;
            case Completion::choice:
                reply = u"COMPREPLY=($(compgen -W "_s + quoted(option.choices.join(u' ')) + u" -- \"$cur\"))"_s;
                break;
            case Completion::none: reply = u"COMPREPLY=()"_s; break;
            }
            byValue.insert(option.name, reply);
        }
    for (auto it = byValue.cbegin(); it != byValue.cend(); ++it)
        text += u"    --"_s + it.key() + u") "_s + it.value() + u"; return ;;\n"_s;
    text += u"  esac\n  local options=\"--service --home --json --help --version\"\n  case \"$command\" in\n"_s;
    text += u"    \"\") COMPREPLY=($(compgen -W "_s + quoted(uniqueNames().join(u' ') + u" help"_s) +
            u" -- \"$cur\")); [[ $cur == -* ]] && COMPREPLY=($(compgen -W \"$options\" -- \"$cur\")); return ;;\n"_s;
    text +=
        u"    help) COMPREPLY=($(compgen -W "_s + quoted(uniqueNames().join(u' ')) + u" -- \"$cur\")); return ;;\n"_s;
    for (const QString &name : uniqueNames()) {
        QStringList names;
        bool files = false;
        for (const OptionSpec &option : allOptions(name))
            names.append(u"--"_s + option.name);
        for (const CommandSpec *command : forms(name))
            for (const ArgumentSpec &argument : command->arguments)
                files = files || argument.completion != Completion::none;
        text += u"    "_s + name + u") options="_s + quoted(names.join(u' ')) +
                (files ? u"; [[ $cur != -* ]] && { COMPREPLY=($(compgen -f -- \"$cur\")); return; }"_s : QString()) +
                u" ;;\n"_s;
    }
    text += u"  esac\n  [[ $cur == -* ]] && COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n}\n"
            u"complete -o filenames -F _tessaloom_cli tessaloom-cli\n"_s;
    return text;
}

QString zshCompletion() {
    auto spec = [](const OptionSpec &option) {
        QString help = option.help;
        help.replace(u'\\', u"\\\\"_s).replace(u'[', u'(').replace(u']', u')').replace(u':', u' ');
        QString text = u"--"_s + option.name;
        if (option.repeatable)
            text.prepend(u'*');
        text += u'[' + help + u']';
        if (!option.value.isEmpty()) {
            text += u':' + option.value.toLower() + u':';
            switch (option.completion) {
            case Completion::folder: text += u"_files -/"_s; break;
            case Completion::file: text += u"_files"_s; break;
            case Completion::choice: text += u'(' + option.choices.join(u' ') + u')'; break;
            case Completion::none: text += u' '; break;
            }
        }
        return quoted(text);
    };
    QString text = u"#compdef tessaloom-cli\n# zsh completion for tessaloom-cli\n\n_tessaloom-cli() {\n"
                   u"  local -a commands\n  commands=(\n"_s;
    for (const QString &name : uniqueNames())
        text +=
            u"    "_s + quoted(name + u':' + QString(forms(name).constFirst()->summary).replace(u':', u' ')) + u'\n';
    text += u"    'help:Explain a command'\n  )\n"_s;
    text += u"  local curcontext=\"$curcontext\" state line\n  _arguments -C \\\n"_s;
    for (const OptionSpec &option : commonOptions(true))
        text += u"    "_s + spec(option) + u" \\\n"_s;
    text += u"    '--version[Show the version]' \\\n    '1:command:->command' \\\n    '*::argument:->argument'\n"
            u"  case $state in\n    command) _describe -t commands 'tessaloom-cli command' commands ;;\n"
            u"    argument)\n      case $line[1] in\n        help) _describe -t commands 'command' commands ;;\n"_s;
    for (const QString &name : uniqueNames()) {
        text += u"        "_s + name + u") _arguments"_s;
        for (const OptionSpec &option : allOptions(name))
            text += u" \\\n            "_s + spec(option);
        bool files = false;
        for (const CommandSpec *command : forms(name))
            for (const ArgumentSpec &argument : command->arguments)
                files = files || argument.completion != Completion::none;
        text += files ? u" \\\n            '*:argument:_files' ;;\n"_s : u" ;;\n"_s;
    }
    text += u"      esac ;;\n  esac\n}\n\n_tessaloom-cli \"$@\"\n"_s;
    return text;
}

QString fishCompletion() {
    QString text = u"# fish completion for tessaloom-cli\ncomplete -c tessaloom-cli -f\n"_s;
    const QString commandsList = uniqueNames().join(u' ') + u" help"_s;
    for (const QString &name : uniqueNames())
        text += u"complete -c tessaloom-cli -n "_s + quoted(u"not __fish_seen_subcommand_from "_s + commandsList) +
                u" -a "_s + name + u" -d "_s + quoted(forms(name).constFirst()->summary) + u'\n';
    text += u"complete -c tessaloom-cli -n "_s + quoted(u"not __fish_seen_subcommand_from "_s + commandsList) +
            u" -a help -d 'Explain a command'\n"_s;
    text += u"complete -c tessaloom-cli -n '__fish_seen_subcommand_from help' -a "_s +
            quoted(uniqueNames().join(u' ')) + u'\n';
    text += u"complete -c tessaloom-cli -l version -d 'Show the version'\n"_s;
    for (const QString &name : uniqueNames()) {
        for (const OptionSpec &option : allOptions(name)) {
            text += u"complete -c tessaloom-cli -n "_s + quoted(u"__fish_seen_subcommand_from "_s + name) + u" -l "_s +
                    option.name;
            if (option.name == u"help"_s)
                text += u" -s h"_s;
            if (!option.value.isEmpty()) {
                text += u" -r"_s;
                switch (option.completion) {
                case Completion::folder: text += u" -a '(__fish_complete_directories)'"_s; break;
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
        if (files)
            text += u"complete -c tessaloom-cli -n "_s + quoted(u"__fish_seen_subcommand_from "_s + name) + u" -F\n"_s;
    }
    return text;
}

} // namespace tl::cli
