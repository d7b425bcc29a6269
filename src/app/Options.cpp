#include "app/Options.h"

#include "client/Client.h"

#include <QCommandLineParser>

namespace tl::app {

Options Options::parse(const QStringList &arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tessaloom: your team's secrets, end to end encrypted."));
    parser.addHelpOption();
    QCommandLineOption service(QStringLiteral("service"),
                               QStringLiteral("The service's API base URL (https, or http to this computer)."),
                               QStringLiteral("URL"), QStringLiteral(TL_SERVICE_BASE));
    parser.addOption(service);
    parser.process(arguments);

    Options options;
    options.service = QUrl(parser.value(service), QUrl::StrictMode);
    Client::checkBase(options.service);
    return options;
}

} // namespace tl::app
