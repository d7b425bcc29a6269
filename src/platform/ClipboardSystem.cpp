// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ClipboardSystem.h"

#include "vault/Problem.h"
#include "vault/Text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {

constexpr Text unavailable{QT_TRANSLATE_NOOP("Tessaloom", "The clipboard is not available.")};

QClipboard *maybeBoard() {
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

QClipboard &board() {
    QClipboard *clipboard = maybeBoard();
    if (!clipboard)
        throw SystemError(unavailable);
    return *clipboard;
}

// Content that this adapter put there, numbered. The clipboard hands back this very object for as
// long as it holds it; another application's content is a different object (even at a reused
// address), so the type and number tell ours apart without reading anything back.
class OwnData : public QMimeData {
public:
    explicit OwnData(quint64 write) : write(write) {}
    const quint64 write;
};

} // namespace

ClipboardSystem::ClipboardSystem() {
    if (QClipboard *clipboard = maybeBoard())
        connect(clipboard, &QClipboard::dataChanged, this, &ClipboardSystem::observe);
}

void ClipboardSystem::write(const QString &text, bool concealed) {
    QClipboard &clipboard = board();
    const quint64 number = ++writes;
    auto *data = new OwnData(number);
    data->setText(text);
    if (concealed) {
        data->setData(passwordHintType, passwordHintValue);
        data->setData(concealedType, QByteArray());
    }
    clipboard.setMimeData(data, QClipboard::Clipboard); // the clipboard takes ownership
    // A platform can refuse the content and say so only in a warning: a Wayland compositor without a
    // seat (weston's headless one) has no clipboard to offer it on. Such content is not held by anyone,
    // so its text is wiped here; the copy failed, and the caller says so.
    if (clipboard.mimeData(QClipboard::Clipboard) != data) {
        data->clear();
        throw SystemError(unavailable);
    }
    // Counted here too, for a platform that announces the write later or not at all.
    hold(Holding::ours, number);
}

QString ClipboardSystem::text() const { return board().text(QClipboard::Clipboard); }

void ClipboardSystem::clear() {
    QClipboard &clipboard = board();
    // Counted first: the notices that the clear brings then find the clipboard as expected.
    hold(Holding::nothing);
    clipboard.clear(QClipboard::Clipboard);
}

void ClipboardSystem::observe() {
    const QMimeData *data = board().mimeData(QClipboard::Clipboard);
    if (const auto *own = dynamic_cast<const OwnData *>(data)) {
        hold(Holding::ours, own->write);
        return;
    }
    // Only after our own clear does a notice need a closer look (asking another application for its
    // types can take a while): an empty clipboard then is that clear announced again.
    if (held == Holding::nothing && (!data || data->formats().isEmpty()))
        return;
    // Every announcement of someone else's content may be a new one: two copies elsewhere look alike.
    hold(Holding::other);
}

void ClipboardSystem::hold(Holding now, quint64 write) {
    if (now == held && now != Holding::other && write == heldWrite)
        return;
    held = now;
    heldWrite = write;
    ++changes;
}

} // namespace tl
