// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window's menu bar: every action of the window with its keys, in the menus a Linux desktop
// application has (File, Edit, View, Help).

#include "vault/Text.h"

class QMenuBar;
class QWidget;

namespace tl::screens {

class DeskActions;

inline constexpr Text fileMenuText{QT_TRANSLATE_NOOP("Tessaloom", "&File")};
inline constexpr Text editMenuText{QT_TRANSLATE_NOOP("Tessaloom", "&Edit")};
inline constexpr Text viewMenuText{QT_TRANSLATE_NOOP("Tessaloom", "&View")};
inline constexpr Text helpMenuText{QT_TRANSLATE_NOOP("Tessaloom", "&Help")};

QMenuBar *makeMenuBar(const DeskActions &actions, QWidget *parent);

} // namespace tl::screens
