// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The starter prompt: an introduction, written by the service, for a person to paste into an outside AI
// assistant, the general one or one for a chosen project. Shown as a page of project home (starting
// with the general introduction) and in the project desk's sheet (starting with the selected project).
//
// Each choice in the picker fetches its prompt anew: the request of the earlier choice is cancelled, and
// an answer that a later choice overtook changes nothing. The request is the screen's own: it does not
// go through the model's run, so it neither makes the window busy nor writes the model's message.
// Copying writes the prompt as ordinary text, through the clipboard the screen is given.

#include "client/Account.h"
#include "client/Client.h"
#include "platform/Cancel.h"
#include "platform/Clipboard.h"
#include "platform/Guard.h"
#include "vault/Text.h"

#include <QList>
#include <QScrollArea>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace tl::screens {

inline constexpr Text preparingPromptText{QT_TRANSLATE_NOOP("Tessaloom", "Preparing prompt…")};
inline constexpr Text promptFailedText{
    QT_TRANSLATE_NOOP("Tessaloom", "Couldn’t load the prompt. Check your connection and reopen this page.")};
inline constexpr Text promptCopiedText{QT_TRANSLATE_NOOP("Tessaloom", "Copied. Paste it into your AI chat.")};
inline constexpr Text copyManuallyText{QT_TRANSLATE_NOOP("Tessaloom", "Select the text and copy it manually.")};
inline constexpr Text generalIntroductionText{QT_TRANSLATE_NOOP("Tessaloom", "General introduction")};

class StarterPrompt : public QScrollArea {
    Q_OBJECT
public:
    // selection: the id of the project chosen first; empty for the general introduction.
    StarterPrompt(Client client, QList<Project> projects, QString selection, Clipboard &clipboard,
                  QWidget *parent = nullptr);
    ~StarterPrompt() override;

    const QString &selection() const { return chosen; }
    // A new choice: its prompt is fetched (the running request is cancelled).
    void setSelection(const QString &value);
    const QString &prompt() const { return text; }
    const QString &status() const { return line; }
    // The selection for which the prompt on show was received; none while nothing valid shows.
    const std::optional<QString> &loaded() const { return received; }

    // Clears the clipboard and writes the prompt to it as plain text.
    void copy();

Q_SIGNALS:
    // The prompt, the status or what was loaded changed.
    void changed();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void load();
    QCoro::Task<void> fetch(QString project, Cancel cancel, quint64 round);
    void showState();

    Client client;
    QList<Project> projects;
    QString chosen;
    QString text;
    QString line;
    std::optional<QString> received;
    Clipboard &clipboard;

    // Watched by the request after its await before it touches the view.
    Guard guard;
    Cancel loading;
    quint64 rounds = 0;
    bool started = false;

    QComboBox *picker = nullptr;
    QWidget *promptBox = nullptr;
    QScrollArea *promptScroll = nullptr;
    QLabel *promptText = nullptr;
    QPushButton *copyButton = nullptr;
    QLabel *statusLine = nullptr;
};

} // namespace tl::screens
