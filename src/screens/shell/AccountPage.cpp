// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/shell/AccountPage.h"

#include <QDesktopServices>

namespace tl::screens {

// Builds account page links on a copy, so the stored address stays as given.
QUrl AccountPage::link(const QString &fragment) const {
    QUrl url = page;
    if (!fragment.isEmpty())
        url.setFragment(fragment);
    return url;
}

void AccountPage::open(const QString &fragment) const {
    // A default-constructed page has an empty, invalid address: nothing opens.
    if (page.isValid())
        QDesktopServices::openUrl(link(fragment));
}

} // namespace tl::screens
