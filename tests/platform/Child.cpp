// SPDX-License-Identifier: GPL-3.0-or-later
#include "Child.h"

#include "platform/KeyStoreSecret.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <libsecret/secret.h>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace tl::test {

namespace {

// Runs the test binary a second time as a separate process and carries out the scenario named by a
// mode string. The parent calls startChild, which puts the mode in the child's environment and
// collects its standard output; the child passes the mode to runChild, which picks one scenario.
// Scenarios report through printed key=value text, and a non-zero exit code marks a scenario that
// could not be run. The parent therefore judges the printed words, so changing a key or status
// word breaks the tests that compare them.
constexpr int childBoundMs = 20000;
constexpr int readyAttempts = 100;
constexpr int readyPauseMs = 100;
const QString service = u"com.tessaloom.test.v1"_s;

// These words are the vocabulary the parent's expected strings are written in, as in
// "read=unavailable".
const char *name(KeyStoreStatus status) {
    switch (status) {
    case KeyStoreStatus::ok: return "ok";
    case KeyStoreStatus::notFound: return "notFound";
    case KeyStoreStatus::duplicate: return "duplicate";
    case KeyStoreStatus::unavailable: return "unavailable";
    }
    return "?";
}

// A random name per call, so an item left by another run or a parallel test cannot change the
// answer.
QString account() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Every operation against a bus without a reachable Secret Service.
int unreachable() {
    KeyStoreSecret store;
    const QString who = account();
    std::printf("add=%s update=%s read=%s probe=%s remove=%s\n", name(store.add(service, who, "x"_ba, true)),
                name(store.update(service, who, "x"_ba)), name(store.read(service, who).status),
                name(store.probe(service, who)), name(store.remove(service, who)));
    return 0;
}

// True only when the service itself reports the collection locked afterwards; a missing
// connection, a missing default collection or a failed lock call gives false.
bool lockDefaultCollection() {
    GError *error = nullptr;
    SecretService *connection = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!connection) {
        g_clear_error(&error);
        return false;
    }
    SecretCollection *collection = secret_collection_for_alias_sync(connection, SECRET_COLLECTION_DEFAULT,
                                                                    SECRET_COLLECTION_NONE, nullptr, &error);
    bool locked = false;
    if (collection) {
        // A one-element list on the stack: value-initialising it leaves next and prev null, and
        // there is no list node to free.
        GList list{};
        list.data = collection;
        secret_service_lock_sync(connection, &list, nullptr, nullptr, &error);
        // The error is checked first, so a failed lock call counts as not locked whatever the
        // collection says.
        locked = !error && secret_collection_get_locked(collection);
        g_object_unref(collection);
    }
    g_clear_error(&error);
    g_object_unref(connection);
    return locked;
}

// Stores one item, locks the keyring, then asks again: a locked keyring must never look empty.
int locked() {
    KeyStoreSecret store;
    const QString stored = account();
    const QString missing = account();
    // Starts as unavailable so that the loop probes at least once.
    KeyStoreStatus ready = KeyStoreStatus::unavailable;
    // A freshly started service may need a moment. The pauses add up to at most 100 x 100 ms = 10
    // s, besides the time the probes take; any status other than unavailable ends the wait,
    // normally notFound because this account was never stored.
    for (int attempt = 0; attempt < readyAttempts && ready == KeyStoreStatus::unavailable; ++attempt) {
        ready = store.probe(service, missing);
        if (ready == KeyStoreStatus::unavailable)
            QThread::msleep(readyPauseMs);
    }
    // Must come before the lock: the later probe, read, update and remove need an item that really
    // exists.
    const KeyStoreStatus added = store.add(service, stored, "locked away"_ba, true);
    if (!lockDefaultCollection()) {
        std::printf("ready=%s added=%s lock=failed\n", name(ready), name(added));
        return 1;
    }
    std::printf("ready=%s added=%s stored=%s missing=%s read=%s add=%s update=%s remove=%s\n", name(ready), name(added),
                name(store.probe(service, stored)), name(store.probe(service, missing)),
                name(store.read(service, stored).status), name(store.add(service, missing, "x"_ba, true)),
                name(store.update(service, stored, "x"_ba)), name(store.remove(service, stored)));
    return 0;
}

// Another application on the same X display. "copy": puts text on the clipboard and keeps it there
// (an X11 clipboard lives with its owner) until killed or the bound passes. "look": prints what a
// clipboard manager would see: the clipboard's types, its password hint and its text, and the text of
// the primary selection.
int otherApplication(const QString &mode) {
    // QGuiApplication keeps a reference to argc and uses argv for its whole life, so both are
    // declared before it and outlive it.
    int argc = 1;
    char name[] = "tessaloom-clipboard-child";
    char *argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (mode == u"copy"_s) {
        clipboard->setText(u"from another application"_s, QClipboard::Clipboard);
        std::printf("copied\n");
        // Standard output to a pipe is buffered, and the parent waits for this line while the
        // child keeps running; without the flush it would arrive only at exit.
        std::fflush(stdout);
        // Ends a child whose parent never kills it.
        QTimer::singleShot(childBoundMs, &application, &QCoreApplication::quit);
        return application.exec();
    }
    // May be null when the clipboard offers nothing, hence the empty fallbacks below.
    const QMimeData *data = clipboard->mimeData(QClipboard::Clipboard);
    std::printf("types=%s\nhint=%s\ntext=%s\nselection=%s\n", data ? qPrintable(data->formats().join(u',')) : "",
                data ? data->data(u"x-kde-passwordManagerHint"_s).constData() : "",
                qPrintable(clipboard->text(QClipboard::Clipboard)), qPrintable(clipboard->text(QClipboard::Selection)));
    return 0;
}

} // namespace

// The result is meant as the process exit code; 2 stands for an unknown mode. The clipboard modes
// create their own QGuiApplication, so no application object may exist in the process yet.
int runChild(const QString &mode) {
    if (mode == u"unreachable"_s)
        return unreachable();
    if (mode == u"locked"_s)
        return locked();
    if (mode == u"clipboard-copy"_s)
        return otherApplication(u"copy"_s);
    if (mode == u"clipboard-look"_s)
        return otherApplication(u"look"_s);
    return 2;
}

// Blocks the caller without running its event loop, so it does not suit a child that needs answers
// from this process. A child that does not start or end in time leaves the result at finished =
// false and exitCode = -1.
ChildResult startChild(const QString &mode, QProcessEnvironment environment) {
    environment.insert(childVariable, mode);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    // Library warnings go to standard error; dropping them keeps the output to what the scenario
    // prints.
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(), {});
    ChildResult result;
    if (!child.waitForStarted(childBoundMs))
        return result;
    result.finished = child.waitForFinished(childBoundMs);
    if (!result.finished) {
        child.kill();
        // Waits for the killed process to be gone before the QProcess is destroyed.
        child.waitForFinished(childBoundMs);
        return result;
    }
    result.exitCode = child.exitCode();
    // Trimming drops the final newline, so a test can compare the whole line for equality.
    result.output = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    return result;
}

} // namespace tl::test
