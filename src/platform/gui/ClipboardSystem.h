#pragma once

// The desktop clipboard. Concealed writes carry the hint "x-kde-passwordManagerHint" = "secret", which
// clipboard managers honour by keeping the text out of their history.

#include "platform/Clipboard.h"

#include <QObject>

namespace tl {

class ClipboardSystem : public QObject, public Clipboard {
    Q_OBJECT
public:
    ClipboardSystem();

    void write(const QString &text, bool concealed) override;
    QString text() const override;
    int changeCount() const override { return changes; }
    void clear() override;

    static inline const QString concealedType = QStringLiteral("x-kde-passwordManagerHint");
    static inline const QByteArray concealedValue = QByteArrayLiteral("secret");

private:
    void changedOnce(int before);
    int changes = 0;
};

} // namespace tl
