// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/overview/AccessRules.h"

#include <algorithm>

namespace tl::screens {

// Works out which access levels a picker offers, which one it shows and what access results, from
// the directory and the arguments alone.
QList<LevelChoice> levelChoices(const QString &scope) {
    QList<LevelChoice> choices;
    if (!scope.isEmpty()) {
        choices.append({AccessLevel::inherit, inheritText});
        choices.append({AccessLevel::none, noAccessText});
    }
    choices.append({AccessLevel::view, canViewText});
    choices.append({AccessLevel::contribute, canContributeText});
    return choices;
}

qint64 shownLevel(const ProjectDirectory &directory, const ProjectDirectory::Member &member, const QString &scope) {
    if (scope.isEmpty())
        return member.contributor ? AccessLevel::contribute : AccessLevel::view;
    return directory.level(member.id, scope);
}

qint64 effectiveLevel(const ProjectDirectory &directory, const ProjectDirectory::Member &member, const QString &scope,
                      const std::optional<QString> &parent) {
    // The role is the upper bound: a viewer whose own limit is "Can contribute" still ends up with
    // "Can view".
    qint64 cap = member.contributor ? AccessLevel::contribute : AccessLevel::view;
    if (parent) {
        // A folder without a limit for this person ("Inherit") does not lower the cap.
        const qint64 folder = directory.level(member.id, *parent);
        if (folder >= AccessLevel::none && folder < cap)
            cap = folder;
    }
    // The minimum works because a higher level number means more access. For a contributor in a
    // folder limited to "Can view", an own "Inherit" counts as contribute and min(contribute,
    // view) gives "Can view"; an own "No access" stays none.
    qint64 own = directory.level(member.id, scope);
    if (own == AccessLevel::inherit)
        own = AccessLevel::contribute;
    return std::min(own, cap);
}

QString effectiveLabel(qint64 level) {
    if (level >= AccessLevel::contribute)
        return canContributeText;
    if (level == AccessLevel::view)
        return canViewText;
    return noEffectiveAccessText;
}

} // namespace tl::screens
