// SPDX-License-Identifier: GPL-3.0-or-later
// Project home's list with many projects, on the offscreen platform: the list builds only the rows near
// its view, so showing it, scrolling it and filtering it stay far below building a row for every project
// (BM_EveryRowBuilt, what a list without lazy rows would pay on every change). "rows" is the number of
// row widgets that exist afterwards.

#include "model/Model.h"
#include "platform/MemoryPlatform.h"
#include "screens/home/ProjectHome.h"
#include "screens/home/ProjectList.h"
#include "screens/theme/Theme.h"

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace tl;
using namespace tl::screens;

QList<Project> projects(int count) {
    QList<Project> list;
    for (int index = 0; index < count; ++index)
        list.append({u"ws-%1"_s.arg(index, 32, 16, QChar(u'0')), u"Project %1"_s.arg(index),
                     index % 4 == 0 ? storageLegacy : storageHybrid, index % 3 == 0, index % 7 != 0});
    return list;
}

// A window-sized host with the screens' theme, as the desk gives it.
std::unique_ptr<QWidget> host() {
    auto window = std::make_unique<QWidget>();
    window->resize(820, 640);
    theme::install(window.get());
    window->show();
    return window;
}

ProjectRow::Actions noActions() {
    return {[](const Project &) {}, [](const Project &) {}, [](const Project &) {}};
}

void settle() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

ProjectList *shownList(QWidget *window, const QList<Project> &list) {
    auto *view = new ProjectList(noActions(), window);
    view->resize(window->size());
    view->show();
    view->setProjects(list);
    return view;
}

void BM_ListShown(benchmark::State &state) {
    const QList<Project> list = projects(int(state.range(0)));
    auto window = host();
    int rows = 0;
    for (auto _ : state) {
        ProjectList *view = shownList(window.get(), list);
        settle();
        rows = view->builtRows();
        delete view;
    }
    state.counters["rows"] = rows;
}

void BM_ListScrolledThrough(benchmark::State &state) {
    const QList<Project> list = projects(int(state.range(0)));
    auto window = host();
    int rows = 0;
    for (auto _ : state) {
        ProjectList *view = shownList(window.get(), list);
        QScrollBar *bar = view->verticalScrollBar();
        for (int at = 0; at <= bar->maximum(); at += view->viewport()->height())
            bar->setValue(at);
        settle();
        rows = view->builtRows();
        delete view;
    }
    state.counters["rows"] = rows;
}

void BM_FilterKeystroke(benchmark::State &state) {
    QTemporaryDir folder;
    MemoryPlatform platform(folder.path());
    Model model(platform);
    model.session().setProjects(projects(int(state.range(0))));
    auto window = host();
    auto *home = new ProjectHome(model, Client{}, AccountPage{}, ProjectHome::Page::home(), window.get());
    home->resize(window->size());
    home->show();
    settle();
    // Two queries in turn, as typing and deleting one letter does.
    bool longer = false;
    for (auto _ : state) {
        home->setQuery(longer ? u"project 1"_s : u"project "_s);
        longer = !longer;
        settle();
    }
    state.counters["rows"] = home->projectList()->builtRows();
    delete home;
}

// The floor a list without lazy rows pays: one row widget per project.
void BM_EveryRowBuilt(benchmark::State &state) {
    const QList<Project> list = projects(int(state.range(0)));
    auto window = host();
    for (auto _ : state) {
        auto *column = new QWidget(window.get());
        for (const Project &project : list)
            new ProjectRow(project, noActions(), column);
        column->show();
        settle();
        delete column;
    }
    state.counters["rows"] = double(list.size());
}

BENCHMARK(BM_ListShown)->Arg(100)->Arg(400)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListScrolledThrough)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterKeystroke)->Arg(400)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveryRowBuilt)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
