// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two people of tests/vectors/formats.json, with their vaults in a temporary stores folder made once
// per process, and the vector's asset (a credential of alice's, revision 12).

#include "vault/Encoding.h"
#include "vault/Vault.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

namespace fuzz {

inline const QString project = QStringLiteral("ws-94462040d58384af63e8467364aeac7c");
inline const QString mode = QStringLiteral("hybrid");
inline const QString alicePerson = QStringLiteral("656051e03cd6374569bd62aba44e99dc");
inline const QString bobPerson = QStringLiteral("76bff6272ebe9c7cb1a12c75c6eec3e3");
inline const QString aliceRoot = QStringLiteral("b50c7473982fac5df2353e964745586331f41095770483e5d7caf1fe7b9fc3ce");
inline const QString bobRoot = QStringLiteral("e606ecb71b503f4a0ca00a87af5be61552a612eb300d46fddbee9276b5ce8b8e");
inline const QString aliceIssuer = QStringLiteral("628550a3e6f99cb9eb3066d6fd824d14378d89a376c6b77b59b03cb03524cb06");
inline const QString challenge = QStringLiteral("d4316c2098b48b1a6208c01013f96ab52148392881f041940f00846ee2543493");

struct Vaults {
    QTemporaryDir temp;
    tl::Vault alice;
    tl::Vault bob;
    tl::Asset asset{QStringLiteral("dad1e9c08f0d184c8b7b7540fd4365c2"), tl::kindCredential, aliceIssuer, 12};

    Vaults()
        : alice(project, mode, alicePerson, tl::parseHex(aliceRoot, 32), stores(), {}),
          bob(project, mode, bobPerson, tl::parseHex(bobRoot, 32), stores(), {}) {
        // The first listing writes each store's index file: it is there before any input.
        alice.history();
        bob.history();
    }

    QString stores() const {
        if (!temp.isValid())
            std::abort();
        return temp.path() + QStringLiteral("/Stores");
    }

    // The names in a vault's folder: equal before and after means no file was added or removed.
    static QStringList names(const tl::Vault &vault) {
        return QDir(vault.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
};

inline const Vaults &vaults() {
    static const Vaults made;
    return made;
}

} // namespace fuzz
