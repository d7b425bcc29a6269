// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Password options" under a credential's value: the length of a generated password (8 to 128), the
// kinds of characters it is made of, and the strength these give, in bits. "Generate password" in the
// editor's actions takes them.

#include "screens/widgets/Collapsible.h"
#include "vault/Password.h"
#include "vault/Text.h"

class QLabel;
class QSpinBox;

namespace tl::screens {

inline constexpr Text passwordChoicesText{QT_TRANSLATE_NOOP("Tessaloom", "Password options")};
inline constexpr Text passwordLengthText{QT_TRANSLATE_NOOP("Tessaloom", "Length")};
inline constexpr Text passwordLengthName{QT_TRANSLATE_NOOP("Tessaloom", "Password length")};
inline constexpr Text upperChoiceText{QT_TRANSLATE_NOOP("Tessaloom", "A–Z")};
inline constexpr Text upperChoiceName{QT_TRANSLATE_NOOP("Tessaloom", "Upper-case letters")};
inline constexpr Text lowerChoiceText{QT_TRANSLATE_NOOP("Tessaloom", "a–z")};
inline constexpr Text lowerChoiceName{QT_TRANSLATE_NOOP("Tessaloom", "Lower-case letters")};
inline constexpr Text digitChoiceText{QT_TRANSLATE_NOOP("Tessaloom", "0–9")};
inline constexpr Text digitChoiceName{QT_TRANSLATE_NOOP("Tessaloom", "Digits")};
inline constexpr Text symbolChoiceText{QT_TRANSLATE_NOOP("Tessaloom", "Symbols")};

class PasswordChoices : public Collapsible {
    Q_OBJECT
public:
    explicit PasswordChoices(QWidget *parent = nullptr);

    const PasswordOptions &options() const { return chosen; }
    // The options can make a password (a kind of character is chosen).
    bool usable() const;

Q_SIGNALS:
    void optionsChanged();

private:
    void choose(const PasswordOptions &options);

    PasswordOptions chosen;
    QSpinBox *length;
    QLabel *strength;
};

} // namespace tl::screens
