// SPDX-License-Identifier: GPL-3.0-or-later
#include "TimeOfDay.h"

#include <QList>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {

// One piece of a time format as QLocale reads it: a field (a run of one pattern letter, or the AM/PM
// marker), a quoted text, or one character that stands for itself.
struct Token {
    enum class Kind { field, zone, quoted, character };
    Kind kind;
    QString text; // as written in the format, quotes included
};

constexpr QChar quote = u'\'';
// Pattern letters of a time format. "t" is the time zone; "B", CLDR's flexible day period, is one this
// Qt does not know and would print as a letter.
const QString fieldLetters = u"hHmszt"_s;
constexpr QChar dayPeriod = u'B';
const QString amPm = u"AP"_s;

QList<Token> tokens(const QString &format) {
    QList<Token> out;
    qsizetype at = 0;
    while (at < format.size()) {
        const QChar c = format.at(at);
        if (c == quote) {
            // A quoted text runs to the next lone quote; '' inside it, or on its own, is a quote.
            qsizetype end = at + 1;
            while (end < format.size()) {
                if (format.at(end) == quote) {
                    if (end + 1 < format.size() && format.at(end + 1) == quote) {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            end = std::min(end + 1, format.size());
            out.append({Token::Kind::quoted, format.mid(at, end - at)});
            at = end;
        } else if (fieldLetters.contains(c)) {
            qsizetype end = at;
            while (end < format.size() && format.at(end) == c)
                ++end;
            out.append({c == u't' ? Token::Kind::zone : Token::Kind::field, format.mid(at, end - at)});
            at = end;
        } else if (c == dayPeriod) {
            out.append({Token::Kind::field, amPm});
            ++at;
        } else if (c == u'A' || c == u'a') {
            // "AP", "ap", "A" or "a": the AM/PM marker.
            const bool pair = at + 1 < format.size() && (format.at(at + 1) == u'P' || format.at(at + 1) == u'p');
            const qsizetype length = pair ? 2 : 1;
            out.append({Token::Kind::field, format.mid(at, length)});
            at += length;
        } else {
            out.append({Token::Kind::character, QString(c)});
            ++at;
        }
    }
    return out;
}

// What joins a zone to the time on the side before it ("HH:mm:ss (t)", "HH:mm:ss, t") and after it.
bool joinsBefore(const Token &token) {
    return token.kind == Token::Kind::character &&
           (token.text.at(0).isSpace() || token.text == u","_s || token.text == u"("_s || token.text == u"["_s);
}

bool joinsAfter(const Token &token) {
    return token.kind == Token::Kind::character &&
           (token.text.at(0).isSpace() || token.text == u")"_s || token.text == u"]"_s);
}

bool hasField(const QList<Token> &list, qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i)
        if (list[i].kind == Token::Kind::field)
            return true;
    return false;
}

// The format without its zone field and the separators and brackets that join the zone to the rest.
QString withoutZone(const QString &format) {
    QList<Token> list = tokens(format);
    for (qsizetype zone = 0; zone < list.size();) {
        if (list[zone].kind != Token::Kind::zone) {
            ++zone;
            continue;
        }
        qsizetype from = zone;
        while (from > 0 && joinsBefore(list[from - 1]))
            --from;
        qsizetype to = zone + 1;
        while (to < list.size() && joinsAfter(list[to]))
            ++to;
        // Between two fields one space stays, so that they do not run together.
        const bool between = hasField(list, 0, from) && hasField(list, to, list.size());
        list.remove(from, to - from);
        if (between)
            list.insert(from, {Token::Kind::character, u" "_s});
        zone = from + (between ? 1 : 0);
    }
    while (!list.isEmpty() && list.first().kind == Token::Kind::character && list.first().text.at(0).isSpace())
        list.removeFirst();
    while (!list.isEmpty() && list.last().kind == Token::Kind::character && list.last().text.at(0).isSpace())
        list.removeLast();
    QString out;
    for (const Token &token : list)
        out += token.text;
    return out;
}

} // namespace

QString timeOfDay(const QTime &time, const QLocale &locale) {
    return locale.toString(time, withoutZone(locale.timeFormat(QLocale::LongFormat)));
}

} // namespace tl
