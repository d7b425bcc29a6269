// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of the project controls on their own: effective access, the pickers' choices and shown
// values, the splitting of invitations and the folder-name rule.

#include "screens/overview/AccessRules.h"
#include "screens/overview/ProjectControls.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tl::test {
namespace {

using screens::effectiveLabel;
using screens::effectiveLevel;

// The three ids differ from one another, so a limit stored for one scope cannot match another by
// accident. The letters in viewerId matter too: they make its upper-case form a different string,
// which the exact-match test below relies on.
const QString viewerId = u"0123456789abcdef0123456789abcdef"_s;
const QString folderId = u"f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0"_s;
const QString itemId = u"a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1"_s;

// The expected level is the lowest of the project role (viewer 1, contributor 2), the folder's
// limit and the item's own limit. A limit can lower the role but not raise it.
TEST(EffectiveAccess, ProjectRoleFolderLimitAndOwnLimit) {
    struct Case {
        const char *what;
        bool contributor;
        // No value means that no row is stored at all, while -1 is a stored row saying Inherit.
        // Both must leave the role untouched; taking a plain minimum with -1 would break the last
        // case.
        std::optional<qint64> folderLimit; // none: no limit on the folder
        std::optional<qint64> itemLimit;
        bool onItem; // the item inside the folder, else the folder itself
        QString expected;
    };
    // For example, a contributor (2) with folder limit 0 and item limit 2 gets min(2, 0, 2) = 0,
    // labelled "None". An item cannot reopen a closed folder.
    const Case cases[] = {
        {"viewer, no limits, on the folder", false, {}, {}, false, u"Can view"_s},
        {"contributor, no limits, on the folder", true, {}, {}, false, u"Can contribute"_s},
        {"contributor, folder Can view, item Inherit", true, 1, {}, true, u"Can view"_s},
        {"contributor, folder No access, item Can contribute", true, 0, 2, true, u"None"_s},
        {"contributor, folder No access, item Inherit", true, 0, {}, true, u"None"_s},
        {"viewer, item Can contribute", false, {}, 2, true, u"Can view"_s},
        {"viewer, folder Can contribute does not raise the role", false, 2, {}, true, u"Can view"_s},
        {"contributor, folder Can view caps the folder itself", true, 1, {}, false, u"Can view"_s},
        {"contributor, item No access inside an open folder", true, {}, 0, true, u"None"_s},
        {"contributor, folder Can contribute, item Can view", true, 2, 1, true, u"Can view"_s},
        {"viewer, folder Inherit set explicitly", false, -1, {}, true, u"Can view"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ProjectDirectory directory;
        const ProjectDirectory::Member member{viewerId, u"v@example.com"_s, c.contributor};
        directory.people = {member};
        if (c.folderLimit)
            directory.limits.append({viewerId, folderId, *c.folderLimit});
        if (c.itemLimit)
            directory.limits.append({viewerId, itemId, *c.itemLimit});
        // An item is checked together with its enclosing folder; the folder itself has no
        // enclosing scope, so only its own limit and the role apply.
        const qint64 level = c.onItem ? effectiveLevel(directory, member, itemId, folderId)
                                      : effectiveLevel(directory, member, folderId, std::nullopt);
        EXPECT_EQ(effectiveLabel(level), c.expected);
    }
}

TEST(EffectiveAccess, OnlyTheFirstLimitOfAPersonAndScopeCountsAndNamesMatchExactly) {
    ProjectDirectory directory;
    const ProjectDirectory::Member member{viewerId, u"v@example.com"_s, true};
    // The order of the rows is the point. Matching ids without regard to case would pick the first
    // row and give 0, and so would taking the last or lowest row; only the first exact match gives
    // 1.
    directory.limits = {{viewerId.toUpper(), folderId, 0}, {viewerId, folderId, 1}, {viewerId, folderId, 0}};
    EXPECT_EQ(effectiveLabel(effectiveLevel(directory, member, folderId, std::nullopt)), u"Can view"_s);
    EXPECT_EQ(screens::shownLevel(directory, member, folderId), 1);
    // With no row for the scope, the shown value is -1, the same value as the Inherit choice.
    EXPECT_EQ(screens::shownLevel(directory, member, itemId), -1);
    // The project role shows as a level of its own.
    EXPECT_EQ(screens::shownLevel(directory, member, QString()), 2);
    // The role comes from the member passed in, as this directory's people list stays empty.
    EXPECT_EQ(screens::shownLevel(directory, {viewerId, u"v@example.com"_s, false}, QString()), 1);
}

TEST(AccessChoices, TheProjectOffersTwoRolesAFolderOrItemFourLevels) {
    using screens::LevelChoice;
    const QList<LevelChoice> project{{1, u"Can view"_s}, {2, u"Can contribute"_s}};
    const QList<LevelChoice> scoped{
        {-1, u"Inherit"_s}, {0, u"No access"_s}, {1, u"Can view"_s}, {2, u"Can contribute"_s}};
    EXPECT_EQ(screens::levelChoices(QString()), project);
    EXPECT_EQ(screens::levelChoices(folderId), scoped);
    EXPECT_EQ(screens::levelChoices(itemId), scoped);
}

// Empty parts are kept, so n commas always yield n + 1 parts: ",," gives three empty strings.
TEST(Invitations, SplitAtEveryCommaWithNothingTrimmed) {
    const std::pair<QString, QStringList> cases[] = {
        {u"a@example.com"_s, {u"a@example.com"_s}},
        {u"a@example.com, b@example.com"_s, {u"a@example.com"_s, u" b@example.com"_s}},
        {u"a@example.com,"_s, {u"a@example.com"_s, QString()}},
        {u",,"_s, {QString(), QString(), QString()}},
        {u"   "_s, {u"   "_s}},
        {u" a , b ,c"_s, {u" a "_s, u" b "_s, u"c"_s}},
        {u",a"_s, {QString(), u"a"_s}},
    };
    for (const auto &[typed, parts] : cases) {
        SCOPED_TRACE(typed.toStdString());
        EXPECT_EQ(screens::invitationParts(typed), parts);
    }
}

TEST(FolderName, SpacesAndTabsAloneAreNoName) {
    // The no-break and ideographic spaces count as spaces, but line breaks count as a name. A
    // check through QString::trimmed() would fail here, since it strips line breaks as well.
    const std::pair<QString, bool> cases[] = {
        {QString(), false},      {u" "_s, false}, {u"\t \t"_s, false}, {u"\u00a0\u3000"_s, false},
        {u"  Design  "_s, true}, {u"\n"_s, true}, {u" \r\n "_s, true}, {u"x"_s, true},
    };
    for (const auto &[name, given] : cases) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(screens::folderNameGiven(name), given);
    }
}

} // namespace
} // namespace tl::test
