// SPDX-License-Identifier: GPL-3.0-or-later
// Encrypted cloud copies through the development service: what each storage mode lets through, and
// reopening a project on a machine that holds nothing, with the recovery key and the backups.

#include "Machines.h"

#ifdef TL_SERVICE_BINARY

namespace tl::test {
namespace {

const QString backUpCompleted = u"Back up completed. "_s;
const QString restoreCompleted = u"Restore completed. "_s;

class EndToEndBackup : public Machines {
protected:
    void SetUp() override {
        Machines::SetUp();
        ASSERT_NO_FATAL_FAILURE(signIn(owner));
    }

    // Whether the owner's status lists a backup of this revision, after a refresh.
    bool backedUp(const Asset &asset) {
        refresh(owner);
        for (const Backup &backup : owner.m().state()->backups.value_or(QList<Backup>()))
            if (backup.item == asset.item && backup.revision == asset.revision)
                return true;
        return false;
    }
};

TEST_F(EndToEndBackup, TheStoragePolicyDecidesWhatIsCopied) {
    struct Case {
        QString mode;
        QString kind;
        bool consent;
        QString message;
    };
    const QList<Case> cases = {
        {storageHybrid, kindNote, false, backUpCompleted},
        {storageHybrid, kindCredential, true, policyRefusedText},
        {storageCloud, kindCredential, false, policyRefusedText},
        {storageCloud, kindCredential, true, backUpCompleted},
        {storageCloud, kindNote, false, backUpCompleted},
        {storagePrivate, kindNote, false, policyRefusedText},
        {storagePrivate, kindCredential, true, policyRefusedText},
    };
    QString mode;
    for (const Case &c : cases) {
        const std::string label = (c.mode + u' ' + c.kind + (c.consent ? u" with consent"_s : QString())).toStdString();
        if (c.mode != mode) {
            owner.m().lock();
            ASSERT_NO_FATAL_FAILURE(openWithNewKey(owner, create(c.mode))) << label;
            mode = c.mode;
        }
        const Asset asset = saveNew(owner, c.kind, u"Copy"_s, u"the content"_s);
        owner.m().sharing().setConsent(c.consent);
        EXPECT_EQ(act(owner, actionBackUp), c.message) << label;
        const bool copied = c.message == backUpCompleted;
        EXPECT_EQ(backedUp(asset), copied) << label;
        // Consent counts for one copy only.
        EXPECT_EQ(owner.m().sharing().consent(), c.consent && !copied) << label;
    }
}

TEST_F(EndToEndBackup, ANoteIsRestoredInHybridAndACredentialIsRefused) {
    ASSERT_NO_FATAL_FAILURE(openWithNewKey(owner, create(storageHybrid)));
    const Asset note = saveNew(owner, kindNote, u"Plan"_s, u"meet at nine"_s);
    const Asset credential = saveNew(owner, kindCredential, u"Deploy key"_s, u"hunter2"_s);
    read(owner.m(), note);
    ASSERT_EQ(act(owner, actionBackUp), backUpCompleted);
    const QByteArray stored = fileBytes(owner.vault().file(note));

    // Restore always asks the owner, even for a note; the same copy again changes nothing.
    owner.platform->auth.reasons.clear();
    read(owner.m(), note);
    EXPECT_EQ(act(owner, actionRestore), restoreCompleted);
    EXPECT_EQ(owner.platform->auth.reasons, QStringList{confirmReason(actionRestore)});
    EXPECT_EQ(owner.m().draft().title(), u"Plan"_s);
    EXPECT_EQ(owner.m().draft().body(), u"meet at nine"_s);
    EXPECT_EQ(fileBytes(owner.vault().file(note)), stored);

    read(owner.m(), credential);
    owner.m().sharing().setConsent(true);
    EXPECT_EQ(act(owner, actionRestore), policyRefusedText);
    EXPECT_EQ(act(owner, actionBackUp), policyRefusedText);
    EXPECT_FALSE(backedUp(credential));
}

TEST_F(EndToEndBackup, TheRecoveryKeyReopensTheProjectOnAFreshMachine) {
    const Project project = create(storageHybrid);
    ASSERT_NO_FATAL_FAILURE(openWithNewKey(owner, project));
    const Asset note = saveNew(owner, kindNote, u"Plan"_s, u"meet at nine"_s);
    ASSERT_EQ(act(owner, actionBackUp), backUpCompleted);
    const Vault first = owner.vault();
    const QString wrongKey = hex(random(32));

    // Another machine of the owner's with nothing on it, signed in on its own.
    fresh.email = owner.email;
    ASSERT_NO_FATAL_FAILURE(signIn(fresh, true));
    const Project listed = select(fresh, project.id);
    EXPECT_EQ(click(fresh, [&](Cancel cancel) { return openProject(fresh.m(), listed, cancel); }), QString());
    EXPECT_EQ(fresh.m().opening().stage, Opening::Stage::recover) << "the backups stand for an identity";
    EXPECT_FALSE(fresh.m().opening().needsConfirmation());

    // A wrong key: on the fresh machine only the backups' issuers can be checked; on the first machine
    // the local identity already belongs to the right key. Neither writes an identity.
    struct Case {
        const char *machine;
        Machine *at;
        QString refusal;
    };
    owner.m().lock();
    select(owner, project.id);
    refresh(owner);
    ASSERT_EQ(owner.m().opening().stage, Opening::Stage::device);
    Opening recovering = owner.m().opening();
    recovering.recover();
    owner.m().setOpening(recovering);
    for (const Case &c : {Case{"fresh", &fresh, notYourBackups}, Case{"first", &owner, useExistingKey}}) {
        Opening opening = c.at->m().opening();
        opening.entered = wrongKey;
        c.at->m().setOpening(opening);
        const QStringList before = snapshot(c.at->m().stores());
        EXPECT_EQ(click(*c.at, [&](Cancel cancel) { return unlock(c.at->m(), cancel); }), c.refusal) << c.machine;
        EXPECT_FALSE(c.at->m().vault()) << c.machine;
        EXPECT_EQ(c.at->m().opening(), opening) << c.machine << ": the entry is kept for a correction";
        EXPECT_EQ(snapshot(c.at->m().stores()), before) << c.machine;
    }

    // The recovery key as pasted, with white space around it and in upper case: the same identity.
    Opening opening = fresh.m().opening();
    opening.entered = u"  "_s + owner.recoveryKey.toUpper() + u"\n"_s;
    fresh.m().setOpening(opening);
    EXPECT_EQ(click(fresh, [&](Cancel cancel) { return unlock(fresh.m(), cancel); }), openKeySavedText);
    ASSERT_TRUE(fresh.m().vault());
    EXPECT_EQ(fresh.vault().issuer(), first.issuer());
    EXPECT_EQ(fresh.vault().device(), first.device());
    EXPECT_TRUE(fresh.m().local().isEmpty());
    EXPECT_EQ(fresh.platform->keys.value(Keys::service, keyID(fresh.m())), parseHex(owner.recoveryKey, 32));

    // The note is announced but not here; the backup brings it back, byte for byte the sealed copy.
    read(fresh.m(), note);
    EXPECT_EQ(fresh.m().message(), noLocalCopyText);
    EXPECT_EQ(act(fresh, actionRestore), restoreCompleted);
    EXPECT_EQ(fresh.m().draft().title(), u"Plan"_s);
    EXPECT_EQ(fresh.m().draft().body(), u"meet at nine"_s);
    EXPECT_EQ(fresh.m().local(), QList<Asset>{note});
    EXPECT_EQ(fileBytes(fresh.vault().file(note)), fileBytes(first.file(note)));
    EXPECT_TRUE(mine(fresh.m())) << "the recovered device is the issuer again";
}

} // namespace
} // namespace tl::test

#endif
