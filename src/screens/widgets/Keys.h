// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window's keys, each action's in one place: the menu shows them, the window's actions answer
// them, and the buttons' tips name them ("Save changes (Ctrl+S)").

#include "vault/Text.h"

#include <QKeyCombination>
#include <QKeySequence>
#include <QString>

namespace tl::screens {

inline constexpr Text shortcutTipFormat{QT_TRANSLATE_NOOP("Tessaloom", "%1 (%2)")};

inline constexpr QKeyCombination findKeys = Qt::CTRL | Qt::Key_F;
inline constexpr QKeyCombination newKeys = Qt::CTRL | Qt::Key_N;
inline constexpr QKeyCombination saveKeys = Qt::CTRL | Qt::Key_S;
inline constexpr QKeyCombination copyKeys = Qt::CTRL | Qt::Key_C;
inline constexpr QKeyCombination revealKeys = Qt::CTRL | Qt::SHIFT | Qt::Key_R;
inline constexpr QKeyCombination refreshKeys = Qt::CTRL | Qt::Key_R;
inline constexpr QKeyCombination lockKeys = Qt::CTRL | Qt::Key_L;
inline constexpr QKeyCombination shortcutsKeys = Qt::CTRL | Qt::Key_Question;
inline constexpr QKeyCombination quitKeys = Qt::CTRL | Qt::Key_Q;

// The keys as this desktop writes them: "Ctrl+Shift+R".
inline QString keysText(QKeyCombination keys) { return QKeySequence(keys).toString(QKeySequence::NativeText); }
// A button's tip: its name and its keys.
inline QString withKeys(const QString &name, QKeyCombination keys) {
    return shortcutTipFormat.toString().arg(name, keysText(keys));
}

} // namespace tl::screens
