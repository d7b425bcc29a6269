// SPDX-License-Identifier: GPL-3.0-or-later
// Generated passwords: the length and class rules, an even spread of characters over many draws (a
// modulo bias or a class put at a fixed place shows), and the strength against an independent count.

#include "vault/Password.h"
#include "vault/Problem.h"

#include <gtest/gtest.h>

#include <QHash>

#include <cmath>
#include <vector>

using namespace tl;
using namespace Qt::Literals::StringLiterals;

namespace {

QString problemOf(const PasswordOptions &options) {
    try {
        generatePassword(options);
    } catch (const Problem &problem) {
        return problem.text();
    }
    return {};
}

bool anyOf(const QString &password, const QString &characters) {
    return std::any_of(password.begin(), password.end(), [&](QChar c) { return characters.contains(c); });
}

TEST(Password, LengthAndClassRules) {
    const struct {
        const char *name;
        PasswordOptions options;
        QString problem;
    } cases[] = {
        {"default", {}, {}},
        {"shortest", {8}, {}},
        {"too short", {7}, passwordLengthRule},
        {"longest", {128}, {}},
        {"too long", {129}, passwordLengthRule},
        {"negative", {-20}, passwordLengthRule},
        {"no class", {20, false, false, false, false}, passwordClassRule},
        {"digits only", {8, false, false, true, false}, {}},
        {"no symbols, no digits", {12, true, true, false, false}, {}},
        {"symbols and lower case", {8, false, true, false, true}, {}},
    };
    const std::pair<bool PasswordOptions::*, const QString *> classes[] = {
        {&PasswordOptions::upper, &upperCharacters},
        {&PasswordOptions::lower, &lowerCharacters},
        {&PasswordOptions::digits, &digitCharacters},
        {&PasswordOptions::symbols, &symbolCharacters},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(problemOf(c.options), c.problem);
        if (!c.problem.isEmpty()) {
            EXPECT_THROW(passwordBits(c.options), Problem);
            continue;
        }
        // At the shortest lengths a missing class is common: many draws show the rule holds.
        for (int draw = 0; draw < 500; ++draw) {
            const QString password = generatePassword(c.options);
            ASSERT_EQ(password.size(), c.options.length);
            for (const auto &[chosen, characters] : classes)
                ASSERT_EQ(anyOf(password, *characters), c.options.*chosen) << password.toStdString();
        }
    }
    EXPECT_EQ(generatePassword({}).size(), 20);
}

// Counts per character over draws passwords.
QHash<QChar, int> tally(const PasswordOptions &options, int draws, std::vector<QHash<QChar, int>> *byPlace = nullptr) {
    QHash<QChar, int> counts;
    if (byPlace)
        byPlace->assign(std::size_t(options.length), {});
    for (int i = 0; i < draws; ++i) {
        const QString password = generatePassword(options);
        for (qsizetype at = 0; at < password.size(); ++at) {
            ++counts[password[at]];
            if (byPlace)
                ++(*byPlace)[std::size_t(at)][password[at]];
        }
    }
    return counts;
}

// Each character of characters within tolerance (a share) of the mean of them.
void expectEven(const QHash<QChar, int> &counts, const QString &characters, double tolerance) {
    double total = 0;
    for (const QChar c : characters)
        total += counts.value(c);
    const double mean = total / double(characters.size());
    for (const QChar c : characters)
        EXPECT_NEAR(counts.value(c), mean, mean * tolerance) << "character " << QString(c).toStdString();
}

TEST(Password, CharactersAreEvenlySpread) {
    // One class: nothing but the sampler. 26 letters from a byte would favour the first 22 by 11% with a
    // plain modulo; 400,000 draws put each near 15,400 (a standard deviation under 1%).
    const PasswordOptions lower{20, false, true, false, false};
    const QHash<QChar, int> letters = tally(lower, 20000);
    EXPECT_EQ(letters.size(), 26);
    expectEven(letters, lowerCharacters, 0.05);

    // Every class: within each class every character as likely as the others (94 characters from a
    // byte would favour the first 68 by half), and each class as common at every place.
    std::vector<QHash<QChar, int>> byPlace;
    const PasswordOptions every;
    const QHash<QChar, int> all = tally(every, 50000, &byPlace);
    EXPECT_EQ(all.size(), 94);
    for (const QString *characters : {&upperCharacters, &lowerCharacters, &digitCharacters, &symbolCharacters})
        expectEven(all, *characters, 0.05);
    for (const QString *characters : {&digitCharacters, &symbolCharacters}) {
        double overall = 0;
        for (const QChar c : *characters)
            overall += all.value(c);
        const double perPlace = overall / double(every.length);
        for (std::size_t place = 0; place < byPlace.size(); ++place) {
            double here = 0;
            for (const QChar c : *characters)
                here += byPlace[place].value(c);
            EXPECT_NEAR(here, perPlace, perPlace * 0.1) << "place " << place;
        }
    }
}

// How many strings of length have every class of sizes at least once, counted character by character
// over the set of classes seen so far.
double countWithEach(const std::vector<int> &sizes, int length) {
    const unsigned every = (1u << sizes.size()) - 1;
    std::vector<double> seen(every + 1, 0);
    seen[0] = 1;
    for (int i = 0; i < length; ++i) {
        std::vector<double> next(every + 1, 0);
        for (unsigned mask = 0; mask <= every; ++mask)
            for (std::size_t c = 0; c < sizes.size(); ++c)
                next[mask | (1u << c)] += seen[mask] * sizes[c];
        seen = next;
    }
    return seen[every];
}

TEST(Password, StrengthCountsEveryPasswordTheOptionsCanGive) {
    const struct {
        PasswordOptions options;
        std::vector<int> sizes;
    } cases[] = {
        {{8}, {26, 26, 10, 32}},
        {{20}, {26, 26, 10, 32}},
        {{128}, {26, 26, 10, 32}},
        {{8, false, false, true, true}, {10, 32}},
        {{12, true, true, false, false}, {26, 26}},
        {{8, false, false, true, false}, {10}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options.length);
        EXPECT_NEAR(passwordBits(c.options), std::log2(countWithEach(c.sizes, c.options.length)), 1e-6);
    }
    // The default is a strong password by any measure.
    EXPECT_GT(passwordBits({}), 128);
    EXPECT_NEAR(passwordBits({8, false, false, true, false}), 8 * std::log2(10), 1e-9);
}

} // namespace
