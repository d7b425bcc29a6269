// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Help menu's windows: "Keyboard shortcuts", every action of the window with its keys and how the
// item list and its find field go by keyboard; and "About Tessaloom", with the version, the licence
// and the service the window talks to, in the application's own look. Both window-modal, opened without a
// loop of their own.

#include "vault/Text.h"

class QDialog;
class QWidget;

namespace tl::screens {

class DeskActions;
class MessageDialog;

inline constexpr Text aboutVersionFormat{QT_TRANSLATE_NOOP("Tessaloom", "Tessaloom %1")};
inline constexpr Text aboutSummaryText{QT_TRANSLATE_NOOP(
    "Tessaloom", "A team’s credentials, notes and AI outputs, end-to-end encrypted: the service never sees a key.")};
inline constexpr Text licenceText{QT_TRANSLATE_NOOP("Tessaloom", "Licence: GPL-3.0-or-later")};
inline constexpr Text licenceTermsText{
    QT_TRANSLATE_NOOP("Tessaloom", "Free software: you may share and change it under the terms of the GNU General "
                                   "Public License, version 3 or later. It comes with no warranty.")};
inline constexpr Text serviceFormat{QT_TRANSLATE_NOOP("Tessaloom", "Service: %1")};
inline constexpr Text listKeysText{QT_TRANSLATE_NOOP("Tessaloom", "Move through the items")};
inline constexpr Text listKeysValue{QT_TRANSLATE_NOOP("Tessaloom", "Up, Down")};
inline constexpr Text openItemText{QT_TRANSLATE_NOOP("Tessaloom", "Open the item")};
inline constexpr Text openItemKeys{QT_TRANSLATE_NOOP("Tessaloom", "Enter")};
inline constexpr Text clearFindText{QT_TRANSLATE_NOOP("Tessaloom", "Clear the find field")};
inline constexpr Text clearFindKeys{QT_TRANSLATE_NOOP("Tessaloom", "Escape")};

QDialog *openShortcuts(const DeskActions &actions, QWidget *parent);
MessageDialog *openAbout(QWidget *parent);

} // namespace tl::screens
