// SPDX-License-Identifier: GPL-3.0-or-later
// Recovery keys and the remembered login over the in-memory key store and preferences.

#include "ProblemText.h"

#include "model/Keys.h"
#include "platform/KeyStoreMemory.h"
#include "platform/PreferencesMemory.h"
#include "vault/Encoding.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

using namespace Qt::Literals::StringLiterals;

const QString account = u"ws-0123456789abcdef0123456789abcdef.fedcba9876543210fedcba9876543210"_s;
const QString device = QString(64, u'd');
const QString session = QString(184, u'5');

using test::problemText;

// Both wrappers work on the same in-memory store, so a failure or lock set on it reaches recovery
// keys and logins alike. The store and preferences are declared first because members are
// constructed in declaration order and the wrappers take them as arguments.
class KeysTest : public ::testing::Test {
protected:
    KeyStoreMemory store;
    PreferencesMemory preferences;
    Keys keys{store};
    LoginStore logins{store, preferences};
};

TEST_F(KeysTest, SecondRecoveryKeyIsRefusedAndTheFirstStaysReadable) {
    const QByteArray first(32, '\x01');
    keys.store(account, first);
    // The second key has different bytes, so the load that follows would reveal an overwrite.
    EXPECT_EQ(problemText([&] { keys.store(account, QByteArray(32, '\x02')); }), keyNotAdded);
    EXPECT_EQ(keys.load(account), first);
    const auto item = store.items.value({Keys::service, account});
    EXPECT_TRUE(item.deviceOnly);
}

TEST_F(KeysTest, StoreFailureAndUnreadableItemGiveTheirTexts) {
    // The failure is used up by one write: the same call succeeds further down, where a thrown
    // Problem would end the test. In between nothing is stored, and loading an absent key gives
    // the same text as loading from a locked store.
    store.failNextWrite = KeyStoreStatus::unavailable;
    EXPECT_EQ(problemText([&] { keys.store(account, QByteArray(32, '\x01')); }), keyNotAdded);
    EXPECT_EQ(problemText([&] { keys.load(account); }), keyUnavailable);
    keys.store(account, QByteArray(32, '\x01'));
    store.locked = true;
    EXPECT_EQ(problemText([&] { keys.load(account); }), keyUnavailable);
}

