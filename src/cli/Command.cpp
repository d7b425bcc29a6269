#include "Command.h"

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

Options::Options(const QStringList &arguments, const QStringList &names) {
    for (qsizetype i = 0; i < arguments.size(); i += 2) {
        const QString &argument = arguments[i];
        if (!argument.startsWith(u"--"_s) || !names.contains(argument.mid(2)))
            throw UsageError(u"Unknown option: "_s + argument);
        const QString name = argument.mid(2);
        if (values.contains(name))
            throw UsageError(u"Option given twice: "_s + argument);
        if (i + 1 >= arguments.size())
            throw UsageError(u"Missing value for "_s + argument);
        values.insert(name, arguments[i + 1]);
    }
}

QString Options::required(const QString &name) const {
    const auto it = values.find(name);
    if (it == values.end())
        throw UsageError(u"Missing option --"_s + name);
    return *it;
}

QString Options::value(const QString &name, const QString &fallback) const { return values.value(name, fallback); }

void print(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

bool outputWritten() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    const QByteArray text = "The output could not be written completely.\n";
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    return false;
}

} // namespace tl::cli
