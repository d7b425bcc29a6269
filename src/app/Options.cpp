// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Options.h"

#include "client/Client.h"
#include "vault/Text.h"

#include <QCommandLineParser>
#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

namespace tl::app {

namespace {

// Turns the command line into checked Options. Both entry points build a fresh Parser, which
// declares the options and their defaults; parse then reads the values and throws Problem for a
// bad one, while asksOnlyForText only looks.
constexpr Text badAccountPage{QT_TRANSLATE_NOOP("Tessaloom", "The account page must be an http or https address.")};
constexpr Text badClipboardSeconds{
    QT_TRANSLATE_NOOP("Tessaloom", "The clipboard keeps a copied credential for 1 to 30 seconds.")};
// Serves as both the default and the upper bound; the message above and the option's description
// repeat the number as text.
constexpr int longestClipboardSeconds = 30;

struct Parser {
    // Must stay the first member: the initialisers of help and version call it.
    QCommandLineParser parser;
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();
    QCommandLineOption service{
        u"service"_s,
        QCoreApplication::translate("Tessaloom", "The service's API base URL (https, or http to this computer)."),
        u"URL"_s, QStringLiteral(TL_SERVICE_BASE)};
    QCommandLineOption accountPage{
        u"account-page"_s, QCoreApplication::translate("Tessaloom", "The address of the service's account web page."),
        u"URL"_s, QStringLiteral(TL_ACCOUNT_PAGE)};
    QCommandLineOption clipboardSeconds{
        u"clipboard-seconds"_s,
        QCoreApplication::translate("Tessaloom",
                                    "Clear a copied credential from the clipboard sooner than after 30 seconds."),
        u"SECONDS"_s, QString::number(longestClipboardSeconds)};

    Parser() {
        parser.setApplicationDescription(
            QCoreApplication::translate("Tessaloom", "Tessaloom: your team's secrets, end to end encrypted."));
        parser.addOption(service);
        parser.addOption(accountPage);
        parser.addOption(clipboardSeconds);
    }
};

} // namespace

Options Options::parse(const QStringList &arguments) {
    Parser command;
    // Ends the process itself for help, version or an unknown option, so the code below sees only
    // well-formed command lines.
    command.parser.process(arguments);

    Options options;
    options.service = QUrl(command.parser.value(command.service), QUrl::StrictMode);
    Client::checkBase(options.service);
    options.accountPage = QUrl(command.parser.value(command.accountPage), QUrl::StrictMode);
    const QString scheme = options.accountPage.scheme();
    // The host test catches what parses but names no server: "https:account" is valid with scheme
    // https, yet its host is empty.
    if (!options.accountPage.isValid() || (scheme != u"https"_s && scheme != u"http"_s) ||
        options.accountPage.host().isEmpty())
        throw Problem(badAccountPage);
    bool number = false;
    options.clipboardSeconds = command.parser.value(command.clipboardSeconds).toInt(&number);
    // "abc" leaves number false; "0" and "31" convert but fall outside the range.
    if (!number || options.clipboardSeconds < 1 || options.clipboardSeconds > longestClipboardSeconds)
        throw Problem(badClipboardSeconds);
    return options;
}

// Uses parse() rather than process(), which could exit; main calls this before an application
// object exists. An unknown option beside --help gives false.
bool Options::asksOnlyForText(const QStringList &arguments) {
    Parser command;
    return command.parser.parse(arguments) &&
           (command.parser.isSet(command.help) || command.parser.isSet(command.version));
}

} // namespace tl::app
