// SPDX-License-Identifier: GPL-3.0-or-later
// The workspace of a project with many items, each measurement beside its floor in the same run:
//
//   items_bench prepare DIR N      writes a store of N items (one revision each) below DIR
//   items_bench path DIR N REPS    the path a person takes, from project home through the overview to
//                                      the item list (RealPath.h), against history()
//   items_bench path-rss DIR N     the resident memory at each stage of that path
//   items_bench open DIR N REPS    the direct path: the workspace's first paint after opening the
//                                      project selected on the model, against
//                                      history() of a fresh vault on the same store; then the longest
//                                      stall of the main thread during a refresh of the unchanged project
//                                      and the titles the list decrypted for it
//   items_bench find DIR N REPS    with the project open, a person typing into "Find an item" and
//                                      deleting it again, a key every 60 ms: the longest stall of the
//                                      main thread meanwhile (one keystroke's filtering, relayout and paint)
//   items_bench rss DIR N          the resident memory with the project open and its list painted
//   items_bench rss-minimal        the resident memory of a bare widgets window, painted
//
// With TL_BENCH_STAGES set, rss and path-rss also print the memory at each stage (started, desk shown, status
// loaded, project open, after malloc_trim), to see where it goes, and what each mapped file and
// anonymous mapping holds resident once the project is open; it then ends without clean-up, so that
// a heap profiler run over it (heaptrack) reports what the open project holds as never freed. With
// TL_BENCH_ARENAS set as well, it ends with malloc_info of every heap.
// scripts/bench-workspace runs them and prints the ratios.

#include "RealPath.h"
#include "Store.h"

#include "client/Client.h"
#include "model/Model.h"
#include "platform/Heap.h"
#include "platform/MemoryHttp.h"
#include "platform/MemoryPlatform.h"
#include "screens/items/ItemList.h"
#include "screens/shell/AccountPage.h"
#include "screens/shell/Desk.h"
#include "vault/Vault.h"
#include "work/OpenProject.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tl;
using namespace tl::bench;
using namespace Qt::Literals::StringLiterals;

namespace {

// A quick typist's pace in the find field.
constexpr std::chrono::milliseconds keyGap{60};
// What is typed: "item 0" finds a sixteenth of the titles ("Item 0abcd"), "item 00" a 256th.
const QString findQuery = u"item 00"_s;

// A window on a memory platform whose scripted network answers the status.
struct Window {
    MemoryPlatform platform;
    MemoryHttp *http;
    screens::Desk desk;
    Status status;
    QByteArray answer;

    Window(const QString &dir, int n)
        : platform(dir, std::make_unique<MemoryHttp>()), http(static_cast<MemoryHttp *>(&platform.http())),
          desk(platform, screens::AccountPage(QUrl(u"http://127.0.0.1:9/account"_s))) {
        Client::setBase(QUrl(u"http://127.0.0.1:9/v1/"_s));
        Client::setNetwork(http);
        answer = statusJson(statusOf(vaultIn(dir), n));
        desk.resize(1050, 765);
        desk.show();
        QApplication::processEvents();
        Model &m = desk.model();
        m.session().setClient(Client{u"0123456789abcdef"_s});
        m.setSelected(Project{project, u"Many items"_s, mode, true, true});
        m.setDetailsVisible(false);
        platform.keys.items.clear();
        printStage("desk shown");
        // The status as the application loads it: answered by the network, decoded by the client.
        http->respond(200, answer);
        m.run([&m](Cancel cancel) { return refresh(m, cancel); });
        spinUntil([&m] { return !m.busy(); });
        if (!m.state()) {
            std::fprintf(stderr, "no status: %s\n", qPrintable(m.message()));
            std::exit(1);
        }
        status = *m.state();
        m.keys().store(keyID(m), root);
        QApplication::processEvents();
    }

    Model &m() { return desk.model(); }

