// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One model on a memory platform, signed in to a scripted service that answers the selected project's
// status from `status`. openVault() opens the project's vault directly, as a successful unlock would.

#include "model/Model.h"
#include "platform/MemoryPlatform.h"
#include "support/Await.h"
#include "support/ScriptedServer.h"
#include "vault/Encoding.h"
#include "vault/Json.h"
#include "vault/Vault.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Readable QString values in failure messages.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace tl::test {

using namespace Qt::Literals::StringLiterals;

// A list that is not set leaves its key out of the object, while a set but empty list is written
// as []. With the status from SetUp the answer carries "assets":[] and has no grants, backups or
// members key.
inline json::Object statusJson(const Status &status) {
    json::Object object{{u"person"_s, status.person},
                        {u"mode"_s, status.mode},
                        {u"owner"_s, status.owner},
                        {u"storageConfigured"_s, status.storageConfigured}};
    if (status.assets) {
        json::Array list;
        for (const Asset &asset : *status.assets)
            list.push_back(asset.fields());
        object.set(u"assets"_s, std::move(list));
    }
    if (status.grants) {
        json::Array list;
        for (const Grant &g : *status.grants)
            list.push_back(json::Object{{u"item"_s, g.item},
                                        {u"recipient"_s, g.recipient},
                                        {u"device"_s, g.device},
                                        {u"received"_s, g.received},
                                        {u"active"_s, g.active},
                                        {u"expires"_s, g.expires}});
        object.set(u"grants"_s, std::move(list));
    }
    if (status.backups) {
        json::Array list;
        for (const Backup &b : *status.backups)
            list.push_back(json::Object{{u"item"_s, b.item}, {u"saved"_s, b.saved}, {u"revision"_s, b.revision}});
        object.set(u"backups"_s, std::move(list));
    }
    if (status.members) {
        json::Array list;
        for (const Person &p : *status.members)
            list.push_back(json::Object{{u"id"_s, p.id}, {u"email"_s, p.email}, {u"owner"_s, p.owner}});
        object.set(u"members"_s, std::move(list));
    }
    return object;
}

// The failure text of an awaited task, or "(no failure)".
inline QString failureOf(QCoro::Task<void> task) {
    // Only a Failure is turned into text. An exception of another type passes through and fails
    // the test that awaited the task.
    try {
        await(std::move(task));
    } catch (const Failure &failure) {
        return failure.text();
    }
    return u"(no failure)"_s;
}

// Spelled as failureOf() spells its result after a clean run. Change both literals together, or
// comparisons with noFailure fail although nothing went wrong.
inline const QString noFailure = QStringLiteral("(no failure)");

class WorkFixture : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    ScriptedServer server;
    std::unique_ptr<MemoryPlatform> platform;
    // Declared after the platform it is built from by reference, so that it is destroyed first
    // even without the reset in TearDown.
    std::unique_ptr<Model> model;
    Project project;
    // The answer last given to serve(), not a fixed value: announce() starts from it, so
    // announcements add up.
    Status status;
    // The key openVault() falls back on. It is drawn anew for each test, since gtest builds a new
    // fixture object per test.
    QByteArray root = random(32);
    const QString token = QString(64, u'a');

    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        platform = std::make_unique<MemoryPlatform>(tmp.filePath(u"support"_s));
        // The network and the base belong to the Client class, not to one client, so they outlast
        // a test unless they are replaced. They are set before the first Client is made below.
        Client::setNetwork(&platform->http());
        Client::setBase(server.base());
        model = std::make_unique<Model>(*platform);
        project = Project{u"ws-"_s + hex(random(16)), u"Demo"_s, u"hybrid"_s, true, true};
        status.person = hex(random(16));
        status.mode = project.storage;
        status.owner = true;
        status.storageConfigured = true;
        // A set, empty list rather than none: announce() appends through this optional and needs
        // it to hold a list.
        status.assets = QList<Asset>();
        // The answer is in place before the client and the selected project are set, so a status
        // request has a reply from then on.
        serve(status);
        model->session().setClient(Client{token});
        model->setSelected(project);
    }

    void TearDown() override {
        // The model goes while the network pointer and the platform are still valid; the pointer
        // is cleared next, as the platform it points into dies with the fixture. If a test has
        // already reset the model, this does nothing.
        model.reset();
        Client::setNetwork(nullptr);
    }

    QString path(const QString &name) const { return u"protected/"_s + project.id + u'/' + name; }

    // What the service answers to "status" from now on.
    void serve(const Status &answer) {
        status = answer;
        server.answer(path(u"status"_s), ScriptedAnswer::json(json::write(statusJson(answer))));
    }

    // An empty key means `root`, so repeated calls without one open the same project for the same
    // person under the same key. Needs the model and the project from SetUp.
    Vault openVault(const QByteArray &key = {}) {
        Vault vault(project.id, project.storage, status.person, key.isEmpty() ? root : key, model->stores(), {});
        model->setState(status);
        model->setVault(vault);
        model->setLocal(vault.history());
        return vault;
    }

    // Stores a revision in the vault's local store and returns its asset.
    Asset stored(const Vault &vault, const QString &kind, qint64 revision = 1, QString item = {},
                 const QString &title = u"Title"_s, const QString &text = u"Body"_s) {
        // No item given means a new one, so two plain calls store two items. To store a further
        // revision of one item, pass its id and the next revision number.
        if (item.isEmpty())
            item = hex(random(16));
        // The same asset goes into seal() and save(), so the sealed content and the record it is
        // stored under agree on item, kind, issuer and revision.
        const Asset asset{item, kind, vault.issuer(), revision};
        vault.save(asset, vault.seal(asset, Content{title, text}));
        model->setLocal(vault.history());
        return asset;
    }

    // Announces the asset in the status the service answers and the model holds.
    void announce(const Asset &asset) {
        // Built on a copy and then handed to both sides. The asset is appended without a look at
        // the list, so announcing it twice lists it twice.
        Status next = status;
        next.assets->append(asset);
        serve(next);
        model->setState(next);
    }
};

} // namespace tl::test
