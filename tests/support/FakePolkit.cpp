// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakePolkit.h"

#include "HelperProcess.h"

#include <QFile>
#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

namespace tl::test {

// Runs the fake authority as a child process on the private bus and exchanges data with it through
// files in the bus's directory. The helper is given the three paths when it starts; setVerdict()
// writes the first, while questions() and agents() read the other two as one JSON object per line.
// If the bus or the helper does not come up, ready stays false.
FakePolkit::FakePolkit() {
    if (!bus.running())
        return;
    authority.setStandardErrorFile(QProcess::nullDevice());
    authority.start(QStringLiteral(TL_FAKE_POLKIT_BINARY),
                    {bus.address, filePath(u"verdict"_s), filePath(u"questions"_s), filePath(u"agents"_s)});
    QByteArray line;
    ready = authority.waitForStarted(helperBoundMs) && readHelperLine(authority, line) && line == "ready";
}

FakePolkit::~FakePolkit() { stopHelper(authority); }

QString FakePolkit::filePath(const QString &name) const { return bus.directory() + u'/' + name; }

void FakePolkit::setVerdict(const QString &verdict) {
    QFile file(filePath(u"verdict"_s));
    // Truncating matters when a shorter verdict follows a longer one: "agent" over "challenge"
    // must not leave "enge" behind.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(verdict.toUtf8());
}

QList<QJsonObject> FakePolkit::questions() const { return lines(u"questions"_s); }

QList<QJsonObject> FakePolkit::agents() const { return lines(u"agents"_s); }

QList<QJsonObject> FakePolkit::lines(const QString &name) const {
    QList<QJsonObject> recorded;
    QFile file(filePath(name));
    // A file that cannot be opened, such as one not yet written, counts as nothing recorded.
    if (!file.open(QIODevice::ReadOnly))
        return recorded;
    // A final newline yields an empty last piece, which is skipped.
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.isEmpty())
            recorded.append(QJsonDocument::fromJson(line).object());
    return recorded;
}

} // namespace tl::test
