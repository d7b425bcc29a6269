// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ClipboardMemory.h"

#include "vault/Problem.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

namespace tl {

void ClipboardMemory::write(const QString &text, bool concealedWrite) {
    // Thrown before any field changes, so a failed write leaves the old contents and count in
    // place.
    if (failWrites)
        throw SystemError(QCoreApplication::translate("Tessaloom", "The clipboard could not be written."));
    contents = text;
    concealed = concealedWrite;
    ++changes;
}

void ClipboardMemory::clear() {
    ++clears;
    contents.clear();
    concealed = false;
    // Counts even when already empty, unlike ClipboardSystem, where a repeated clear adds nothing.
    ++changes;
}

void ClipboardMemory::copyElsewhere(const QString &text) {
    contents = text;
    concealed = false;
    // Identical text counts too: a count of 1 becomes 2.
    ++changes;
}

} // namespace tl
