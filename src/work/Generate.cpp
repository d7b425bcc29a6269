// SPDX-License-Identifier: GPL-3.0-or-later
#include "Generate.h"

#include "work/Items.h"

#include "vault/Wipe.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace tl {

QString strengthText(const PasswordOptions &options) {
    return u"Strength: %1 bits"_s.arg(qint64(std::floor(passwordBits(options))));
}

void fillPassword(Model &model, const PasswordOptions &options) {
    const SecretText password(generatePassword(options));
    editBody(model, password.text());
}

} // namespace tl