TEST_F(KeysTest, AvailabilityTellsMissingFromUnavailableWithoutReadingTheSecret) {
    struct Case {
        const char *name;
        bool item;
        bool locked;
        Keys::Availability expected;
    };
    const Case cases[] = {
        {"no item", false, false, Keys::Availability::missing},
        {"item", true, false, Keys::Availability::stored},
        {"locked, no item", false, true, Keys::Availability::unavailable},
        {"locked, item", true, true, Keys::Availability::unavailable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KeyStoreMemory local;
        // The item goes in before the lock is set, so the last case has a key that is present but
        // out of reach. A locked store reports unavailable with or without an item, never missing.
        if (c.item)
            Keys(local).store(account, QByteArray(32, '\x07'));
        local.locked = c.locked;
        EXPECT_EQ(Keys(local).availability(account), c.expected);
        // Each case has its own store, so this count covers only the availability query.
        EXPECT_EQ(local.secretReads, 0);
    }
}

TEST_F(KeysTest, LoginWithoutSessionIsStoredWithTheSingleMemberDevice) {
    ASSERT_TRUE(logins.save(SavedLogin{device, std::nullopt}));
    // The comparison is byte for byte: an absent session leaves its member out altogether, with no
    // null or empty string in its place.
    EXPECT_EQ(store.value(LoginStore::service, LoginStore::account),
              (u"{\"device\":\""_s + device + u"\"}"_s).toUtf8());
    EXPECT_FALSE(store.items.value({LoginStore::service, LoginStore::account}).deviceOnly);
}

TEST_F(KeysTest, SaveAddsThenUpdatesAndLoadReadsItBack) {
    ASSERT_TRUE(logins.save(SavedLogin{device, std::nullopt}));
    ASSERT_TRUE(logins.save(SavedLogin{device, session}));
    // One item after two saves shows that the second replaced the first under the same service and
    // account.
    EXPECT_EQ(store.items.size(), 1);
    EXPECT_EQ(logins.load(), (SavedLogin{device, session}));
}

TEST_F(KeysTest, SaveAndLoadFailSilently) {
    store.failNextWrite = KeyStoreStatus::unavailable;
    EXPECT_FALSE(logins.save(SavedLogin{device, session}));
    EXPECT_FALSE(logins.load());

    // Each insert replaces the item before it: first JSON without a device, then text that is not
    // JSON, then an object with a device behind a locked store.
    store.items.insert({LoginStore::service, LoginStore::account}, {"{\"session\":\"5\"}", false});
    EXPECT_FALSE(logins.load());
    store.items.insert({LoginStore::service, LoginStore::account}, {"not json", false});
    EXPECT_FALSE(logins.load());
    store.items.insert({LoginStore::service, LoginStore::account}, {"{\"device\":\"d\"}", false});
    store.locked = true;
    EXPECT_FALSE(logins.load());
}

TEST_F(KeysTest, CanResumeOnlyTheMarkedSession) {
    const SavedLogin login{device, session};
    EXPECT_FALSE(logins.canResume(login)) << "no marker";
    logins.allowResume(login);
    // The marker holds a digest of the session, so the preferences never contain the session
    // itself. The login is not saved in this test: the marker alone decides.
    EXPECT_EQ(preferences.values.value(LoginStore::marker), digest(utf(session)));
    EXPECT_TRUE(logins.canResume(login));

    QString oneOff = session;
    // One changed character out of 184 gives another digest, so the marker no longer matches.
    oneOff[100] = u'6';
    EXPECT_FALSE(logins.canResume(SavedLogin{device, oneOff}));
    EXPECT_FALSE(logins.canResume(SavedLogin{device, std::nullopt}));

    logins.allowResume(SavedLogin{device, std::nullopt});
    EXPECT_TRUE(logins.canResume(login)) << "a login without session leaves the marker alone";
}

TEST_F(KeysTest, ForgetSessionKeepsTheDevice) {
    const SavedLogin login{device, session};
    ASSERT_TRUE(logins.save(login));
    logins.allowResume(login);
    logins.forgetSession();
    EXPECT_FALSE(logins.hasMarker());
    EXPECT_EQ(logins.load(), (SavedLogin{device, std::nullopt}));
}

TEST_F(KeysTest, ForgetSessionWithNothingRememberedOnlyRemovesTheMarker) {
    preferences.values.insert(LoginStore::marker, digest(utf(session)));
    // An unrelated preference shows that only the marker's entry is removed.
    preferences.values.insert(u"other"_s, u"kept"_s);
    logins.forgetSession();
    EXPECT_FALSE(logins.hasMarker());
    EXPECT_EQ(preferences.values.value(u"other"_s), u"kept"_s);
    EXPECT_TRUE(store.items.isEmpty());
}

TEST_F(KeysTest, ForgetSessionDeletesTheItemWhenTheRewriteFails) {
    ASSERT_TRUE(logins.save(SavedLogin{device, session}));
    // The save has already succeeded, so the failure hits the rewrite without the session. The
    // whole item is then deleted, and the device is lost with it, so that the session does not
    // stay behind.
    store.failNextWrite = KeyStoreStatus::unavailable;
    logins.forgetSession();
    EXPECT_TRUE(store.items.isEmpty());
    EXPECT_FALSE(logins.load());
}

TEST_F(KeysTest, PreferencesThatCannotBeWrittenAreSilent) {
    const SavedLogin login{device, session};
    ASSERT_TRUE(logins.save(login));
    // Unlike failNextWrite, this stays on for the rest of the test. No marker gets written, so
    // resuming is refused, yet forgetSession still strips the session from the stored item.
    preferences.failWrites = true;
    EXPECT_NO_THROW(logins.allowResume(login));
    EXPECT_FALSE(logins.canResume(login));
    EXPECT_NO_THROW(logins.forgetSession());
    EXPECT_EQ(logins.load(), (SavedLogin{device, std::nullopt}));
}

} // namespace
} // namespace tl
