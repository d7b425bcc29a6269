// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The service's account web page, opened in the person's browser by the screens' links ("Forgot
// password?" with "#reset", "Create an account" with "#register", "Open in browser ↗" with
// "#workspaces"). The address comes from the build (TL_ACCOUNT_PAGE) or the command line.

#include <QString>
#include <QUrl>

namespace tl::screens {

inline const QString resetFragment = QStringLiteral("reset");
inline const QString registerFragment = QStringLiteral("register");
inline const QString projectsFragment = QStringLiteral("workspaces");

class AccountPage {
public:
    AccountPage() = default;
    explicit AccountPage(QUrl address) : page(std::move(address)) {}

    QUrl address() const { return page; }
    // The page with this fragment ("reset", without "#"); the page itself for an empty one.
    QUrl link(const QString &fragment = {}) const;
    // Hands the link to the desktop, which opens the browser.
    void open(const QString &fragment = {}) const;

private:
    QUrl page;
};

} // namespace tl::screens
