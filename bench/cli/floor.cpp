// SPDX-License-Identifier: GPL-3.0-or-later
// cli_bench_floor SERVICE PROJECT ITEM: the least a terminal command that shows one item of PROJECT must
// do, as one process, for scripts/bench-cli to measure `items` and `show` against. It starts as
// tessaloom-cli starts (the same libraries, platform and model), looks the remembered login up in the key
// store and resumes it (the one request that any call to the service needs), makes the project's status
// call, looks the project's key up in the key store, reads the store's index file, and reads and decrypts
// ITEM's newest revision. It prints that revision's title; exit 1 with the reason on failure.

#include "cli/OnlineSession.h"
#include "client/Client.h"
#include "model/Keys.h"
#include "platform/Quiet.h"
#include "vault/StoreIndex.h"
#include "vault/Vault.h"
#include "vault/VaultKeys.h"

#include <QCoreApplication>

#include <cstdio>
#include <optional>

using namespace tl;
using namespace Qt::Literals::StringLiterals;

namespace {

QCoro::Task<void> showOne(Model &model, QString project, QString item, QString &title, Cancel cancel) {
    const std::optional<SavedLogin> saved = model.logins().load();
    if (!saved)
        throw Problem(u"No remembered login."_s);
    const Client::Resumed resumed = co_await Client::resume(*saved, cancel);
    cancel.check();
    const Client client = co_await resumed.challenge.member(cancel);
    cancel.check();
    const Status status = co_await client.status(project, cancel);
    cancel.check();

    const crypto::Secret root(model.keys().load(project + u'.' + status.person));
    const std::optional<Vault> vault =
        Vault::existing(project, status.mode, status.person, root.bytes(), model.stores());
    if (!vault)
        throw Problem(u"The project was not opened here."_s);
    if (!VaultParts::of(*vault).index->load(vault->folder()))
        throw Problem(u"The store has no index file."_s);
    std::optional<Asset> newest;
    for (const Asset &asset : status.assets.value_or(QList<Asset>()))
        if (asset.item == item && (!newest || asset.revision > newest->revision))
            newest = asset;
    if (!newest)
        throw Problem(u"No such item."_s);
    title = vault->stored(*newest).title;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fputs("usage: cli_bench_floor SERVICE PROJECT ITEM\n", stderr);
        return 2;
    }
    silenceDiagnostics();
    QCoreApplication application(argc, argv);
    const QString project = QString::fromLocal8Bit(argv[2]), item = QString::fromLocal8Bit(argv[3]);
    try {
        cli::OnlineSession session(QString::fromLocal8Bit(argv[1]));
        QString title;
        session.perform([&](Cancel cancel) { return showOne(session.model(), project, item, title, cancel); });
        std::printf("%s\n", title.toUtf8().constData());
    } catch (const Failure &failure) {
        std::fprintf(stderr, "cli_bench_floor: %s\n", failure.text().toUtf8().constData());
        return 1;
    }
    return 0;
}
