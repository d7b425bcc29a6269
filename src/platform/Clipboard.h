#pragma once

#include <QString>

namespace tl {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // concealed marks the text for clipboard managers to leave out of their history.
    virtual void write(const QString &text, bool concealed) = 0;
    virtual QString text() const = 0;
    // Grows with every write, by us or by another application.
    virtual int changeCount() const = 0;
    virtual void clear() = 0;
};

} // namespace tl