    // Opens the project with the key stored here and waits for the first paint of the item list.
    double open() {
        m().setVault(std::nullopt);
        m().setLocal({});
        QApplication::processEvents();
        // The workspace of the last repetition goes now, as it would when the event loop comes back to it.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m().setOpening(Opening(true, false, Keys::Availability::stored));
        // The first paint of the item list's viewport, wherever in a turn of the event loop it comes.
        bool painted = false;
        struct Filter : QObject {
            bool *painted;
            explicit Filter(bool *p) : painted(p) {}
            bool eventFilter(QObject *watched, QEvent *event) override {
                if (event->type() == QEvent::Paint && watched->parent() &&
                    watched->parent()->objectName() == u"items"_s)
                    *painted = true;
                return false;
            }
        } filter(&painted);
        QApplication::instance()->installEventFilter(&filter);
        if (qEnvironmentVariableIsSet("TL_BENCH_STAGES")) {
            QElapsedTimer busy;
            busy.start();
            m().setBusy(true);
            const double on = double(busy.nsecsElapsed()) / 1e6;
            m().setBusy(false);
            QApplication::processEvents();
            std::printf("busy on %.1f ms, and off again %.1f ms\n", on, double(busy.nsecsElapsed()) / 1e6 - on);
        }
        QElapsedTimer clock;
        clock.start();
        double vaultAt = 0, builtAt = 0;
        const QMetaObject::Connection vaultSet =
            QObject::connect(&m(), &Model::vaultChanged, [&] { vaultAt = double(clock.nsecsElapsed()) / 1e6; });
        m().run([this](Cancel cancel) { return unlock(m(), cancel); });
        QElapsedTimer idle;
        spinUntil([&] {
            if (builtAt == 0 && desk.findChild<screens::ItemList *>())
                builtAt = double(clock.nsecsElapsed()) / 1e6;
            // Opened, or not opened at all.
            if (!m().busy() && !idle.isValid())
                idle.start();
            return (painted && !m().busy()) || (idle.isValid() && idle.elapsed() > 2000);
        });
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        QObject::disconnect(vaultSet);
        QApplication::instance()->removeEventFilter(&filter);
        if (qEnvironmentVariableIsSet("TL_BENCH_STAGES"))
            std::printf("vault set at %.1f ms, list built at %.1f ms, painted at %.1f ms\n", vaultAt, builtAt, ms);
        if (!painted) {
            std::fprintf(stderr, "the item list was never painted\n");
            std::exit(1);
        }
        if (!m().vault() || m().local().size() != status.assets->size()) {
            std::fprintf(stderr, "the project did not open: %s\n", qPrintable(m().message()));
            std::exit(1);
        }
        return ms;
    }

