// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QUrl>

namespace tl::app {

// What the command line of the application may say.
struct Options {
    QUrl service;     // the versioned API base; the build's default unless --service is given
    QUrl accountPage; // the service's account web page; the build's default unless --account-page is given
    // How long a copied credential stays on the clipboard: 30 seconds, or less with --clipboard-seconds.
    int clipboardSeconds = 30;

    // Prints the help or the version and exits when the command line asks for that; otherwise
    // throws Problem with a clear text or gives the options.
    static Options parse(const QStringList &arguments);

    // True when the command line is valid and asks for --help or --version, which parse answers
    // without a display. --help-all stays with the window's application: only that one knows Qt's
    // display options.
    static bool asksOnlyForText(const QStringList &arguments);
};

} // namespace tl::app
