// SPDX-License-Identifier: GPL-3.0-or-later
#include "RealPath.h"

#include "Store.h"

#include "client/Client.h"
#include "model/Model.h"
#include "platform/MemoryPlatform.h"
#include "screens/overview/ProjectControls.h"
#include "screens/shell/AccountPage.h"
#include "screens/shell/Desk.h"
#include "work/OpenProject.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace tl::bench {

namespace {

// The service, answering each call by its path as the development service would for this project.
// Timed, its answers are written beforehand, as another process would have them ready; measuring
// memory, they are written when asked for, so that what it holds is not counted as the window's.
class Service : public HttpSession {
public:
    QString dir;
    int n = 0;
    std::optional<QByteArray> status, directory;

    void prepare() {
        const Status ready = statusOf(vaultIn(dir), n);
        status = statusJson(ready);
        directory = directoryJson(ready);
    }

    QCoro::Task<HttpResponse> post(HttpRequest request, Cancel cancel) override {
        cancel.check();
        const QString path = request.url.path();
        HttpResponse response;
        response.status = 200;
        response.body = "{}";
        if (path.endsWith(u"/account/directory"_s))
            response.body = directory ? *directory : directoryJson(statusOf(vaultIn(dir), n));
        else if (path.endsWith(u"/status"_s))
            response.body = status ? *status : statusJson(statusOf(vaultIn(dir), n));
        co_return response;
    }
};

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

// What one stage took: from the click to the end of the paint it waits for, and the longest gap
// between two turns of the event loop meanwhile.
struct Stage {
    double ms = 0;
    double stall = 0;
};

// Paints of the widgets that pass a test, from the moment it is installed.
struct Paints : QObject {
    std::function<bool(QObject *)> counts;
    bool seen = false;
    explicit Paints(std::function<bool(QObject *)> test) : counts(std::move(test)) {
        QApplication::instance()->installEventFilter(this);
    }
    ~Paints() override { QApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && !seen && counts(watched))
            seen = true;
        return false;
    }
};

struct Window {
    MemoryPlatform platform;
    Service *service;
    screens::Desk desk;

    Window(const QString &dir, int n)
        : platform(dir, std::make_unique<Service>()), service(static_cast<Service *>(&platform.http())),
          desk(platform, screens::AccountPage(QUrl(u"http://127.0.0.1:9/account"_s))) {
        Client::setBase(QUrl(u"http://127.0.0.1:9/v1/"_s));
        Client::setNetwork(service);
        service->dir = dir;
        service->n = n;
        desk.resize(1050, 765);
        desk.show();
        Model &m = desk.model();
        // Signed in, with the project's key in the key store.
        m.keys().store(project + u'.' + person, root);
        m.session().setClient(Client{token});
        m.session().setProjects(QList<Project>{Project{project, projectName, mode, true, true}});
        spinUntil([this] { return desk.screen() == screens::Desk::Screen::home; });
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
    }

    Model &m() { return desk.model(); }

    template <typename T>
    T *named(const QString &name) {
        for (T *widget : desk.findChildren<T *>())
            if (widget->isVisible() && widget->accessibleName() == name)
                return widget;
        return nullptr;
    }

    // Clicks widget and turns the event loop until painted holds, timing both.
    Stage click(QWidget *widget, const std::function<bool()> &painted) {
        Stage stage;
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
        QTest::mouseClick(widget, Qt::LeftButton);
        QElapsedTimer limit;
        limit.start();
        spinUntil([&] { return painted() || limit.elapsed() > 120000; });
        stage.ms = double(clock.nsecsElapsed()) / 1e6;
        const qint64 now = clock.nsecsElapsed();
        stage.stall = double(std::max(longest, now - last)) / 1e6;
        if (!painted())
            fail("the stage never painted");
        return stage;
    }

    // "Open" on the project's row, until the overview has painted its items.
    Stage openOverview() {
        auto *open = named<QPushButton>(u"Open "_s + projectName);
        if (!open)
            fail("project home shows no Open");
        Paints paints([this](QObject *watched) {
            auto *panel = desk.findChild<screens::ProjectControls *>();
            return panel && panel->directory() && watched->objectName() == u"itemGroup"_s;
        });
        return click(open, [&] { return paints.seen; });
    }

    // "Project files" in the sidebar, until the item list has painted the open project.
    Stage openFiles(qsizetype n) {
        QWidget *files = named<QWidget>(u"Project files"_s);
        if (!files)
            fail("the sidebar shows no Project files");
        Paints paints(
            [](QObject *watched) { return watched->parent() && watched->parent()->objectName() == u"items"_s; });
        // With TL_BENCH_STAGES: when the status came and when the project opened.
        QElapsedTimer since;
        since.start();
        double stateAt = 0, vaultAt = 0;
        const QMetaObject::Connection state = QObject::connect(&m(), &Model::stateChanged, [&] {
            if (stateAt == 0)
                stateAt = double(since.nsecsElapsed()) / 1e6;
        });
        const QMetaObject::Connection vault =
            QObject::connect(&m(), &Model::vaultChanged, [&] { vaultAt = double(since.nsecsElapsed()) / 1e6; });
        const Stage stage =
            click(files, [&] { return paints.seen && !m().busy() && m().vault() && m().local().size() == n; });
        QObject::disconnect(state);
        QObject::disconnect(vault);
        if (qEnvironmentVariableIsSet("TL_BENCH_STAGES"))
            std::printf("status at %.1f ms, project open at %.1f ms, list painted at %.1f ms\n", stateAt, vaultAt,
                        stage.ms);
        return stage;
    }

    // "Projects" in the sidebar: the project locks and project home shows again.
    void backHome() {
        QWidget *projects = named<QWidget>(u"Projects"_s);
        if (!projects)
            fail("the sidebar shows no Projects");
        QTest::mouseClick(projects, Qt::LeftButton);
        spinUntil([this] { return desk.screen() == screens::Desk::Screen::home && !m().busy(); });
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void settle() {
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
    }
};

} // namespace

int realPath(const QString &dir, int n, int reps) {
    Window window(dir, n);
    window.service->prepare();
    std::vector<double> histories, overviews, files, overviewStalls, filesStalls;
    for (int rep = 0; rep < reps; ++rep) {
        QElapsedTimer clock;
        clock.start();
        const Vault fresh = vaultIn(dir);
        if (fresh.history().size() != n)
            fail("the store does not hold every item");
        histories.push_back(double(clock.nsecsElapsed()) / 1e6);
        const Stage overview = window.openOverview();
        window.settle();
        const Stage list = window.openFiles(n);
        window.settle();
        overviews.push_back(overview.ms);
        overviewStalls.push_back(overview.stall);
        files.push_back(list.ms);
        filesStalls.push_back(list.stall);
        window.backHome();
    }
    std::printf("history_ms %.2f\noverview_ms %.2f\nfiles_ms %.2f\noverview_stall_ms %.2f\nfiles_stall_ms %.2f\n",
                median(histories), median(overviews), median(files), median(overviewStalls), median(filesStalls));
    return 0;
}

int realPathMemory(const QString &dir, int n) {
    printStage("started");
    Window window(dir, n);
    const long home = residentKilobytes();
    printStage("project home");
    window.openOverview();
    window.settle();
    const long overview = residentKilobytes();
    printStage("overview");
    window.openFiles(n);
    window.settle();
    const long files = residentKilobytes();
    printStage("item list");
    printMappings();
    std::printf("rss_home_kb %ld\nrss_overview_kb %ld\nrss_files_kb %ld\n", home, overview, files);
    return 0;
}

} // namespace tl::bench
