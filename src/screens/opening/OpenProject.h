// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The open-project screen: one card that walks the person through the opening flow of the selected
// project (model.opening): creating and saving a personal recovery key on first use, opening with the
// key kept on this computer, or typing the recovery key. Every field it edits is a field of
// model.opening and every action a model or opening operation; the screen's own state is whether the
// generated key is shown and whether a copy of it on the clipboard is waiting to be cleared.
//
// The key is copied concealed, and the clipboard is cleared 60 seconds later, or at once when the
// person chooses "I already have a key" or the screen leaves the window, but only when nothing was
// copied since: the clipboard's change count still being the one right after our copy says so. The
// shown key is hidden whenever the application stops being the active one.

#include "model/Model.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "vault/Text.h"

#include <QScrollArea>

#include <chrono>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tl::screens {

class KeyText;

inline constexpr Text copyKeyText{QT_TRANSLATE_NOOP("Tessaloom", "Copy recovery key")};
inline constexpr Text copiedText{QT_TRANSLATE_NOOP("Tessaloom", "Copied")};
inline constexpr Text showKeyText{QT_TRANSLATE_NOOP("Tessaloom", "Show key")};
inline constexpr Text hideKeyText{QT_TRANSLATE_NOOP("Tessaloom", "Hide key")};
inline constexpr Text savedCopyText{QT_TRANSLATE_NOOP("Tessaloom", "I’ve saved my key in a safe place")};
inline constexpr Text openProjectText{QT_TRANSLATE_NOOP("Tessaloom", "Open project")};
inline constexpr Text alreadyHaveKeyText{QT_TRANSLATE_NOOP("Tessaloom", "I already have a key")};
inline constexpr Text recoveryKeyPlaceholder{QT_TRANSLATE_NOOP("Tessaloom", "64-character recovery key")};
inline constexpr Text confirmKeyPlaceholder{QT_TRANSLATE_NOOP("Tessaloom", "Confirm recovery key")};
inline constexpr Text copyFailedText{
    QT_TRANSLATE_NOOP("Tessaloom", "Couldn’t copy. Choose Show key to save it manually.")};
inline constexpr Text recoveryKeyName{QT_TRANSLATE_NOOP("Tessaloom", "Recovery key")};
// The screen's own accessible name: not its button's, so that a screen reader's "Open project" is the
// button alone.
inline constexpr Text openScreenName{QT_TRANSLATE_NOOP("Tessaloom", "Opening the project")};

class OpenProject : public QScrollArea {
    Q_OBJECT
public:
    // How long a copied key stays on the clipboard.
    static constexpr std::chrono::seconds clipboardLifetime{60};
    static constexpr int cardWidth = 440;
    static constexpr int cardInset = 18;
    static constexpr int spacing = 18;

    OpenProject(Model &model, Clipboard &clipboard, Clock &clock, QWidget *parent = nullptr);
    ~OpenProject() override;

    bool revealed() const { return shown; }
    // The clipboard's change count right after our copy of the key; none while no copy is pending.
    std::optional<int> copiedAt() const { return copied; }

    // Puts the generated key on the clipboard, concealed, and clears it again after clipboardLifetime.
    void copyKey();
    // Clears the clipboard if it still holds our copy; forgets the copy either way.
    void clearClipboard();

Q_SIGNALS:
    void revealedChanged();
    void copiedAtChanged();

protected:
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *noStatus(QWidget *parent);
    QWidget *startStage(QWidget *parent);
    QWidget *saveStage(QWidget *parent);
    QWidget *deviceStage(QWidget *parent);
    QWidget *recoverStage(QWidget *parent);
    QWidget *keyringSection(QWidget *parent);
    QPushButton *openButton(QWidget *stage, std::function<bool()> enabled);
    QWidget *footer(QWidget *parent);

    // Changes a copy of model.opening and stores it.
    void edit(const std::function<void(Opening &)> &change);
    // A step to another stage: the change, and the last message goes.
    void move(const std::function<void(Opening &)> &change);
    void setRevealed(bool on);
    void setCopiedAt(std::optional<int> count);
    // Gives the keyboard to the control a person needs first in the stage shown, unless it is there.
    void focusStage();
    QWidget *currentStage() const;

    Model &model;
    Clipboard &clipboard;
    Clock &clock;
    bool shown = false;
    std::optional<int> copied;
    std::unique_ptr<Subscription> clearTimer;

    QWidget *none = nullptr;
    QWidget *start = nullptr;
    QWidget *save = nullptr;
    QWidget *device = nullptr;
    QWidget *recover = nullptr;
    QWidget *firstOfNone = nullptr;
    QWidget *firstOfStart = nullptr;
    QWidget *firstOfSave = nullptr;
    QWidget *firstOfDevice = nullptr;
    QLineEdit *keyField = nullptr;
};

} // namespace tl::screens
