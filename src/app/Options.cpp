#include "app/Options.h"

#include "client/Client.h"

#include <QCommandLineParser>

namespace tl::app {

namespace {

struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();
    QCommandLineOption service{QStringLiteral("service"),
                               QStringLiteral("The service's API base URL (https, or http to this computer)."),
                               QStringLiteral("URL"), QStringLiteral(TL_SERVICE_BASE)};

    Parser() {
        parser.setApplicationDescription(QStringLiteral("Tessaloom: your team's secrets, end to end encrypted."));
        parser.addOption(service);
    }
};

} // namespace

Options Options::parse(const QStringList &arguments) {
    Parser command;
    command.parser.process(arguments);

    Options options;
    options.service = QUrl(command.parser.value(command.service), QUrl::StrictMode);
    Client::checkBase(options.service);
    return options;
}

bool Options::asksOnlyForText(const QStringList &arguments) {
    Parser command;
    return command.parser.parse(arguments) &&
           (command.parser.isSet(command.help) || command.parser.isSet(command.version));
}

} // namespace tl::app
