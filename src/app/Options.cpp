// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Options.h"

#include "client/Client.h"

#include <QCommandLineParser>

using namespace Qt::Literals::StringLiterals;

namespace tl::app {

namespace {

const QString badAccountPage = u"The account page must be an http or https address."_s;

struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();
    QCommandLineOption service{u"service"_s, u"The service's API base URL (https, or http to this computer)."_s,
                               u"URL"_s, QStringLiteral(TL_SERVICE_BASE)};
    QCommandLineOption accountPage{u"account-page"_s, u"The address of the service's account web page."_s, u"URL"_s,
                                   QStringLiteral(TL_ACCOUNT_PAGE)};

    Parser() {
        parser.setApplicationDescription(u"Tessaloom: your team's secrets, end to end encrypted."_s);
        parser.addOption(service);
        parser.addOption(accountPage);
    }
};

} // namespace

Options Options::parse(const QStringList &arguments) {
    Parser command;
    command.parser.process(arguments);

    Options options;
    options.service = QUrl(command.parser.value(command.service), QUrl::StrictMode);
    Client::checkBase(options.service);
    options.accountPage = QUrl(command.parser.value(command.accountPage), QUrl::StrictMode);
    const QString scheme = options.accountPage.scheme();
    if (!options.accountPage.isValid() || (scheme != u"https"_s && scheme != u"http"_s) ||
        options.accountPage.host().isEmpty())
        throw Problem(badAccountPage);
    return options;
}

bool Options::asksOnlyForText(const QStringList &arguments) {
    Parser command;
    return command.parser.parse(arguments) &&
           (command.parser.isSet(command.help) || command.parser.isSet(command.version));
}

} // namespace tl::app
