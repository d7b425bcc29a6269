#include "app/Options.h"

#include "client/Client.h"

#include <QCommandLineParser>

using namespace Qt::Literals::StringLiterals;

namespace tl::app {

namespace {
const QString badAccountPage = u"The account page must be an http or https address."_s;
} // namespace

Options Options::parse(const QStringList &arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Tessaloom: your team's secrets, end to end encrypted."_s);
    parser.addHelpOption();
    QCommandLineOption service(u"service"_s, u"The service's API base URL (https, or http to this computer)."_s,
                               u"URL"_s, QStringLiteral(TL_SERVICE_BASE));
    QCommandLineOption accountPage(u"account-page"_s, u"The address of the service's account web page."_s, u"URL"_s,
                                   QStringLiteral(TL_ACCOUNT_PAGE));
    parser.addOption(service);
    parser.addOption(accountPage);
    parser.process(arguments);

    Options options;
    options.service = QUrl(parser.value(service), QUrl::StrictMode);
    Client::checkBase(options.service);
    options.accountPage = QUrl(parser.value(accountPage), QUrl::StrictMode);
    const QString scheme = options.accountPage.scheme();
    if (!options.accountPage.isValid() || (scheme != u"https"_s && scheme != u"http"_s) ||
        options.accountPage.host().isEmpty())
        throw Problem(badAccountPage);
    return options;
}

} // namespace tl::app