    // The longest gap between two turns of the event loop over this many milliseconds with nothing to
    // do: what the machine itself adds (another process on the core, the scheduler).
    static double idleStall(qint64 ms) {
        QElapsedTimer clock;
        qint64 last = 0, longest = 0;
        QTimer probe;
        probe.setInterval(0);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        probe.start();
        while (clock.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        return double(longest) / 1e6;
    }

    // Types query into "Find an item" and deletes it again, one key every keyGap as a quick typist does;
    // the longest gap between two turns of the event loop meanwhile.
    double findStall(const QString &query) {
        auto *list = desk.findChild<screens::ItemList *>();
        QLineEdit *find = list->findField();
        find->setFocus(Qt::ShortcutFocusReason);
        QStringList keys;
        for (const QChar c : query)
            keys.append(QString(c));
        for (qsizetype i = 0; i < query.size(); ++i)
            keys.append(QString());
        QElapsedTimer clock;
        qint64 last = 0, longest = 0;
        QTimer probe;
        probe.setInterval(0);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        QTimer typist;
        typist.setInterval(keyGap);
        qsizetype typed = 0;
        QObject::connect(&typist, &QTimer::timeout, [&] {
            if (typed == keys.size()) {
                typist.stop();
                return;
            }
            const QString text = keys[typed++];
            const int key = text.isEmpty() ? Qt::Key_Backspace : Qt::Key_unknown;
            QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
            QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
            QApplication::sendEvent(find, &down);
            QApplication::sendEvent(find, &up);
        });
        clock.start();
        probe.start();
        typist.start();
        spinUntil([&] { return !typist.isActive(); });
        // The last key's paint.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        probe.stop();
        if (!find->text().isEmpty() || list->items()->rowCount() != status.assets->size()) {
            std::fprintf(stderr, "typing into the find field went wrong\n");
            std::exit(1);
        }
        return double(longest) / 1e6;
    }

    // A refresh of the unchanged project: the longest gap between two turns of the event loop meanwhile.
    double refreshStall(qint64 *took = nullptr) {
        http->respond(200, answer);
        QElapsedTimer clock;
        qint64 last = 0, longest = 0;
        QTimer probe;
        probe.setInterval(0);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        probe.start();
        m().run([this](Cancel cancel) { return refresh(m(), cancel); });
        spinUntil([&] { return !m().busy(); });
        // The list takes the reloaded status on the next turn.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        probe.stop();
        if (took)
            *took = clock.elapsed();
        if (!m().message().startsWith(checkedAtText)) {
            std::fprintf(stderr, "the refresh failed: %s\n", qPrintable(m().message()));
            std::exit(1);
        }
        return double(longest) / 1e6;
    }
};

} // namespace

int main(int argc, char **argv) {
    // As the application starts, for the bare window too.
    keepHeapsTrimmed();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    const QString what = args.value(1);
    const QString dir = args.value(2);
    const int n = args.value(3).toInt();

    if (what == u"prepare"_s)
        return prepare(dir, n);
    if (what == u"path"_s)
        return realPath(dir, n, std::max(1, args.value(4).toInt()));
    if (what == u"path-rss"_s)
        return realPathMemory(dir, n);

    if (what == u"rss-minimal"_s) {
        QWidget window;
        window.resize(1050, 765);
        auto *label = new QLabel(u"Tessaloom"_s, &window);
        label->move(20, 20);
        window.show();
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        std::printf("rss_minimal_kb %ld\n", residentKilobytes());
        printStage("bare window");
        printMappings();
        return 0;
    }

    if (what == u"rss"_s) {
        printStage("started");
        Window window(dir, n);
        printStage("status loaded");
        // The answer is the network's, not the application's to keep.
        window.answer = QByteArray();
        window.open();
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        std::printf("rss_project_kb %ld\n", residentKilobytes());
        printStage("project open");
        printMappings();
        if (qEnvironmentVariableIsSet("TL_BENCH_STAGES")) {
            malloc_trim(0);
            // Each heap's size and free blocks: many small free blocks are holes that keep pages resident.
            if (qEnvironmentVariableIsSet("TL_BENCH_ARENAS"))
                malloc_info(0, stdout);
            printStage("malloc_trim");
            std::fflush(stdout);
            std::_Exit(0);
        }
        return 0;
    }

    if (what == u"open"_s) {
        const int reps = std::max(1, args.value(4).toInt());
        Window window(dir, n);
        std::vector<double> opens, histories, stalls, idles;
        int lookups = 0;
        for (int rep = 0; rep < reps; ++rep) {
            // Alternating, so that a change in the machine's load falls on both.
            QElapsedTimer clock;
            clock.start();
            const Vault fresh = vaultIn(dir);
            const qsizetype listed = fresh.history().size();
            histories.push_back(double(clock.nsecsElapsed()) / 1e6);
            if (listed != n)
                return 1;
            if (qEnvironmentVariableIsSet("TL_BENCH_STAGES")) {
                QElapsedTimer worker;
                worker.start();
                const Vault other = vaultIn(dir);
                QFuture<QList<Asset>> read = localHistory(other);
                read.waitForFinished();
                std::printf("history on a worker: %.1f ms\n", double(worker.nsecsElapsed()) / 1e6);
            }
            opens.push_back(window.open());
            auto *list = window.desk.findChild<screens::ItemList *>();
            const int before = list->items()->lookups();
            qint64 took = 0;
            stalls.push_back(window.refreshStall(&took));
            lookups += list->items()->lookups() - before;
            idles.push_back(Window::idleStall(std::max<qint64>(took, 50)));
        }
        std::printf("history_ms %.2f\nopen_paint_ms %.2f\nrefresh_stall_ms %.2f\nidle_stall_ms %.2f\n"
                    "refresh_list_decrypts %d\n",
                    median(histories), median(opens), median(stalls), median(idles), lookups);
        return 0;
    }

    if (what == u"find"_s) {
        const int reps = std::max(1, args.value(4).toInt());
        Window window(dir, n);
        window.open();
        std::vector<double> stalls, idles;
        for (int rep = 0; rep < reps; ++rep) {
            QElapsedTimer clock;
            clock.start();
            stalls.push_back(window.findStall(findQuery));
            idles.push_back(Window::idleStall(std::max<qint64>(clock.elapsed(), 50)));
        }
        std::printf("find_keystroke_stall_ms %.2f\nfind_idle_stall_ms %.2f\n", median(stalls), median(idles));
        return 0;
    }

    std::fprintf(stderr, "usage: items_bench prepare|path|path-rss|open|find|rss DIR N [REPS] | rss-minimal\n");
    return 2;
}
