// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Two or more machines, each a model on its own memory platform and stores folder, signed in to the
// development service on a free loopback port. Every step goes through the model's runner, as the
// screens start it, and is awaited until busy goes false.

#include "client/Client.h"
#include "model/Model.h"
#include "platform/MemoryPlatform.h"
#include "support/Await.h"
#include "support/DevService.h"
#include "vault/Encoding.h"
#include "vault/Vault.h"
#include "work/Items.h"
#include "work/OpenProject.h"
#include "work/Sharing.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

// Readable QString values in failure messages.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace tl::test {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

inline const QString password = QStringLiteral("correct horse battery");
inline const QString policyRefusedText = QStringLiteral("Storage policy does not allow this copy.");
inline const QString sendCompletedText =
    QStringLiteral("Send completed. Check the acknowledgement before assuming receipt.");
inline const QString receiveCompletedText = QStringLiteral("Receive completed. ");
inline const QString askToReceiveText =
    QStringLiteral("Ask your teammate to click Receive, then send again within 18 seconds.");
// A pull waits for the sender at most this long on the service; every bound below is longer.
inline constexpr int relaySeconds = 8;
inline constexpr auto stepLimit = 20s;

// One machine: its own application support folder (and so its own stores), key store and model.
struct Machine {
    QTemporaryDir support;
    std::unique_ptr<MemoryPlatform> platform;
    std::unique_ptr<Model> model;
    QString email;
    QString recoveryKey; // the key generated on this machine, when it generated one

    Machine() {
        platform = std::make_unique<MemoryPlatform>(support.path());
        model = std::make_unique<Model>(*platform);
    }

    Model &m() const { return *model; }
    const Vault &vault() const { return *model->vault(); }
    const Client &client() const { return *model->session().client(); }
};

// Every file below a folder, by relative path and digest of its bytes: what "nothing was written" is
// compared against.
inline QStringList snapshot(const QString &folder) {
    QStringList files;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        const QString content = file.open(QIODevice::ReadOnly) ? digest(file.readAll()) : u"(unreadable)"_s;
        files.append(root.relativeFilePath(path) + u' ' + content);
    }
    files.sort();
    return files;
}

