// SPDX-License-Identifier: GPL-3.0-or-later
// Every reason the work layer asks the owner for has its own polkit action, and the one policy file
// defines each of them with its own message and nothing granted beyond auth_self.

#include "platform/MachineTexts.h"
#include "platform/OwnerAuthPolkit.h"
#include "work/Copy.h"
#include "work/Items.h"
#include "work/Sharing.h"

#include <QFile>
#include <QMap>
#include <QSet>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// What the policy file says of one action. The texts of its allow_ elements stay in document
// order, so a comparison with defaults checks their number and order as well as their values.
struct Action {
    QString message;
    QStringList defaults;
};

// Reads the policy file as a stream into a map keyed by action id. A file that won't open records
// a failure and gives an empty map, on which the caller's first ASSERT_TRUE(policy.contains(...))
// then stops.
QMap<QString, Action> policyActions() {
    QMap<QString, Action> actions;
    QFile file(QStringLiteral(TL_POLICY_FILE));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no policy file";
        return actions;
    }
    QXmlStreamReader xml(&file);
    QString current;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QString name = xml.name().toString();
        // The id is remembered because message and allow_ elements carry none of their own: they
        // belong to the action opened last. If an action has several messages, the last one read
        // wins.
        if (name == u"action"_s)
            current = xml.attributes().value(u"id"_s).toString();
        else if (name == u"message"_s)
            actions[current].message = xml.readElementText();
        else if (name.startsWith(u"allow_"_s))
            actions[current].defaults.append(xml.readElementText());
    }
    // atEnd() is also true after a parse error, so a malformed file would otherwise pass for a
    // short one.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return actions;
}

TEST(OwnerReasons, EachHasItsOwnActionAndMessage) {
    // Twelve reasons in all: these four, seven confirmations and the copy reason. Each must reach
    // a different action.
    QStringList reasons = {tl::saveCredentialReason, tl::revealReason, tl::useCredentialsReason,
                           u"Store this project key on your computer"_s};
    for (const QString &action : {tl::actionAnnounce, tl::actionBackUp, tl::actionRestore, tl::actionGrant,
                                  tl::actionSend, tl::actionRevoke, tl::actionReceive})
        reasons.append(tl::confirmReason(action));
    reasons.append(tl::copyReason);

    const QMap<QString, Action> policy = policyActions();
    QSet<QString> actions, messages;
    for (const QString &reason : reasons) {
        SCOPED_TRACE(reason.toStdString());
        const QString action = tl::OwnerAuthPolkit::actionFor(reason);
        // The general action is the fallback, so getting it here means the reason has no mapping
        // of its own.
        EXPECT_NE(action, tl::OwnerAuthPolkit::generalAction);
        ASSERT_TRUE(policy.contains(action)) << action.toStdString();
        actions.insert(action);
        messages.insert(policy[action].message);
    }
    // Sets drop duplicates: if two of the twelve reasons shared an action or a message, the set
    // would hold eleven and the sizes would differ.
    EXPECT_EQ(actions.size(), reasons.size());
    EXPECT_EQ(messages.size(), reasons.size());

    EXPECT_EQ(tl::OwnerAuthPolkit::actionFor(u"Some other reason"_s), tl::OwnerAuthPolkit::generalAction);
    ASSERT_TRUE(policy.contains(tl::OwnerAuthPolkit::generalAction));
    // Covers the whole file, the general action included, so an action that no reason above uses
    // is held to the same rules. A missing or a fourth allow_ element fails the comparison too.
    for (auto it = policy.cbegin(); it != policy.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_TRUE(it.key().startsWith(u"com.tessaloom."_s));
        EXPECT_FALSE(it->message.isEmpty());
        EXPECT_EQ(it->defaults, (QStringList{u"auth_self"_s, u"auth_self"_s, u"auth_self"_s}));
    }
}

} // namespace
