// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The desktop clipboard through QClipboard, in its clipboard mode only: the X11 primary selection is
// never written. Concealed writes carry both markers that clipboard managers on this system honour by
// keeping the entry out of their history: "x-kde-passwordManagerHint" = "secret" and the type
// "org.nspasteboard.ConcealedType".
//
// The change count follows the clipboard's own change signal, but a signal is not a change: under X11
// one clear() is announced twice, and a write may be announced once or not at all before setMimeData
// returns. So each signal (and each write and clear of ours) is judged by what the clipboard holds
// now: our latest content (recognised by identity, not by reading it back), nothing, or another
// application's content. The count grows when that differs from what was held, and for every
// announcement of another application's content; more counted than happened only ever spares what
// another application copied, never leaves our own copy behind.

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

    static inline const QString passwordHintType = QStringLiteral("x-kde-passwordManagerHint");
    static inline const QByteArray passwordHintValue = QByteArrayLiteral("secret");
    static inline const QString concealedType = QStringLiteral("org.nspasteboard.ConcealedType");

private:
    enum class Holding { unknown, ours, nothing, other };
    void observe();
    void hold(Holding now, quint64 write = 0);

    int changes = 0;
    Holding held = Holding::unknown;
    // Which of our writes is held; each write has its own number.
    quint64 heldWrite = 0;
    quint64 writes = 0;
};

} // namespace tl
