#include "FakePolkit.h"

#include <QFile>
#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

namespace tl::test {

namespace {

constexpr int startBoundMs = 10000;

// A bus that activates nothing (no service directories) and lets the authority own its name.
QByteArray configuration(const QString &directory) {
    return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)"_ba + directory.toUtf8() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)"_ba;
}

bool readLine(QProcess &process, QByteArray &line) {
    while (!process.canReadLine())
        if (!process.waitForReadyRead(startBoundMs))
            return false;
    line = process.readLine().trimmed();
    return true;
}

} // namespace

FakePolkit::FakePolkit() {
    if (!scratch.isValid())
        return;
    const QString config = scratch.filePath(u"bus.conf"_s);
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(configuration(scratch.path())) < 0)
        return;
    file.close();
    bus.setStandardErrorFile(QProcess::nullDevice());
    bus.start(u"dbus-daemon"_s, {u"--config-file="_s + config, u"--nofork"_s, u"--print-address=1"_s});
    QByteArray line;
    if (!bus.waitForStarted(startBoundMs) || !readLine(bus, line))
        return;
    busAddress = QString::fromUtf8(line);
    authority.setStandardErrorFile(QProcess::nullDevice());
    authority.start(QStringLiteral(TL_FAKE_POLKIT_BINARY),
                    {busAddress, scratch.filePath(u"verdict"_s), scratch.filePath(u"questions"_s)});
    ready = authority.waitForStarted(startBoundMs) && readLine(authority, line) && line == "ready";
}

FakePolkit::~FakePolkit() {
    stop(authority);
    stop(bus);
}

void FakePolkit::stop(QProcess &process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(startBoundMs)) {
        process.kill();
        process.waitForFinished(startBoundMs);
    }
}

void FakePolkit::setVerdict(const QString &verdict) {
    QFile file(scratch.filePath(u"verdict"_s));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(verdict.toUtf8());
}

QList<QJsonObject> FakePolkit::questions() const {
    QList<QJsonObject> recorded;
    QFile file(scratch.filePath(u"questions"_s));
    if (!file.open(QIODevice::ReadOnly))
        return recorded;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.isEmpty())
            recorded.append(QJsonDocument::fromJson(line).object());
    return recorded;
}

} // namespace tl::test
