// SPDX-License-Identifier: GPL-3.0-or-later
// Finding by typed text: case and composition ignored as the person's language has them.

#include "model/Find.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace tl;
using namespace Qt::Literals::StringLiterals;

namespace {

TEST(Find, IgnoresCaseAndCompositionAsTheLanguageDoes) {
    const QString composed = u"Caf\u00e9 Wi-Fi"_s;
    const QString decomposed = u"Cafe\u0301 Wi-Fi"_s;
    const struct {
        const char *name;
        QString query;
        QString text;
        bool found;
    } cases[] = {
        {"empty query finds all", u""_s, u"Anything"_s, true},
        {"part of a word", u"wi-f"_s, composed, true},
        {"upper-case query", u"CAF"_s, composed, true},
        {"composed query, decomposed title", u"caf\u00e9"_s, decomposed, true},
        {"decomposed query, composed title", u"CAFE\u0301"_s, composed, true},
        {"an accent is a letter of its own", u"cafe "_s, composed, false},
        {"sharp s meets SS", u"strasse"_s, u"Stra\u00dfe 12"_s, true},
        {"no match", u"router"_s, composed, false},
        {"longer than the title", u"Caf\u00e9 Wi-Fi 2"_s, composed, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Finder finder(c.query);
        EXPECT_EQ(finder.finds(c.text), c.found);
        // Asked again (the kept form), and with the query changed back and forth.
        EXPECT_EQ(finder.finds(c.text), c.found);
        finder.setQuery(u"\u2603"_s);
        EXPECT_FALSE(finder.finds(c.text));
        finder.setQuery(c.query);
        EXPECT_EQ(finder.finds(c.text), c.found);
    }
}

TEST(Find, FollowsTheLocalesOwnCaseRules) {
    // In Turkish the dotted and the dotless i are two letters, each with its own capital.
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    EXPECT_EQ(findForm(u"ı"_s, turkish), findForm(u"I"_s, turkish));
    EXPECT_NE(findForm(u"i"_s, turkish), findForm(u"I"_s, turkish));
    EXPECT_EQ(findForm(u"i"_s, turkish), findForm(u"\u0130"_s, turkish));
    const QLocale english(QLocale::English, QLocale::UnitedKingdom);
    EXPECT_EQ(findForm(u"i"_s, english), findForm(u"I"_s, english));
}

} // namespace
