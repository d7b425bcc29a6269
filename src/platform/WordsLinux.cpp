// SPDX-License-Identifier: GPL-3.0-or-later
// The words of a Linux desktop: "computer" for the machine, "keyring" for its key store (the Secret
// Service's collection, which desktops show as a keyring).

#include "platform/Words.h"

#include <array>
#include <utility>

namespace tl {

namespace {

// Longest phrases first: a sentence that starts with the key store's name, or that speaks of being
// "on" or "in" it, needs an article that the one-word form does not carry.
constexpr std::array<std::pair<std::u16string_view, std::u16string_view>, 10> replacements{{
    {u"On Mac", u"On this computer"},
    {u"in Keychain", u"in the keyring"},
    {u"using Keychain", u"using the keyring"},
    {u"Keychain item", u"keyring item"},
    {u"Keychain is", u"The keyring is"},
    {u"Keychain couldn’t", u"The keyring couldn’t"},
    {u"Keychain", u"keyring"},
    {u"Macs", u"computers"},
    {u"This Mac", u"This computer"},
    {u"Mac", u"computer"},
}};

bool wordStartsAt(QStringView text, qsizetype at) { return at == 0 || !text.at(at - 1).isLetterOrNumber(); }

bool wordEndsAt(QStringView text, qsizetype at) { return at == text.size() || !text.at(at).isLetterOrNumber(); }

} // namespace

QString systemWords(QStringView text) {
    QString out;
    out.reserve(text.size() + 16);
    qsizetype at = 0;
    while (at < text.size()) {
        bool replaced = false;
        if (wordStartsAt(text, at)) {
            for (const auto &[from, to] : replacements) {
                const QStringView phrase(from.data(), qsizetype(from.size()));
                if (text.sliced(at).startsWith(phrase) && wordEndsAt(text, at + phrase.size())) {
                    out += QStringView(to.data(), qsizetype(to.size()));
                    at += phrase.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += text.at(at++);
    }
    return out;
}

} // namespace tl
