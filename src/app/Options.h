#pragma once

#include <QStringList>
#include <QUrl>

namespace tl::app {

// What the command line of the application may say.
struct Options {
    QUrl service;     // the versioned API base; the build's default unless --service is given
    QUrl accountPage; // the service's account web page; the build's default unless --account-page is given
    static Options parse(const QStringList &arguments); // throws Problem with a clear text
};

} // namespace tl::app