inline QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class Machines : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        DevService::Lifetimes lifetimes;
        lifetimes.relayWait = relaySeconds;
        service = new DevService(lifetimes);
    }
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }

    void SetUp() override {
        // Each test has its own people: an authenticator code counts only once per account.
        const QString tag = QString::number(++accounts);
        owner.email = u"owner"_s + tag + u"@example.com"_s;
        member.email = u"member"_s + tag + u"@example.com"_s;
        service->addAccount(owner.email, password);
        service->addAccount(member.email, password);
        Client::setBase(QUrl(service->baseUrl()));
        // One HTTP session for the process, as in the application.
        Client::setNetwork(&owner.platform->http());
    }

    void TearDown() override {
        owner.model.reset();
        member.model.reset();
        fresh.model.reset();
        // Lets aborted replies and ended coroutines finish before the session goes.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        Client::setNetwork(nullptr);
    }

    // Starts operation as a click would and waits until the model is no longer busy; its message.
    static QString click(Machine &machine, Model::Operation operation) {
        machine.m().run(std::move(operation));
        EXPECT_TRUE(spinUntil([&] { return !machine.m().busy(); }, stepLimit)) << "the operation did not end";
        return machine.m().message();
    }
    static QString act(Machine &machine, const QString &action) {
        return click(machine, [&machine, action](Cancel cancel) { return tl::act(machine.m(), action, cancel); });
    }
    static QString refresh(Machine &machine) {
        return click(machine, [&machine](Cancel cancel) { return tl::refresh(machine.m(), cancel); });
    }

    // Password step, then the code step with the account's current code (or the next step's, for a
    // second machine of an account that has signed in during this step).
    static void signIn(Machine &machine, bool nextCode = false) {
        Model &model = machine.m();
        model.form().setEmail(machine.email);
        model.form().setPassword(password);
        ASSERT_EQ(click(machine, [&model](Cancel cancel) { return model.signIn(cancel); }), enterCodeText);
        model.form().setCode(service->code(machine.email, nextCode));
        ASSERT_EQ(click(machine, [&model](Cancel cancel) { return model.signIn(cancel); }), QString());
        ASSERT_TRUE(model.session().client());
    }

    // The project as the machine's session lists it, selected.
    static Project select(Machine &machine, const QString &id) {
        const QList<Project> listed = await(machine.client().list());
        machine.m().session().setProjects(listed);
        for (const Project &project : listed)
            if (project.id == id) {
                machine.m().setSelected(project);
                return project;
            }
        ADD_FAILURE() << "project " << id.toStdString() << " is not listed for " << machine.email.toStdString();
        return {};
    }

    // The owner creates a project of this storage mode and selects it.
    Project create(const QString &mode) {
        const QString name = u"Road "_s + mode;
        const QString id = await(owner.client().createProject(mode, name));
        return select(owner, id);
    }

    // The owner invites the member, who joins with the key from the service's outbox.
    Project join(const Project &project) {
        await(owner.client().invite(member.email, project));
        QString key;
        for (const DevService::Invitation &invitation : service->outbox())
            if (invitation.email == member.email)
                key = invitation.key;
        EXPECT_FALSE(key.isEmpty()) << "no invitation in the outbox";
        const std::optional<QString> joined = await(member.client().joinProject(key));
        EXPECT_EQ(joined, project.id);
        return select(member, project.id);
    }

    // First visit on this machine: "Create my recovery key", shown and confirmed as saved, "Open project".
    static void openWithNewKey(Machine &machine, const Project &project) {
        Model &model = machine.m();
        ASSERT_EQ(click(machine, [&model, project](Cancel cancel) { return openProject(model, project, cancel); }),
                  QString());
        ASSERT_EQ(model.opening().stage, Opening::Stage::start);
        Opening opening = model.opening();
        opening.generate();
        opening.accessed = true;
        opening.savedCopy = true;
        machine.recoveryKey = opening.generated;
        model.setOpening(opening);
        ASSERT_EQ(click(machine, [&model](Cancel cancel) { return unlock(model, cancel); }), openKeySavedText);
        ASSERT_TRUE(model.vault());
    }

    // A new item of this kind, saved and announced.
    static Asset saveNew(Machine &machine, const QString &kind, const QString &title, const QString &body) {
        Model &model = machine.m();
        model.clear();
        model.draft().setKind(kind);
        editTitle(model, title);
        editBody(model, body);
        EXPECT_EQ(click(machine, [&model](Cancel cancel) { return save(model, cancel); }), savedHereText);
        return model.draft().selectedItem().value_or(Asset{});
    }
    // The next revision of the loaded item with a new body.
    static Asset saveNext(Machine &machine, const Asset &loaded, const QString &body) {
        Model &model = machine.m();
        read(model, loaded);
        editBody(model, body);
        EXPECT_EQ(click(machine, [&model](Cancel cancel) { return save(model, cancel); }), savedHereText);
        return model.draft().selectedItem().value_or(Asset{});
    }

    // The member's person id as the owner's sharing panel lists it.
    QString memberPerson() const {
        for (const Person &person : people(owner.m()))
            if (person.email == member.email)
                return person.id;
        ADD_FAILURE() << "the member is not among the owner's people";
        return {};
    }

    // The owner's sharing panel: the member picked, the member's device ID pasted and checked.
    void pickMember(const Asset &asset, const QString &device) {
        read(owner.m(), asset);
        owner.m().sharing().setPeer(memberPerson());
        owner.m().sharing().setPeerKey(device);
        owner.m().sharing().setConfirmed(true);
    }
    // "Grant 24h" for the member's device.
    void grant(const Asset &asset) {
        pickMember(asset, member.vault().device());
        EXPECT_EQ(act(owner, actionGrant), u"Grant 24h completed. "_s);
    }
    // The member's sharing panel: the revision selected, the owner's signing key pasted and checked.
    void pickSender(const Asset &asset) {
        read(member.m(), asset);
        member.m().sharing().setPeerKey(owner.vault().issuer() + u'\n');
        member.m().sharing().setConfirmed(true);
    }

    // Whether the service holds a pull of this member device for the revision, as its issuer sees it.
    bool pullWaiting(const Asset &asset, const QString &device) const {
        const json::Object ask{{u"recipient"_s, memberPerson()}, {u"device"_s, device}};
        return await(owner.client().action(owner.vault(), u"waiting"_s, asset, ask)).contains(u"challenge"_s);
    }
    // The member clicks Receive and the service holds that pull.
    void startReceive(const Asset &asset) {
        pickSender(asset);
        const QString device = member.vault().device();
        member.m().run([this](Cancel cancel) { return tl::act(member.m(), actionReceive, cancel); });
        ASSERT_TRUE(spinUntil([&] { return pullWaiting(asset, device); })) << "the service never held the pull";
    }

    // The member clicks Receive; once the service holds that pull, sender() runs on the owner's side.
    // Returns whether the member's run ended.
    bool receiveWhile(const Asset &asset, const std::function<void()> &sender) {
        startReceive(asset);
        if (::testing::Test::HasFatalFailure())
            return false;
        sender();
        return spinUntil([&] { return !member.m().busy(); }, stepLimit);
    }
    // The member clicks Receive while the owner clicks Send within the wait; the owner's message.
    QString transfer(const Asset &asset) {
        QString sent;
        EXPECT_TRUE(receiveWhile(asset, [&] {
            pickMember(asset, member.vault().device());
            sent = act(owner, actionSend);
        }));
        return sent;
    }

    // The deliveries the owner's status records for this revision, after a refresh.
    qsizetype exposures(const Asset &asset) {
        refresh(owner);
        qsizetype count = 0;
        for (const Exposure &e : owner.m().state()->exposure.value_or(QList<Exposure>()))
            if (e.item == asset.item && e.revision == asset.revision)
                ++count;
        return count;
    }

    static inline DevService *service = nullptr;
    static inline int accounts = 0;
    Machine owner;
    Machine member;
    Machine fresh; // another machine of the owner, with nothing on it
};

} // namespace tl::test
