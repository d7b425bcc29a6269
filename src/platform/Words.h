// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The texts of the system speak of "this Mac" and "Keychain". People on other systems call these
// "this computer" and "the keyring": systemWords gives a text in the words of the system the build is
// for. Every text that names the machine or its key store passes through it, in the model, the work
// layer, the screens and the terminal client alike, so both words are chosen in this one place.

#include <QString>
#include <QStringView>

namespace tl {

// text with the machine's and the key store's names in this system's words.
QString systemWords(QStringView text);

} // namespace tl
