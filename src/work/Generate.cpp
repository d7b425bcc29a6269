// SPDX-License-Identifier: GPL-3.0-or-later
#include "Generate.h"

#include "work/Items.h"

#include "vault/Wipe.h"

#include <QCoreApplication>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace tl {

// Shows password strength rounded down (77.9 bits reads as 77) and passes generated passwords to
// editBody.
QString strengthText(const PasswordOptions &options) {
    return QCoreApplication::translate("Tessaloom", "Strength: %1 bits").arg(qint64(std::floor(passwordBits(options))));
}

void fillPassword(Model &model, const PasswordOptions &options) {
    // Held until editBody returns or throws; the destructor then zeroes the characters unless they
    // are still shared.
    const SecretText password(generatePassword(options));
    editBody(model, password.text());
}

} // namespace tl
