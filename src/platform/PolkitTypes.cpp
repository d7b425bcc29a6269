// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PolkitTypes.h"

#include <QDBusMetaType>
#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace tl::polkit {

namespace {
// Reads this process's start time from procfs and teaches QtDBus how to carry polkit's records.
// Once registerTypes has run, QtDBus calls the stream operators below whenever a Subject or Result
// is sent or received. The two operators of a pair must visit the members in the same order, since
// D-Bus matches structure fields by position.
constexpr int statStartTimeField = 22; // counted from 1, as proc(5) does
const QString procSelfStat = u"/proc/self/stat"_s;
} // namespace

quint64 processStartTime() {
    QFile stat(procSelfStat);
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The command name in parentheses may hold spaces; the fields after it start at field 3.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return 0;
    // simplified() strips the leading space, which would otherwise give split an empty first entry
    // and shift every index by one.
    const QList<QByteArray> fields = text.mid(close + 1).simplified().split(' ');
    // Entry 0 is field 3, so field 22 is entry 19 and the list needs at least 20 entries.
    const qsizetype index = statStartTimeField - 3;
    if (fields.size() <= index)
        return 0;
    bool ok = false;
    const quint64 value = fields.at(index).toULongLong(&ok);
    return ok ? value : 0;
}

void registerTypes() {
    // The static initialiser runs once, so repeated calls register nothing again.
    static const bool registered = [] {
        qDBusRegisterMetaType<Subject>();
        qDBusRegisterMetaType<Result>();
        qDBusRegisterMetaType<Details>();
        return true;
    }();
    (void)registered;
}

} // namespace tl::polkit

QDBusArgument &operator<<(QDBusArgument &argument, const tl::polkit::Subject &subject) {
    argument.beginStructure();
    argument << subject.kind << subject.details;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, tl::polkit::Subject &subject) {
    argument.beginStructure();
    argument >> subject.kind >> subject.details;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const tl::polkit::Result &result) {
    argument.beginStructure();
    argument << result.authorized << result.challenge << result.details;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, tl::polkit::Result &result) {
    argument.beginStructure();
    argument >> result.authorized >> result.challenge >> result.details;
    argument.endStructure();
    return argument;
}
