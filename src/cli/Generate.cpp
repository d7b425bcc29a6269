// SPDX-License-Identifier: GPL-3.0-or-later
#include "Generate.h"

#include "Terminal.h"

#include "vault/Password.h"
#include "vault/Wipe.h"
#include "work/Generate.h"

#include <QCoreApplication>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

namespace {

// Describes the generate command and runs it: the options become PasswordOptions, a password is
// drawn from them, and it goes out as a JSON record or as a bare line. generateCommand() hands
// generate() over as the offline runner, so no session is involved. These names serve both the
// command's description and the lookups in optionsOf(), which keeps the two in step.
const QString lengthOption = u"length"_s;
const QString noSymbolsFlag = u"no-symbols"_s;
const QString noDigitsFlag = u"no-digits"_s;

PasswordOptions optionsOf(const Arguments &arguments) {
    PasswordOptions options;
    if (const std::optional<QString> length = arguments.value(lengthOption)) {
        bool ok = false;
        options.length = length->toInt(&ok);
        // Both bounds are allowed. Text that is no whole number, such as "12x", gets the same
        // message as a length out of range; without the option the default of PasswordOptions
        // stands.
        if (!ok || options.length < passwordShortest || options.length > passwordLongest)
            throw UsageError(passwordLengthRule);
    }
    options.symbols = !arguments.flag(noSymbolsFlag);
    options.digits = !arguments.flag(noDigitsFlag);
    return options;
}

void generate(const Arguments &arguments, const Output &output) {
    const PasswordOptions options = optionsOf(arguments);
    const SecretText password(generatePassword(options));
    if (output.isJson()) {
        // The bits are rounded down, 129.8 to 129, so the record never overstates the strength.
        output.record({{u"password"_s, password.text()}, {u"bits"_s, qint64(std::floor(passwordBits(options)))}});
        return;
    }
    // The strength for the person at the terminal; standard output holds the password alone.
    if (errorIsTerminal())
        writeError(strengthText(options));
    print(password.text() + u'\n');
}

} // namespace

CommandSpec generateCommand() {
    CommandSpec generating{
        u"generate"_s,
        Group::items,
        QCoreApplication::translate("Tessaloom", "Print a new strong password."),
        QCoreApplication::translate(
            "Tessaloom",
            "Each character is drawn evenly from the operating system’s random source: upper- and lower-case "
            "letters, digits and symbols, at least one of each. Pipe it into save to keep it as a credential: "
            "tessaloom-cli generate | tessaloom-cli save PROJECT --title TITLE --kind vault."),
        {},
        {{lengthOption, u"N"_s,
          QCoreApplication::translate("Tessaloom", "The number of characters, from 8 to 128 (20 without it).")},
         {noSymbolsFlag, QString(), QCoreApplication::translate("Tessaloom", "Leave out symbols.")},
         {noDigitsFlag, QString(), QCoreApplication::translate("Tessaloom", "Leave out digits.")}},
        false,
        false};
    // Set by name because other members with defaults lie between signedIn, the last one given
    // above, and runOffline.
    generating.runOffline = generate;
    return generating;
}

} // namespace tl::cli
