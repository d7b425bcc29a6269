// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The access levels as the project controls offer and explain them: the choices of a picker, the value
// it shows, and the effective access of a person on a folder or item. Pure functions over the
// directory, so the rules can be read and tested on their own.

#include "client/Directory.h"
#include "vault/Text.h"

#include <QList>
#include <QString>

#include <optional>

namespace tl::screens {

inline constexpr Text inheritText{QT_TRANSLATE_NOOP("Tessaloom", "Inherit")};
inline constexpr Text noAccessText{QT_TRANSLATE_NOOP("Tessaloom", "No access")};
inline constexpr Text canViewText{QT_TRANSLATE_NOOP("Tessaloom", "Can view")};
inline constexpr Text canContributeText{QT_TRANSLATE_NOOP("Tessaloom", "Can contribute")};
inline constexpr Text noEffectiveAccessText{QT_TRANSLATE_NOOP("Tessaloom", "None")};
inline constexpr Text effectiveAccessPrefix{QT_TRANSLATE_NOOP("Tessaloom", "Effective access · ")};

struct LevelChoice {
    qint64 level;
    QString label;
    bool operator==(const LevelChoice &) const = default;
};

// What a picker offers: the project (empty scope) the two roles; a folder or an item also "Inherit" and
// "No access" first.
QList<LevelChoice> levelChoices(const QString &scope);

// The level a picker shows for member: the project role for the empty scope, otherwise the member's own
// limit on scope (inherit when there is none).
qint64 shownLevel(const ProjectDirectory &directory, const ProjectDirectory::Member &member, const QString &scope);

// What member can do on scope (a folder or item) inside the optional folder parent: the own limit
// ("Inherit" counting as "Can contribute"), capped by the project role and by a limit on the folder.
qint64 effectiveLevel(const ProjectDirectory &directory, const ProjectDirectory::Member &member, const QString &scope,
                      const std::optional<QString> &parent);

// "None", "Can view" or "Can contribute"; a level below none reads "None".
QString effectiveLabel(qint64 level);

} // namespace tl::screens
