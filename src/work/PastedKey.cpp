// SPDX-License-Identifier: GPL-3.0-or-later
#include "PastedKey.h"

#include "vault/Problem.h"
#include "vault/Text.h"

#include <QCoreApplication>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {

// Turns pasted text into a key of exactly one expected form, or throws a Problem worded for the
// first rule it breaks. Both public functions run the same checks and differ only in the KeyShape
// they pass, which pairs the wanted key with the one it is easily confused with. The checks go
// from the most specific mistake to the least, so their order decides which message a person sees.
struct KeyShape {
    QString name;      // as a sentence starts: "device ID"
    qsizetype length;  // in characters
    QString otherName; // the other key, whose length a mix-up gives
    qsizetype otherLength;
};

// The keys' names as a sentence gives them after "the".
constexpr Text deviceIdName{QT_TRANSLATE_NOOP("Tessaloom", "device ID")};
constexpr Text signingKeyName{QT_TRANSLATE_NOOP("Tessaloom", "signing key")};

// ASCII ranges only: QChar's own digit test would also accept digits of other scripts.
bool lowerHex(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); }
bool upperHex(QChar c) { return c >= u'A' && c <= u'F'; }

QString checked(const QString &pasted, const KeyShape &shape) {
    // Text of nothing but whitespace becomes empty here and gets the "Paste" message below.
    const QString key = pasted.trimmed();
    const QString the = QCoreApplication::translate("Tessaloom", "The %1").arg(shape.name);
    if (key.isEmpty())
        throw Problem(QCoreApplication::translate("Tessaloom", "Paste the %1 first.").arg(shape.name));
    // Must precede the character test, which would also refuse a space but with a vaguer message.
    if (std::any_of(key.begin(), key.end(), [](QChar c) { return c.isSpace(); }))
        throw Problem(
            QCoreApplication::translate("Tessaloom", "%1 has a space or a line break inside it. Paste it as one line.")
                .arg(the));
    // Upper-case A–F passes here so that the next test can name it.
    if (std::any_of(key.begin(), key.end(), [](QChar c) { return !lowerHex(c) && !upperHex(c); }))
        throw Problem(
            QCoreApplication::translate("Tessaloom", "%1 has characters other than the digits 0–9 and the letters a–f.")
                .arg(the));
    if (std::any_of(key.begin(), key.end(), upperHex))
        throw Problem(
            QCoreApplication::translate("Tessaloom", "%1 has upper-case letters; it is written in lower case.")
                .arg(the));
    // Before the two length tests: 64 characters pasted as a device ID would otherwise read as a
    // part missing of 128. The two lengths must differ, or every correct key would stop here.
    if (key.size() == shape.otherLength)
        throw Problem(
            QCoreApplication::translate("Tessaloom", "This is as long as a %1 (%2 characters); a %3 has %4.")
                .arg(shape.otherName, QString::number(shape.otherLength), shape.name, QString::number(shape.length)));
    if (key.size() < shape.length)
        throw Problem(
            QCoreApplication::translate("Tessaloom", "%1 has %2 characters instead of %3: part of it is missing.")
                .arg(the, QString::number(key.size()), QString::number(shape.length)));
    if (key.size() > shape.length)
        throw Problem(QCoreApplication::translate(
                          "Tessaloom", "%1 has %2 characters instead of %3: something else was pasted with it.")
                          .arg(the, QString::number(key.size()), QString::number(shape.length)));
    // Here the key has exactly shape.length characters, each 0–9 or a–f.
    return key;
}

} // namespace

QString checkedDeviceId(const QString &pasted) {
    return checked(pasted, {deviceIdName, deviceIdCharacters, signingKeyName, signingKeyCharacters});
}

QString checkedSigningKey(const QString &pasted) {
    // The mirror of the call above: 128 characters are reported here as a device ID, and 63 as
    // incomplete.
    return checked(pasted, {signingKeyName, signingKeyCharacters, deviceIdName, deviceIdCharacters});
}

} // namespace tl
