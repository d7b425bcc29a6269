/*
 * Reads and writes the desktop clipboard and counts its changes. Qt's dataChanged signal raises
 * the count, and changedOnce() raises it after a write or clear that the signal has not yet
 * reported.
 */
#include "platform/gui/ClipboardSystem.h"

#include "vault/Problem.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {
const QString unavailable = u"The clipboard is not available."_s;

// Reached by reading, writing and clearing alike; without a QGuiApplication there is no clipboard
// and it throws.
QClipboard &board() {
    QClipboard *clipboard = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard)
        throw SystemError(unavailable);
    return *clipboard;
}
} // namespace

ClipboardSystem::ClipboardSystem() {
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { ++changes; });
}

void ClipboardSystem::write(const QString &text, bool concealed) {
    QClipboard &clipboard = board();
    // Taken before the change, because the signal may arrive while setMimeData() is still running.
    const int before = changes;
    auto *data = new QMimeData;
    data->setText(text);
    if (concealed)
        data->setData(concealedType, concealedValue);
    clipboard.setMimeData(data, QClipboard::Clipboard); // the clipboard takes ownership
    changedOnce(before);
}

QString ClipboardSystem::text() const {
    return board().text(QClipboard::Clipboard);
}

void ClipboardSystem::clear() {
    QClipboard &clipboard = board();
    const int before = changes;
    clipboard.clear(QClipboard::Clipboard);
    changedOnce(before);
}

// Our own change counts exactly once, whether or not the platform reported it already.
void ClipboardSystem::changedOnce(int before) {
    // With 4 before and 5 now, the signal has already counted.
    if (changes == before)
        ++changes;
}

} // namespace tl
