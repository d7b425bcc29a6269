// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/items/KeyCheck.h"

#include "screens/items/SharingPanel.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/Bind.h"
#include "screens/widgets/FlowLayout.h"
#include "screens/widgets/Make.h"
#include "screens/widgets/SafetyCode.h"
#include "screens/widgets/WrappingCheckBox.h"
#include "work/Sharing.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {

// The length is counted in characters, so 128 hex digits stand for 64 bytes and the 64 of a
// signing key for 32.
constexpr qsizetype deviceLength = 128;
constexpr qsizetype signingLength = 64;
constexpr int buttonGap = 10;

// The size is compared first, so an empty text never passes although all_of accepts an empty
// range. Only lower-case digits count: "ab" passes for length 2, "AB" does not.
bool isHex(const QString &text, qsizetype length) {
    return text.size() == length && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

} // namespace

KeyCheck::KeyCheck(Model &model, QWidget *parent) : QWidget(parent), model(model) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    SharingForm &form = model.sharing();

    pasted = new QLineEdit(this);
    theme::text(pasted, TextStyle::monospacedCaption);
    bind::field(
        pasted, {&form, &SharingForm::peerKeyChanged}, [&form] { return form.peerKey(); },
        [&form](const QString &text) { form.setPeerKey(text); });
    pastedCode = new SafetyLabel(this);
    column->addWidget(pasted);
    column->addWidget(pastedCode);

    acknowledged = make::text(QString(), this);
    acknowledged->setObjectName(u"acknowledgedLine"_s);
    theme::text(acknowledged, TextStyle::caption);
    column->addWidget(acknowledged);

    checked = new WrappingCheckBox(checkedText, this);
    bind::toggle(
        checked, {&form, &SharingForm::confirmedChanged}, [&form] { return form.confirmed(); },
        [&form](bool on) { form.setConfirmed(on); });
    column->addWidget(checked);

    // One parent for the buttons and the note below them lets showSide hide or show the issuer's
    // actions in a single call.
    sendRow = new QWidget(this);
    auto *sendColumn = new QVBoxLayout(sendRow);
    sendColumn->setContentsMargins(0, 0, 0, 0);
    sendColumn->setSpacing(6);
    auto *sendButtons = new FlowLayout(buttonGap);
    for (const QString &action : {actionGrant, actionSend, actionRevoke})
        sendButtons->add(actionButton(model, action, sendRow));
    QLabel *within = make::text(sendWithinText, sendRow);
    theme::text(within, TextStyle::caption);
    theme::secondary(within);
    sendColumn->addLayout(sendButtons);
    sendColumn->addWidget(within);
    column->addWidget(sendRow);
    receiveButton = actionButton(model, actionReceive, this);
    column->addWidget(receiveButton, 0, Qt::AlignLeft);

    // The confirmation is taken back here directly, so this does not depend on whether emptying
    // the key is reported as a change.
    connect(&form, &SharingForm::peerChanged, this, [&form] {
        form.setConfirmed(false);
        form.setPeerKey(QString());
    });
    connect(&form, &SharingForm::peerKeyChanged, this, [&form] { form.setConfirmed(false); });
}

// Nothing in this class calls it again when the key or the grant changes, so the owner must do so
// to keep the code and the acknowledgement current.
void KeyCheck::showSide(bool own) {
    const QString placeholder = own ? pasteDeviceText : pasteSigningText;
    pasted->setPlaceholderText(placeholder);
    pasted->setAccessibleName(placeholder);
    // Blanks or a line break pasted around the key would otherwise count towards its length.
    const QString key = model.sharing().peerKey().trimmed();
    // Anything but a whole key clears the code, so the one from an earlier key does not stay
    // beside a half-typed one: 127 digits on the issuer's side give an empty value.
    pastedCode->setValue(isHex(key, own ? deviceLength : signingLength) ? key : QString());

    const std::optional<Grant> grant = own ? currentGrant(model) : std::nullopt;
    acknowledged->setVisible(grant.has_value());
    if (grant)
        acknowledged->setText(acknowledgedLine(*grant));
    // Read back after setText, so that the accessible name matches the line just written.
    acknowledged->setAccessibleName(acknowledged->text());

    sendRow->setVisible(own);
    receiveButton->setVisible(!own);
}

} // namespace tl::screens
