// SPDX-License-Identifier: GPL-3.0-or-later
// Loading the project status, opening the project with a recovery key or the stored key.

#include "WorkFixture.h"

#include "work/OpenProject.h"

#include "vault/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace tl {
namespace {

using test::failureOf;
using test::noFailure;
using Stage = Opening::Stage;

// Drives a project from its first status to an open vault, using a fake key store, a fake clock
// and a scripted server. A refresh fetches the status, checks it against the project and, while no
// vault is open, builds the opening flow; unlock then takes a stored, typed or generated key from
// that flow and opens the vault, and openProject chains the two. Tests enter this path at
// different points, setting the state or the flow directly to skip earlier steps. Loops that could
// leave files behind give each case its own support folder.
class OpeningTest : public test::WorkFixture {
protected:
    // Reads back through the key store interface under the model's current name, so the result
    // depends on the loaded status. An empty result means that no key could be read.
    QString storedKey() const {
        auto value = platform->keys.value(Keys::service, keyID(*model));
        return value ? hex(*value) : QString();
    }
    // Puts the key straight into the fake store, past its lock and its scripted write failures.
    // The name is built from the fixture's person and not with keyID, because many tests call this
    // before a status is loaded, when keyID would end at the dot.
    void storeKey(const QByteArray &key) {
        platform->keys.items[{Keys::service, project.id + u'.' + status.person}] = {key, true};
    }
    // The first refresh, which builds the opening flow.
    void firstRefresh() { ASSERT_EQ(failureOf(refresh(*model, {})), noFailure); }
};

TEST_F(OpeningTest, KeyIdentifierNamesProjectAndPerson) {
    // No status is loaded yet, so the person part is empty, but the dot remains.
    EXPECT_EQ(keyID(*model), project.id + u'.');
    model->setState(status);
    EXPECT_EQ(keyID(*model), project.id + u'.' + status.person);
    // The project part can be missing in the same way; the dot still marks where it would be.
    model->setSelected(std::nullopt);
    EXPECT_EQ(keyID(*model), u'.' + status.person);
}

TEST_F(OpeningTest, RefreshRefusesAStatusThatDoesNotMatch) {
    struct Case {
        const char *name;
        std::function<void(Status &)> change;
    };
    const QList<Case> cases = {
        {"mode", [](Status &s) { s.mode = storageCloud; }},
        {"owner", [](Status &s) { s.owner = false; }},
        {"person of the open vault", [](Status &s) { s.person = hex(random(16)); }},
    };
    // Kept as a separate copy, because serve also changes the fixture's own status. Each case then
    // starts from it and differs in one field only.
    const Status original = status;
    // The person can only be compared once a vault is open for one; the other two cases do not
    // depend on it.
    openVault();
    model->setMessage(u"before"_s);
    for (const Case &c : cases) {
        Status other = original;
        c.change(other);
        serve(other);
        EXPECT_EQ(failureOf(refresh(*model, {})), verificationFailed) << c.name;
        // The answer is checked before it is stored, so a refused status never replaces the good
        // one.
        EXPECT_EQ(model->state(), original) << c.name;
        EXPECT_EQ(model->message(), u"before"_s) << c.name;
    }
}

TEST_F(OpeningTest, FirstRefreshBuildsTheOpeningFlowLaterOnesSayWhen) {
    Status answer = status;
    answer.assets = QList<Asset>{{hex(random(16)), kindNote, hex(random(32)), 1}};
    serve(answer);
    model->setMessage(u"before"_s);
    firstRefresh();
    EXPECT_EQ(model->state(), answer);
    // The first refresh clears the message, because the opening flow itself is now what the user
    // is shown.
    EXPECT_EQ(model->message(), QString());
    EXPECT_EQ(model->opening().stage, Stage::start);
    EXPECT_EQ(model->opening().saved(), Keys::Availability::missing);

    const Vault vault = openVault();
    stored(vault, kindNote);
    // Emptied so that the revision planted above can only come back through the refresh reading
    // the store.
    model->setLocal({});
    // With a vault open this counts as a later refresh, in spite of the helper's name.
    firstRefresh();
    EXPECT_TRUE(model->message().startsWith(checkedAtText)) << model->message().toStdString();
    // The expected time comes from the fixture's clock converted to local time, so the test does
    // not depend on when it runs.
    EXPECT_EQ(model->message(), checkedAtText + timeOfDay(QDateTime::fromMSecsSinceEpoch(
                                                              std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                  platform->time.now().time_since_epoch())
                                                                  .count())
                                                              .time()));
    EXPECT_EQ(model->local().size(), 1) << "the local history is reloaded";
}

