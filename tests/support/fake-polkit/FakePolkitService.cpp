// SPDX-License-Identifier: GPL-3.0-or-later
// fake-polkit: stands in for polkit's authority on a private bus, so that the real owner-authentication
// adapter of a process under test is exercised end to end.
//
//   fake-polkit BUS-ADDRESS VERDICT-FILE RECORD-FILE [AGENT-FILE]
//
// Owns org.freedesktop.PolicyKit1 on the bus and answers CheckAuthorization by the word in VERDICT-FILE,
// read afresh for every question: "approve" (true, false, {}), "refuse" (false, false, {}), "dismiss"
// (false, false, {"polkit.dismissed": "true"}), "challenge" (false, true, {}) or "fail" (the error
// org.freedesktop.PolicyKit1.Error.Failed), or "agent" (challenge until an authentication agent has
// registered for the asking process, then approve); a missing file approves. Every question is appended
// to RECORD-FILE as one line of JSON with the action, the flags, the details, the subject's kind and
// pid; every agent registration (RegisterAuthenticationAgent and …WithOptions) to AGENT-FILE with the
// subject's kind and pid, the object path and the options.
// Prints "ready" on standard output once the name is owned.

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QTextStream>
#include <QVariantMap>

#include <cstdio>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString authorityName = u"org.freedesktop.PolicyKit1"_s;
const QString authorityPath = u"/org/freedesktop/PolicyKit1/Authority"_s;
const QString authorityInterface = u"org.freedesktop.PolicyKit1.Authority"_s;
const QString failedError = u"org.freedesktop.PolicyKit1.Error.Failed"_s;
constexpr int checkArguments = 5;

struct Answer {
    bool authorized = false;
    bool challenge = false;
    QMap<QString, QString> details;
};

// A unix-process subject (sa{sv}) as its kind and pid.
std::pair<QString, quint32> subjectOf(const QVariant &argument) {
    QString kind;
    QVariantMap details;
    const QDBusArgument subject = argument.value<QDBusArgument>();
    subject.beginStructure();
    subject >> kind >> details;
    subject.endStructure();
    return {kind, details.value(u"pid"_s).toUInt()};
}

void append(const QString &path, const QJsonObject &line) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

class Authority : public QDBusVirtualObject {
public:
    Authority(QString verdictFile, QString recordFile, QString agentFile)
        : verdictFile(std::move(verdictFile)), recordFile(std::move(recordFile)), agentFile(std::move(agentFile)) {}

    QString introspect(const QString &) const override { return QString(); }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        if (message.interface() != authorityInterface)
            return false;
        if (message.member() == u"CancelCheckAuthorization"_s) {
            connection.send(message.createReply());
            return true;
        }
        if (message.member() == u"RegisterAuthenticationAgent"_s ||
            message.member() == u"RegisterAuthenticationAgentWithOptions"_s) {
            registerAgent(message);
            connection.send(message.createReply());
            return true;
        }
        if (message.member() != u"CheckAuthorization"_s || message.arguments().size() != checkArguments)
            return false;
        record(message);
        QString verdict = readVerdict();
        if (verdict == u"agent"_s)
            verdict = agents.contains(subjectOf(message.arguments().at(0)).second) ? u"approve"_s : u"challenge"_s;
        if (verdict == u"fail"_s) {
            connection.send(message.createErrorReply(failedError, u"scripted failure"_s));
            return true;
        }
        Answer answer;
        answer.authorized = verdict == u"approve"_s;
        answer.challenge = verdict == u"challenge"_s;
        if (verdict == u"dismiss"_s)
            answer.details.insert(u"polkit.dismissed"_s, u"true"_s);
        QDBusArgument result;
        result.beginStructure();
        result << answer.authorized << answer.challenge << answer.details;
        result.endStructure();
        connection.send(message.createReply(QVariant::fromValue(result)));
        return true;
    }

private:
    QString readVerdict() const {
        QFile file(verdictFile);
        if (!file.open(QIODevice::ReadOnly))
            return u"approve"_s;
        return QString::fromUtf8(file.readAll()).trimmed();
    }

    void record(const QDBusMessage &message) const {
        const QList<QVariant> arguments = message.arguments();
        const auto [kind, pid] = subjectOf(arguments.at(0));
        QMap<QString, QString> details;
        arguments.at(2).value<QDBusArgument>() >> details;
        QJsonObject detailObject;
        for (auto it = details.cbegin(); it != details.cend(); ++it)
            detailObject.insert(it.key(), it.value());
        QJsonObject line{{u"action"_s, arguments.at(1).toString()},
                         {u"flags"_s, qint64(arguments.at(3).toUInt())},
                         {u"details"_s, detailObject},
                         {u"subject"_s, kind},
                         {u"pid"_s, qint64(pid)},
                         {u"cancellation"_s, arguments.at(4).toString()}};
        append(recordFile, line);
    }

    void registerAgent(const QDBusMessage &message) {
        const QList<QVariant> arguments = message.arguments();
        const auto [kind, pid] = subjectOf(arguments.value(0));
        agents.insert(pid);
        QJsonObject options;
        if (arguments.size() > 3) {
            QVariantMap given;
            arguments.at(3).value<QDBusArgument>() >> given;
            for (auto it = given.cbegin(); it != given.cend(); ++it)
                options.insert(it.key(), QJsonValue::fromVariant(it->canConvert<QDBusVariant>()
                                                                     ? it->value<QDBusVariant>().variant()
                                                                     : *it));
        }
        if (!agentFile.isEmpty())
            append(agentFile, QJsonObject{{u"subject"_s, kind},
                                          {u"pid"_s, qint64(pid)},
                                          {u"path"_s, arguments.value(2).toString()},
                                          {u"options"_s, options}});
    }

    QString verdictFile;
    QString recordFile;
    QString agentFile;
    QSet<quint32> agents;
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4 && arguments.size() != 5) {
        std::fputs("Usage: fake-polkit BUS-ADDRESS VERDICT-FILE RECORD-FILE [AGENT-FILE]\n", stderr);
        return 2;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(arguments.at(1), u"fake-polkit"_s);
    Authority authority(arguments.at(2), arguments.at(3), arguments.value(4));
    if (!bus.isConnected() || !bus.registerVirtualObject(authorityPath, &authority) ||
        !bus.registerService(authorityName)) {
        std::fputs("fake-polkit: cannot serve on the bus\n", stderr);
        return 1;
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return application.exec();
}
