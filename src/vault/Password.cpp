// SPDX-License-Identifier: GPL-3.0-or-later
#include "Password.h"

#include "Problem.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <cmath>
#include <vector>

namespace tl {

namespace {

// Random bytes drawn a block at a time; what was drawn is wiped when it goes.
class RandomBytes {
public:
    ~RandomBytes() { OPENSSL_cleanse(block.data(), block.size()); }

    unsigned char next() {
        if (used == block.size()) {
            require(RAND_bytes(block.data(), int(block.size())) == 1);
            used = 0;
        }
        return block[used++];
    }

private:
    std::array<unsigned char, 256> block{};
    std::size_t used = block.size();
};

// A uniform choice in [0, count) for count ≤ 256: a byte at or above the largest multiple of count is
// drawn again, since taking it modulo count would favour the lowest values.
int uniform(RandomBytes &random, int count) {
    const int limit = 256 - 256 % count;
    for (;;) {
        const int byte = random.next();
        if (byte < limit)
            return byte % count;
    }
}

std::vector<QString> chosenClasses(const PasswordOptions &options) {
    std::vector<QString> classes;
    if (options.upper)
        classes.push_back(upperCharacters);
    if (options.lower)
        classes.push_back(lowerCharacters);
    if (options.digits)
        classes.push_back(digitCharacters);
    if (options.symbols)
        classes.push_back(symbolCharacters);
    return classes;
}

} // namespace

void checkPasswordOptions(const PasswordOptions &options) {
    require(options.length >= passwordShortest && options.length <= passwordLongest, passwordLengthRule);
    require(options.upper || options.lower || options.digits || options.symbols, passwordClassRule);
}

QString generatePassword(const PasswordOptions &options) {
    checkPasswordOptions(options);
    const std::vector<QString> classes = chosenClasses(options);
    QString alphabet;
    std::vector<unsigned> classOf; // by position in alphabet: the bit of its class
    for (std::size_t i = 0; i < classes.size(); ++i) {
        alphabet += classes[i];
        classOf.insert(classOf.end(), std::size_t(classes[i].size()), 1u << i);
    }
    const unsigned every = (1u << classes.size()) - 1;
    RandomBytes random;
    QString password(options.length, Qt::Uninitialized);
    for (;;) {
        unsigned seen = 0;
        for (QChar &c : password) {
            const int at = uniform(random, int(alphabet.size()));
            c = alphabet[at];
            seen |= classOf[std::size_t(at)];
        }
        if (seen == every)
            return password;
        // Drawn again into the same characters: a refused draw leaves no copy behind.
    }
}

double passwordBits(const PasswordOptions &options) {
    checkPasswordOptions(options);
    const std::vector<QString> classes = chosenClasses(options);
    double total = 0;
    for (const QString &characters : classes)
        total += double(characters.size());
    // Inclusion and exclusion over the classes left out: the share of all total^length strings in
    // which every chosen class appears.
    const std::size_t count = classes.size();
    double share = 0;
    for (unsigned subset = 0; subset < (1u << count); ++subset) {
        double missing = 0;
        int members = 0;
        for (std::size_t i = 0; i < count; ++i)
            if (subset & (1u << i)) {
                missing += double(classes[i].size());
                ++members;
            }
        const double term = std::pow((total - missing) / total, options.length);
        share += members % 2 ? -term : term;
    }
    return options.length * std::log2(total) + std::log2(share);
}

} // namespace tl
