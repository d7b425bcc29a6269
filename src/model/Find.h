// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Finding by a typed text, as a person expects it in their language: a text is found when it contains
// the query, both compared in the upper case of the person's locale (so that "ß" meets "SS", and a
// Turkish "ı" meets "I" but "i" does not) and composed, so that one "é" meets the other whichever way
// it was written. Project home finds projects by label with it; the item list and the terminal
// client's items --find find items by title.

#include "vault/Text.h"

#include <QHash>
#include <QLocale>
#include <QString>

namespace tl {

inline constexpr Text noMatchingItemsText{QT_TRANSLATE_NOOP("Tessaloom", "No matching items")};

// The form in which a query and a text are compared.
QString findForm(const QString &text, const QLocale &locale = QLocale());

class Finder {
public:
    Finder() = default;
    explicit Finder(const QString &query) { setQuery(query); }

    // An empty query finds every text.
    void setQuery(const QString &query);
    const QString &query() const { return typed; }
    bool findsAll() const { return wanted.isEmpty(); }

    // Whether text contains the query. Each text's form is made once and kept for the next query, so
    // that a keystroke over thousands of titles only compares.
    bool finds(const QString &text) const;
    // Forgets the kept forms (when the texts they belong to go).
    void forget() { forms.clear(); }

private:
    QLocale locale;
    QString typed;
    QString wanted;
    mutable QHash<QString, QString> forms;
};

} // namespace tl
