// SPDX-License-Identifier: GPL-3.0-or-later
#include "Find.h"

namespace tl {

// Upper-cases and composes query and text alike, so finding is a plain substring test. Kept forms
// depend on text and locale, not the query, so setQuery leaves them valid.
QString findForm(const QString &text, const QLocale &locale) {
    return locale.toUpper(text).normalized(QString::NormalizationForm_C);
}

void Finder::setQuery(const QString &query) {
    typed = query;
    wanted = findForm(query, locale);
}

bool Finder::finds(const QString &text) const {
    if (wanted.isEmpty())
        return true;
    auto form = forms.constFind(text);
    if (form == forms.constEnd())
        form = forms.insert(text, findForm(text, locale));
    return form->contains(wanted);
}

} // namespace tl
