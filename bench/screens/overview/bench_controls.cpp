// SPDX-License-Identifier: GPL-3.0-or-later
// The project controls of a large project: the first show of the panel (its read and decoding
// included), a read that changes the label of one item, and as their floor the decoding of the same
// directory alone. Groups start closed, so the panel's cost should grow with the number of groups it
// lists, not with what they would hold when opened.

#include "client/Client.h"
#include "model/Model.h"
#include "platform/MemoryHttp.h"
#include "platform/MemoryPlatform.h"
#include "screens/overview/ProjectControls.h"
#include "screens/theme/Theme.h"
#include "vault/Json.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

using namespace tl;
using namespace Qt::Literals::StringLiterals;

namespace {

// Desk selects this project on the model, and both panel benchmarks build their panel for it, so
// the model and the panel agree on which project is open.
const Project project{u"ws-0123456789abcdef0123456789abcdef"_s, u"Harbour"_s, u"hybrid"_s, true, true};
constexpr int people = 8;

// Pads the decimal number on the left to 32 characters, so id(12, u'a') is thirty letters a
// followed by 12. The pad also keeps the kinds apart: people use 0, folders f and items a, so item
// 3 and folder 3 never share an id.
QString id(int number, char16_t pad) { return u"%1"_s.arg(number, 32, 10, QChar(pad)); }

// folders folders, items items (every third filed, every fifth a credential, every seventh an AI
// output, every fourth labelled), and one limit per person; relabelled renames the first item.
QByteArray directory(int folders, int items, bool relabelled = false) {
    json::Array members, folderList, itemList, limits;
    for (int i = 0; i < people; ++i) {
        members.emplace_back(json::Object{
            {u"id"_s, id(i, u'0')}, {u"email"_s, u"person%1@example.com"_s.arg(i)}, {u"contributor"_s, i % 2 == 0}});
        // The remainder by folders spreads the limits over the folders, so folders must be above
        // zero. With 30 folders, person 7 is limited in folder 7.
        limits.emplace_back(
            json::Object{{u"person"_s, id(i, u'0')}, {u"scope"_s, id(i % folders, u'f')}, {u"level"_s, 1}});
    }
    for (int f = 0; f < folders; ++f)
        folderList.emplace_back(json::Object{{u"id"_s, id(f, u'f')}, {u"label"_s, u"Folder %1"_s.arg(f + 1)}});
    for (int i = 0; i < items; ++i) {
        json::Object item{{u"id"_s, id(i, u'a')},
                          {u"kind"_s, i % 5 == 0 ? u"vault"_s : u"context"_s},
                          {u"updated"_s, u"2025-03-14 09:26:53 UTC"_s},
                          {u"output"_s, i % 7 == 0},
                          {u"revision"_s, qint64(1 + i % 4)}};
        // An item that is not filed carries an explicit null rather than lacking the key. With 30
        // folders and 120 items, 40 items are filed, but their numbers are multiples of 3, so they
        // share only 10 folders: item 33 goes to folder 3.
        item.set(u"folder"_s, i % 3 == 0 ? json::Value(id(i % folders, u'f')) : json::Value());
        QString label = u"Label %1"_s.arg(i);
        if (i == 0 && relabelled)
            label = u"Renamed"_s;
        // Item 0 is among the labelled ones, since 0 % 4 is 0; the renamed label would otherwise
        // be dropped here.
        item.set(u"label"_s, i % 4 == 0 ? json::Value(label) : json::Value());
        itemList.emplace_back(std::move(item));
    }
    return json::write(json::Object{{u"people"_s, std::move(members)},
                                    {u"folders"_s, std::move(folderList)},
                                    {u"items"_s, std::move(itemList)},
                                    {u"limits"_s, std::move(limits)}});
}

// Deferred deletions are sent by hand because processEvents, called outside a running exec(), does
// not deliver them. There is no time limit, so done has to come true.
void spin(const std::function<bool()> &done) {
    while (!done()) {
        QApplication::processEvents(QEventLoop::AllEvents);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The order of the members matters: platform takes its path from folder and model takes platform.
// In reverse, host and the panels parented to it are destroyed before the model they use.
struct Desk {
    Desk() : platform(folder.path()), model(platform) {
        Client::setBase(QUrl(u"http://127.0.0.1:9/v1/"_s));
        Client::setNetwork(&http);
        model.session().setClient(Client{u"a0"_s.repeated(32)});
        model.setSelected(project);
        host.resize(780, 900);
        screens::theme::install(&host);
        host.show();
    }
    // The client's network pointer is static and refers to the member http, so it is cleared
    // before http is destroyed.
    ~Desk() { Client::setNetwork(nullptr); }

    QTemporaryDir folder;
    MemoryPlatform platform;
    Model model;
    MemoryHttp http;
    QWidget host;
};

void firstShow(benchmark::State &state) {
    const QByteArray answer = directory(int(state.range(0)), int(state.range(1)));
    Desk desk;
    for (auto _ : state) {
        // Scripted before the panel exists, because the panel reads its directory without being
        // asked to.
        desk.http.respond(200, answer);
        auto *panel = new screens::ProjectControls(desk.model, *desk.model.session().client(), project, &desk.host);
        panel->show();
        spin([panel] { return panel->directory().has_value(); });
        // Tearing the panel down, with the deletions it posted, stays outside the measured time.
        state.PauseTiming();
        delete panel;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void oneItemChanged(benchmark::State &state) {
    const QByteArray plain = directory(int(state.range(0)), int(state.range(1)));
    const QByteArray renamed = directory(int(state.range(0)), int(state.range(1)), true);
    Desk desk;
    desk.http.respond(200, plain);
    auto *panel = new screens::ProjectControls(desk.model, *desk.model.session().client(), project, &desk.host);
    panel->show();
    spin([panel] { return panel->directory().has_value(); });
    bool flip = false;
    for (auto _ : state) {
        // Alternating makes each read differ from the one before: the first iteration brings the
        // renamed item, the second the plain label again.
        flip = !flip;
        desk.http.respond(200, flip ? renamed : plain);
        panel->refresh();
        spin([&desk] { return !desk.model.busy(); });
    }
    delete panel;
}

void decodingFloor(benchmark::State &state) {
    const QByteArray answer = directory(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ProjectDirectory::fromJson(json::parseObject(answer)));
}

// Four pairs of folders and items, 30 or 100 by 120 or 1000, so the cost of groups can be told
// from the cost of items.
BENCHMARK(firstShow)->ArgsProduct({{30, 100}, {120, 1000}})->Unit(benchmark::kMillisecond);
BENCHMARK(oneItemChanged)->ArgsProduct({{30, 100}, {120, 1000}})->Unit(benchmark::kMillisecond);
BENCHMARK(decodingFloor)->ArgsProduct({{30, 100}, {120, 1000}})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Set before QApplication is constructed, which is when Qt chooses its platform plugin; a
    // value from the environment wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