TEST_F(OpeningTest, FirstRefreshNamesAProjectFolderThatCannotBeRead) {
    struct Case {
        const char *name;
        std::function<void(const QString &folder)> spoil;
    };
    QList<Case> cases = {
        {"a file where the folder should be",
         [](const QString &folder) {
             QFile file(folder);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         }},
        {"a link to itself", [](const QString &folder) { ASSERT_TRUE(QFile::link(folder, folder)); }},
    };
    // Root enters any folder, whatever its permissions.
    if (geteuid() != 0)
        cases.append({"a folder nobody may enter", [](const QString &folder) {
                          ASSERT_TRUE(QDir().mkpath(folder));
                          // An empty set of permissions removes every bit, including the one
                          // needed to enter the folder.
                          ASSERT_TRUE(QFile::setPermissions(folder, QFile::Permissions()));
                      }});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir support;
        platform->support = support.path();
        // The folder is derived from where the vault would keep its identity, so the test follows
        // the real layout instead of repeating it.
        const QString folder =
            QFileInfo(Vault::identityFile(project.id, project.storage, status.person, model->stores())).path();
        // Creates the parent only, because each case puts its own obstacle at the folder's path.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
        c.spoil(folder);
        // Dropping the state makes the next refresh a first one again, which is when the folder is
        // looked at.
        model->setState(std::nullopt);
        model->setMessage(u"before"_s);
        EXPECT_EQ(failureOf(refresh(*model, {})), unreadableFolderText + folder);
        EXPECT_EQ(model->state(), std::nullopt);
        EXPECT_EQ(model->message(), u"before"_s);
        // Gives the permissions back so that the temporary folder can be removed. For the link to
        // itself the call simply fails, and its result is not needed.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

// Qt carries the locales' formats itself, so every locale can be tried whatever the system has installed.
TEST(TimeOfDay, ShowsTheLocalesTimeWithSecondsAndNoTimeZone) {
    // An afternoon hour tells 12-hour from 24-hour formats, 15 against 3, and the one-digit minute
    // and second show whether zeros are padded.
    const QTime time(15, 4, 5);
    // The formats quoted beside the rows show where the zone stands: at the end, after a comma, in
    // brackets or in front. Removing it must take the joining characters too, but keep words and
    // full stops that belong to the time.
    const std::pair<const char *, QString> cases[] = {
        {"C", u"15:04:05"_s},
        {"en_US", u"3:04:05 PM"_s},
        {"de_DE", u"15:04:05"_s},
        {"ca_ES", u"15:04:05"_s},           // "H:mm:ss (t)"
        {"be_BY", u"15:04:05"_s},           // "HH:mm:ss, t"
        {"sq_AL", u"3:04:05 E PASDITES"_s}, // "h:mm:ss AP, t"
        {"zh_TW", u"下午3:04:05"_s},        // "Bh:mm:ss [t]": a day period this Qt does not know
        {"yue_HK", u"下午3:04:05"_s},       // "APh:mm:ss [t]"
        {"zh_CN", u"15:04:05"_s},           // "t HH:mm:ss": the zone first
        {"ar_EG", u"٣:٠٤:٠٥ م"_s},
        {"ja_JP", u"15時04分05秒"_s},
        {"my_MM", u"၁၅:၀၄:၀၅"_s},
        {"bg_BG", u"15:04:05 ч."_s},      // "H:mm:ss 'ч'. t": the abbreviation keeps its full stop
        {"fr_CA", u"15 h 04 min 05 s"_s}, // quoted words stay
        {"nds_DE", u"Klock 15.04:05"_s},
    };
    for (const auto &[name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(timeOfDay(time, QLocale(QString::fromLatin1(name))), expected);
    }

    // No locale leaves the zone, or what joined it to the time, behind.
    const QString zone = QLocale::c().toString(time, u"t"_s);
    const auto all = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    // Keeps the loop from passing merely because few or no locales were found.
    ASSERT_GT(all.size(), 100);
    for (const QLocale &locale : all) {
        SCOPED_TRACE(locale.name().toStdString());
        const QString text = timeOfDay(time, locale);
        EXPECT_FALSE(text.contains(zone)) << text.toStdString();
        // Empty brackets would mean that the zone was removed but not what enclosed it.
        EXPECT_FALSE(text.contains(u"()"_s) || text.contains(u"[]"_s)) << text.toStdString();
        EXPECT_EQ(text, text.trimmed());
        EXPECT_FALSE(text.endsWith(u',') || text.endsWith(u'(') || text.endsWith(u'[')) << text.toStdString();
    }
}

TEST_F(OpeningTest, FirstStageFollowsKeyStoreIdentityAndBackups) {
    struct Case {
        const char *name;
        bool keyStored;
        bool locked;
        bool localIdentity;
        bool backups;
        Stage stage;
        bool verified;
        Keys::Availability saved;
    };
    // The stored key decides first: it gives the device stage even where backups exist. Without
    // one, an identity on this device or a backup leads to recovery, and otherwise the flow is at
    // its start. A locked store gives the same stage as an empty one but is reported as
    // unavailable, so the two can be told apart later.
    const QList<Case> cases = {
        {"nothing anywhere", false, false, false, false, Stage::start, false, Keys::Availability::missing},
        {"key store locked", false, true, false, false, Stage::start, false, Keys::Availability::unavailable},
        {"key stored", true, false, false, false, Stage::device, false, Keys::Availability::stored},
        {"local identity", false, false, true, false, Stage::recover, true, Keys::Availability::missing},
        {"backups", false, false, false, true, Stage::recover, true, Keys::Availability::missing},
        {"stored and backed", true, false, false, true, Stage::device, true, Keys::Availability::stored},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir support;
        platform->support = support.path();
        platform->keys.items.clear();
        // Set for each row, so that a lock from one case does not carry over to the next.
        platform->keys.locked = c.locked;
        Status answer = status;
        // The row without backups serves an empty list, not an absent one.
        answer.backups =
            c.backups ? std::optional(QList<Backup>{{hex(random(16)), u"today"_s, 1}}) : std::optional(QList<Backup>());
        serve(answer);
        if (c.keyStored)
            storeKey(root);
        // Building the vault writes its identity into the support folder. The object itself is
        // discarded at once; only the files it leaves are wanted.
        if (c.localIdentity)
            Vault(project.id, project.storage, status.person, root, model->stores(), {});
        // A first refresh is needed for each row, since that is what builds the opening flow.
        model->setState(std::nullopt);
        firstRefresh();
        EXPECT_EQ(model->opening().stage, c.stage);
        EXPECT_EQ(model->opening().verifiedIdentity(), c.verified);
        EXPECT_EQ(model->opening().saved(), c.saved);
        EXPECT_EQ(platform->keys.secretReads, 0) << "the availability check reads no secret";
    }
}

TEST_F(OpeningTest, TypedKeyEntries) {
    const QString key = hex(root);
    struct Case {
        const char *name;
        bool verified; // an identity exists, so no confirmation is asked
        QString entered;
        QString repeated;
        QString failure;
    };
    // A key is 32 bytes, so 64 hexadecimal digits. Surrounding white space and letter case are
    // forgiven, but a space inside is not. The row ending in g has the right length and a wrong
    // digit, so it gets checkKey and not the message about length. The differing confirmation
    // swaps the last digit for 0 or 1, whichever the random key does not end in, so it can never
    // match by chance.
    const QList<Case> cases = {
        {"surrounding spaces and a line break", true, u"  "_s + key + u" \n"_s, {}, noFailure},
        {"upper case", true, key.toUpper(), {}, noFailure},
        {"space inside", true, key.left(30) + u' ' + key.mid(30), {}, pasteAllCharacters},
        {"63 characters", true, key.left(63), {}, pasteAllCharacters},
        {"a g", true, key.left(63) + u'g', {}, checkKey},
        {"confirmation differs", false, key, key.left(63) + (key.endsWith(u'0') ? u'1' : u'0'), entriesDiffer},
        {"confirmation differs only in case and spaces", false, key, u"\t"_s + key.toUpper() + u"\r\n"_s, noFailure},
        {"confirmation missing", false, key, {}, entriesDiffer},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row, so that the identity written by one success is not found by
        // the next.
        QTemporaryDir support;
        platform->support = support.path();
        model->setVault(std::nullopt);
        model->setState(status);
        // With the key store unavailable nothing is written to it, so each success ends with the
        // plain openLocksText.
        Opening opening(c.verified, false, Keys::Availability::unavailable);
        // Switches the flow to entering a key, which is what makes unlock read the typed fields.
        opening.recover();
        opening.entered = c.entered;
        opening.repeatEntry = c.repeated;
        model->setOpening(opening);
        model->setMessage(u"before"_s);
        EXPECT_EQ(failureOf(unlock(*model, {})), c.failure);
        if (c.failure == noFailure) {
            ASSERT_TRUE(model->vault().has_value());
            EXPECT_EQ(model->message(), openLocksText);
            // The whole flow is reset to its default, so neither entry outlives the opening.
            EXPECT_EQ(model->opening(), Opening()) << "typed text is dropped";
        } else {
            EXPECT_FALSE(model->vault().has_value());
            // Compared as a whole, so both fields and the stage must survive a failed attempt.
            EXPECT_EQ(model->opening(), opening) << "entries are kept for another try";
            EXPECT_EQ(model->message(), u"before"_s);
        }
    }
}

TEST_F(OpeningTest, GeneratedKeyOpensOnlyOnceSavedAndIsNotKept) {
    model->setState(status);
    Opening opening(false, false, Keys::Availability::missing);
    opening.generate();
    // Both flags are needed: claiming a saved copy is not enough while the key has not been
    // accessed.
    opening.accessed = false;
    opening.savedCopy = true;
    model->setOpening(opening);
    EXPECT_EQ(failureOf(unlock(*model, {})), saveKeyFirst);
    opening.accessed = true;
    // The refused attempt changed nothing else, so the same generated key is tried again with the
    // missing flag set.
    model->setOpening(opening);
    EXPECT_EQ(failureOf(unlock(*model, {})), noFailure);
    ASSERT_TRUE(model->vault().has_value());
    EXPECT_EQ(model->opening().generated, QString());
    EXPECT_EQ(storedKey(), opening.generated) << "a generated key is stored when the key store had none";

    // A start stage with nothing chosen opens nothing.
    model->setVault(std::nullopt);
    model->setOpening(Opening());
    EXPECT_EQ(failureOf(unlock(*model, {})), chooseHowToOpen);
}

TEST_F(OpeningTest, KeyStoreWriteRules) {
    struct Case {
        const char *name;
        Keys::Availability saved;
        bool remember;
        bool failWrite;
        QString message;
        bool storedAfter;
    };
    // A write needs a store known to be empty and the wish to remember the key. An unavailable
    // store is left alone even when remembering is asked for. A failed write does not undo the
    // opening: the project is open and only the message tells that the key was not saved.
    const QList<Case> cases = {
        {"missing, remembered", Keys::Availability::missing, true, false, openKeySavedText, true},
        {"missing, not remembered", Keys::Availability::missing, false, false, openLocksText, false},
        {"unavailable", Keys::Availability::unavailable, true, false, openLocksText, false},
        {"write fails", Keys::Availability::missing, true, true, openKeyNotSavedText, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir support;
        platform->support = support.path();
        platform->keys.items.clear();
        if (c.failWrite)
            platform->keys.failNextWrite = KeyStoreStatus::unavailable;
        model->setVault(std::nullopt);
        model->setState(status);
        // Built with an identity already verified, so one entry is enough and no confirmation is
        // needed.
        Opening opening(true, false, c.saved);
        opening.entered = hex(root);
        opening.remember = c.remember;
        model->setOpening(opening);
        EXPECT_EQ(failureOf(unlock(*model, {})), noFailure);
        EXPECT_TRUE(model->vault().has_value());
        EXPECT_EQ(model->message(), c.message);
        EXPECT_EQ(storedKey(), c.storedAfter ? hex(root) : QString());
        // Clears a scripted failure that was not used, which would otherwise hit the next row.
        platform->keys.failNextWrite.reset();
    }

    // A stored item is never replaced by a typed key, even another one.
    platform->keys.items.clear();
    // A different key from the one typed below, so an overwrite would show.
    const QByteArray other = random(32);
    storeKey(other);
    model->setVault(std::nullopt);
    Opening opening(true, false, Keys::Availability::stored);
    // With a stored key the flow would use that one; this chooses the typed key instead.
    opening.recover();
    opening.entered = hex(root);
    model->setOpening(opening);
    QTemporaryDir support;
    platform->support = support.path();
    EXPECT_EQ(failureOf(unlock(*model, {})), noFailure);
    EXPECT_EQ(model->message(), openLocksText);
    // The project opened with the typed key, yet the store still holds the other one.
    EXPECT_EQ(storedKey(), hex(other));
}

TEST_F(OpeningTest, OpenProjectOpensOnlyTheSelectedActiveProject) {
    struct Case {
        const char *name;
        std::function<void(Project &)> change;
    };
    const QList<Case> refused = {
        {"legacy", [](Project &w) { w.storage = storageLegacy; }},
        {"inactive", [](Project &w) { w.active = false; }},
        {"not the selected one", [](Project &w) { w.id = u"ws-"_s + hex(random(16)); }},
    };
    // Each project is passed over silently: there is no failure text, the details stay visible and
    // no request is sent.
    for (const Case &c : refused) {
        Project other = project;
        c.change(other);
        model->setDetailsVisible(true);
        EXPECT_EQ(failureOf(openProject(*model, other, {})), noFailure) << c.name;
        EXPECT_TRUE(model->detailsVisible()) << c.name;
    }
    EXPECT_TRUE(server.requests().isEmpty());

    EXPECT_EQ(failureOf(openProject(*model, project, {})), noFailure);
    EXPECT_FALSE(model->detailsVisible());
    EXPECT_EQ(model->state(), status);
    // One request is enough to load the status. The count must not grow on the second call, when
    // the state is already there.
    EXPECT_EQ(server.requests().size(), 1);

    // Already loaded: only the details are hidden.
    model->setDetailsVisible(true);
    EXPECT_EQ(failureOf(openProject(*model, project, {})), noFailure);
    EXPECT_FALSE(model->detailsVisible());
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(OpeningTest, OpenProjectUnlocksWithTheStoredKey) {
    storeKey(root);
    EXPECT_EQ(failureOf(openProject(*model, project, {})), noFailure);
    ASSERT_TRUE(model->vault().has_value());
    // The issuer follows from the root key, so a second vault built from the same key must give
    // the same one. This shows that the stored key was the one used.
    EXPECT_EQ(model->vault()->issuer(),
              Vault(project.id, project.storage, status.person, root, model->stores(), {}).issuer());
    EXPECT_EQ(model->message(), openLocksText);
    EXPECT_EQ(storedKey(), hex(root));
}

// Opening a project verifies its stored revisions, which then keep the item ids of its status: one copy
// of each id between the two. A refresh does the same for the revisions that arrived since.
TEST_F(OpeningTest, VerifiedRevisionsShareTheItemIdsOfTheStatus) {
    // Writes into the same stores the model will open, as if revisions had reached this device by
    // another way.
    const Vault writer(project.id, project.storage, status.person, root, model->stores(), {});
    // Stores a sealed revision and then serves a status that lists it. The served status becomes
    // the fixture's own, so later arrivals add to the earlier ones instead of replacing them.
    const auto arrive = [&](const QString &kind) {
        const Asset asset{hex(random(16)), kind, writer.issuer(), 1};
        writer.save(asset, writer.seal(asset, Content{u"Title"_s, u"Body"_s}));
        Status next = status;
        next.assets->append(asset);
        serve(next);
        return asset;
    };
    // Compares the addresses of the character data, because equal text would also hold for two
    // separate copies. Qt strings share one buffer when copied, so equal addresses mean a single
    // copy. The contains checks come first because indexOf gives -1 for a missing asset, which at
    // must not receive.
    const auto sharesWithStatus = [&](const Asset &asset) {
        const QList<Asset> &local = model->local();
        const QList<Asset> &announced = *model->state()->assets;
        return local.contains(asset) && announced.contains(asset) &&
               local.at(local.indexOf(asset)).item.constData() ==
                   announced.at(announced.indexOf(asset)).item.constData();
    };
    const Asset first = arrive(kindNote), second = arrive(kindCredential);
    storeKey(root);
    ASSERT_EQ(failureOf(openProject(*model, project, {})), noFailure);
    ASSERT_TRUE(model->vault().has_value());
    EXPECT_TRUE(sharesWithStatus(first));
    EXPECT_TRUE(sharesWithStatus(second));

    // The vault is already open here, so this revision is verified by the refresh and not by the
    // opening.
    const Asset third = arrive(kindNote);
    ASSERT_EQ(failureOf(refresh(*model, {})), noFailure);
    EXPECT_TRUE(sharesWithStatus(third));
}

// A project opened again in the same session reads its store while the service answers, for the person
// the session's earlier status named. Only what the new status confirms is kept: another person's store
// is opened instead, a status that fails its checks leaves nothing, and a new session starts afresh.
TEST_F(OpeningTest, OpenedAgainInTheSessionKeepsOnlyWhatTheNewStatusConfirms) {
    // Copied now, because serving another status later changes the person in the fixture.
    const QString first = status.person;
    const Vault mine(project.id, project.storage, first, root, model->stores(), {});
    const Asset kept = stored(mine, kindNote);
    Status announced = status;
    announced.assets = QList<Asset>{kept};
    serve(announced);
    storeKey(root);
    ASSERT_EQ(failureOf(openProject(*model, project, {})), noFailure);
    // This remembered person is what lets the next opening start on the store before the new
    // status arrives.
    ASSERT_EQ(model->session().person(project.id), first);

    struct Case {
        const char *name;
        // Changes the service's answer or the session before the project is opened again; returns the
        // revisions the opened project then holds, or nullopt when it must not open.
        std::function<std::optional<QList<Asset>>()> change;
    };
    // The cases run in order on the same stores and session. The new session stands last, because
    // changing the client forgets the person that the loop requires to be known before each
    // change.
    const QList<Case> cases = {
        {"the same person", [&] { return std::optional(QList<Asset>{kept}); }},
        {"another person",
         [&] {
             Status other = announced;
             other.person = hex(random(16));
             const QByteArray theirs = random(32);
             // The other person has a key of their own under their own name, so the opening can
             // succeed only by turning to their store and key.
             platform->keys.items[{Keys::service, project.id + u'.' + other.person}] = {theirs, true};
             const Vault vault(project.id, project.storage, other.person, theirs, model->stores(), {});
             const Asset asset{hex(random(16)), kindCredential, vault.issuer(), 1};
             vault.save(asset, vault.seal(asset, Content{u"Theirs"_s, u"Body"_s}));
             other.assets = QList<Asset>{asset};
             serve(other);
             return std::optional(QList<Asset>{asset});
         }},
        {"another storage mode",
         [&] {
             Status other = announced;
             // The mode no longer matches the project's storage, so the status must be refused
             // even though its person is the expected one.
             other.mode = storageLegacy;
             serve(other);
             return std::optional<QList<Asset>>();
         }},
        {"a new session",
         [&] {
             // A client with another token counts as a new session, and the person remembered for
             // the project is gone with the old one.
             model->session().setClient(Client{QString(64, u'b')});
             EXPECT_EQ(model->session().person(project.id), std::nullopt);
             return std::optional(QList<Asset>{kept});
         }},
    };
    for (const Case &c : cases) {
        // Locking closes the project but must keep the session's memory of the person. Selecting
        // the project and setting the same token again brings back the starting point that every
        // case expects.
        model->lock();
        model->setSelected(project);
        model->session().setClient(Client{token});
        serve(announced);
        ASSERT_TRUE(model->session().person(project.id)) << c.name;
        const std::optional<QList<Asset>> expected = c.change();
        const QString failure = failureOf(openProject(*model, project, {}));
        if (!expected) {
            EXPECT_EQ(failure, verificationFailed) << c.name;
            // The store may have been read ahead of the answer, so a refusal has to discard the
            // state, the vault and the revisions alike.
            EXPECT_FALSE(model->state().has_value()) << c.name;
            EXPECT_FALSE(model->vault().has_value()) << c.name;
            EXPECT_TRUE(model->local().isEmpty()) << c.name;
            continue;
        }
        ASSERT_EQ(failure, noFailure) << c.name;
        ASSERT_TRUE(model->vault().has_value()) << c.name;
        // The fixture's status follows what was served last, so in the second case this is the
        // other person.
        EXPECT_EQ(model->vault()->person(), status.person) << c.name;
        EXPECT_EQ(model->local(), *expected) << c.name;
        EXPECT_EQ(model->message(), openLocksText) << c.name;
        // One copy of each item id between the status and the revisions.
        const QList<Asset> &assets = *model->state()->assets;
        ASSERT_EQ(assets.size(), 1) << c.name;
        EXPECT_EQ(assets.first().item.constData(), model->local().first().item.constData()) << c.name;
    }
}

TEST_F(OpeningTest, UnreadableStoredKeyKeepsTheDeviceStage) {
    storeKey(root);
    firstRefresh();
    ASSERT_EQ(model->opening().stage, Stage::device);
    // Locked only after the refresh, so the flow still believes in a stored key when the read
    // fails.
    platform->keys.locked = true;
    EXPECT_EQ(failureOf(unlock(*model, {})), keyUnavailable);
    EXPECT_FALSE(model->vault().has_value());
    // The stage does not fall back to recovery, so the same unlock can be tried again once the
    // store can be read.
    EXPECT_EQ(model->opening().stage, Stage::device);
}

TEST_F(OpeningTest, OnlyIssuersOfBackedUpItemsAreExpected) {
    // Built only to learn the issuer that this key gives. It uses a separate folder, so no
    // identity appears where the model would look for one.
    const Vault mine(project.id, project.storage, status.person, root, tmp.filePath(u"elsewhere"_s), {});
    const QString backedItem = hex(random(16));
    const QString otherItem = hex(random(16));
    Status answer = status;
    // This key's issuer is named only by an item without a backup; the backed-up item has another issuer.
    answer.assets = QList<Asset>{{backedItem, kindNote, hex(random(32)), 1}, {otherItem, kindNote, mine.issuer(), 1}};
    answer.backups = QList<Backup>{{backedItem, u"today"_s, 1}};
    serve(answer);
    firstRefresh();
    ASSERT_EQ(model->opening().stage, Stage::recover);
    Opening opening = model->opening();
    opening.entered = hex(root);
    model->setOpening(opening);
    // The key's issuer does occur in the status, but only for the item without a backup, and so it
    // does not count.
    EXPECT_EQ(failureOf(unlock(*model, {})), notYourBackups);

    answer.assets = QList<Asset>{{backedItem, kindNote, mine.issuer(), 1}};
    serve(answer);
    // Replaces the state directly instead of refreshing, which leaves the flow and its typed key
    // in place. The next unlock then differs only in who issued the backed-up item.
    model->setState(answer);
    EXPECT_EQ(failureOf(unlock(*model, {})), noFailure);
    EXPECT_TRUE(model->vault().has_value());
}

TEST_F(OpeningTest, CancelledBeforeTheKeyStoreIsReadChangesNothing) {
    storeKey(root);
    firstRefresh();
    Cancel cancel;
    // Cancelled before unlock is called, so the very first check must stop it.
    cancel.cancel();
    EXPECT_EQ(failureOf(unlock(*model, cancel)), Cancelled().text());
    // Reading the secret could make the system ask the user for permission, so a cancelled unlock
    // must end before that.
    EXPECT_EQ(platform->keys.secretReads, 0);
    EXPECT_FALSE(model->vault().has_value());
}

} // namespace
} // namespace tl
