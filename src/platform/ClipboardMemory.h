// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Clipboard.h"

namespace tl {

// An in-memory clipboard: for tests, and for the command-line tool, which has no clipboard of its own.
class ClipboardMemory : public Clipboard {
public:
    void write(const QString &text, bool concealed) override;
    QString text() const override { return contents; }
    int changeCount() const override { return changes; }
    void clear() override;

    // Imitates a copy by another application.
    void copyElsewhere(const QString &text);

    QString contents;
    bool concealed = false;
    int changes = 0;
    int clears = 0;          // calls of clear()
    bool failWrites = false; // write() throws SystemError
};

} // namespace tl
