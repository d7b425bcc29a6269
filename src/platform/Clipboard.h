// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace tl {

// The desktop's clipboard: the one that copy and paste use (never the X11 primary selection).
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Puts text on the clipboard. A concealed write carries the markers that clipboard managers honour by
    // keeping the entry out of their history. Throws SystemError when the clipboard cannot be written.
    virtual void write(const QString &text, bool concealed) = 0;
    virtual QString text() const = 0;
    // Counts what the clipboard came to hold: one more for every new content, ours or another
    // application's, and for every clear. A change that the platform announces more than once counts
    // once, so "the count is still the one after my copy" means "nothing was put there since".
    virtual int changeCount() const = 0;
    // Empties the clipboard.
    virtual void clear() = 0;
};

} // namespace tl
