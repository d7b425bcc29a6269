// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/shell/DraftRescue.h"

#include "platform/MachineTexts.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/Bind.h"
#include "screens/widgets/Make.h"
#include "work/Items.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {
// Builds the pane for finishing a draft once the session has expired. It keeps no text of its own:
// each field gets a reader and a writer on the model's Draft, so typing goes through editTitle or
// editBody to the model, and the fields listen to the Draft's change signals. The one-line secret
// field and the larger content field both edit the same body, and the draft's kind decides which
// of them shows. The two buttons leave the pane through the model, by a save run as an operation
// or by a plain sign-out.
constexpr int columnWidth = 560;
} // namespace

DraftRescue::DraftRescue(Model &model, QWidget *parent) : QWidget(parent) {
    setObjectName(u"draftRescue"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto *intro = new QLabel(draftExpiredText, this);
    intro->setWordWrap(true);
    theme::text(intro, TextStyle::headline);

    const QString titleName = localTitleText;
    auto *title = new QLineEdit(this);
    title->setPlaceholderText(titleName);
    title->setAccessibleName(titleName);
    bind::field(
        title, {&model.draft(), &Draft::titleChanged}, [&model] { return model.draft().title(); },
        [&model](const QString &text) { editTitle(model, text); });

    const QString secretName = tr("Password or access key");
    auto *secret = new QLineEdit(this);
    secret->setEchoMode(QLineEdit::Password);
    // With this policy a right click opens no edit menu here; the event goes to the parent widget
    // instead.
    secret->setContextMenuPolicy(Qt::NoContextMenu);
    secret->setPlaceholderText(secretName);
    secret->setAccessibleName(secretName);
    bind::field(
        secret, {&model.draft(), &Draft::bodyChanged}, [&model] { return model.draft().body(); },
        [&model](const QString &text) { editBody(model, text); });
    // This condition and the one for the content field are exact opposites, so one of the two
    // shows for any kind. Change them together.
    bind::visible(secret, {&model.draft(), &Draft::kindChanged},
                  [&model] { return model.draft().kind() == kindCredential; });

    auto *content = new QPlainTextEdit(this);
    content->setAccessibleName(tr("Draft content"));
    content->setMinimumHeight(140);
    bind::editor(
        content, {&model.draft(), &Draft::bodyChanged}, [&model] { return model.draft().body(); },
        [&model](const QString &text) { editBody(model, text); });
    bind::visible(content, {&model.draft(), &Draft::kindChanged},
                  [&model] { return model.draft().kind() != kindCredential; });

    auto *note = new QLabel(draftBeforeSleepText, this);
    note->setWordWrap(true);
    theme::text(note, TextStyle::caption);
    theme::secondary(note);

    QPushButton *save = make::primaryButton(saveLocallyText, this);
    // The work gets its Cancel from model.run. The lambda holds the model by reference, so the
    // model must outlive this pane.
    connect(save, &QPushButton::clicked, this,
            [&model] { model.run([&model](Cancel cancel) { return tl::save(model, std::move(cancel)); }); });
    auto *discard = new QPushButton(discardDraftText, this);
    theme::destructive(discard);
    // The sidebar's sign-out row makes the same call but is disabled while the draft is dirty;
    // this button has no such condition.
    connect(discard, &QPushButton::clicked, this, [&model] { model.signout(false); });

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(save);
    buttons->addWidget(discard);
    buttons->addStretch(1);

    for (QWidget *widget : std::initializer_list<QWidget *>{intro, title, secret, content, note})
        widget->setMaximumWidth(columnWidth);
    column->addWidget(intro);
    column->addWidget(title);
    column->addWidget(secret);
    column->addWidget(content);
    column->addWidget(note);
    column->addLayout(buttons);
    column->addStretch(1);
}

} // namespace tl::screens
