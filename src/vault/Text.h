// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A text a person reads, written in the source as it is shown and translated where it is shown.
//
// Constants are Text, marked for lupdate in the context "Tessaloom":
//
//     inline constexpr Text lockedText{QT_TRANSLATE_NOOP("Tessaloom", "Locked. Choose a project to reopen.")};
//
// A Text becomes the QString of the installed translation (or of its own words) each time it is used
// as one, so a translation installed at start-up reaches the constants too. A widget's own texts go
// through its class's tr(); texts elsewhere through QCoreApplication::translate("Tessaloom", …).

#include <QCoreApplication>
#include <QString>

#include <utility>

namespace tl {

class Text {
public:
    static constexpr const char *context = "Tessaloom";

    explicit constexpr Text(const char *source) : words(source) {}

    QString toString() const { return QCoreApplication::translate(context, words); }
    operator QString() const { return toString(); }
    // The text with its %1 (%2 …) replaced, as QString::arg does.
    template <typename... Values>
    QString arg(Values &&...values) const {
        return toString().arg(std::forward<Values>(values)...);
    }

    // The words as written here, untranslated.
    const char *source() const { return words; }

private:
    const char *words;
};

} // namespace tl
