// SPDX-License-Identifier: GPL-3.0-or-later
#include "PastedKey.h"

#include "vault/Problem.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {

struct KeyShape {
    QString name;      // as a sentence starts: "device ID"
    qsizetype length;  // in characters
    QString otherName; // the other key, whose length a mix-up gives
    qsizetype otherLength;
};

bool lowerHex(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); }
bool upperHex(QChar c) { return c >= u'A' && c <= u'F'; }

QString checked(const QString &pasted, const KeyShape &shape) {
    const QString key = pasted.trimmed();
    const QString the = u"The "_s + shape.name;
    if (key.isEmpty())
        throw Problem(u"Paste the "_s + shape.name + u" first."_s);
    if (std::any_of(key.begin(), key.end(), [](QChar c) { return c.isSpace(); }))
        throw Problem(the + u" has a space or a line break inside it. Paste it as one line."_s);
    if (std::any_of(key.begin(), key.end(), [](QChar c) { return !lowerHex(c) && !upperHex(c); }))
        throw Problem(the + u" has characters other than the digits 0–9 and the letters a–f."_s);
    if (std::any_of(key.begin(), key.end(), upperHex))
        throw Problem(the + u" has upper-case letters; it is written in lower case."_s);
    if (key.size() == shape.otherLength)
        throw Problem(u"This is as long as a %1 (%2 characters); a %3 has %4."_s.arg(
            shape.otherName, QString::number(shape.otherLength), shape.name, QString::number(shape.length)));
    if (key.size() < shape.length)
        throw Problem(u"%1 has %2 characters instead of %3: part of it is missing."_s.arg(
            the, QString::number(key.size()), QString::number(shape.length)));
    if (key.size() > shape.length)
        throw Problem(u"%1 has %2 characters instead of %3: something else was pasted with it."_s.arg(
            the, QString::number(key.size()), QString::number(shape.length)));
    return key;
}

} // namespace

QString checkedDeviceId(const QString &pasted) {
    return checked(pasted, {u"device ID"_s, deviceIdCharacters, u"signing key"_s, signingKeyCharacters});
}

QString checkedSigningKey(const QString &pasted) {
    return checked(pasted, {u"signing key"_s, signingKeyCharacters, u"device ID"_s, deviceIdCharacters});
}

} // namespace tl
