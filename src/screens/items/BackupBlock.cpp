// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/items/BackupBlock.h"

#include "screens/items/SharingPanel.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/Bind.h"
#include "screens/widgets/FlowLayout.h"
#include "screens/widgets/Make.h"
#include "screens/widgets/WrappingCheckBox.h"
#include "work/Sharing.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {
// Builds the backup part of the sharing panel once, then refreshes it whenever showRevision() is
// called with an asset and a status. The history menu is filled from the status's backups of that
// item. The consent box is bound to the model's SharingForm, so the block keeps no consent of its
// own and reads it from there to decide on the buttons.
constexpr int buttonGap = 10;
} // namespace

BackupBlock::BackupBlock(Model &model, QWidget *parent) : QWidget(parent), model(model) {
    setObjectName(u"backupBlock"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    menu = make::menuButton(backupHistoryText, this);
    caption = make::text(QString(), this);
    theme::text(caption, TextStyle::caption);
    consent = new WrappingCheckBox(consentText, this);
    SharingForm &form = model.sharing();
    bind::toggle(
        consent, {&form, &SharingForm::consentChanged}, [&form] { return form.consent(); },
        [&form](bool on) { form.setConsent(on); });
    buttons = new QWidget(this);
    buttons->setObjectName(u"backupRow"_s);
    auto *row = new FlowLayout(buttonGap);
    buttons->setLayout(row);
    row->add(actionButton(model, actionBackUp, buttons));
    row->add(actionButton(model, actionRestore, buttons));
    column->addWidget(menu, 0, Qt::AlignLeft);
    column->addWidget(caption);
    column->addWidget(consent);
    column->addWidget(buttons);
}

void BackupBlock::showRevision(const Asset &asset, const Status &status, bool dirty) {
    const bool credential = asset.kind == kindCredential;
    showBackups(asset, status);
    // dirty turns off the history alone; the two buttons depend on storage and consent.
    menu->setEnabled(!dirty);
    caption->setText(backupCaption(status, asset));
    consent->setVisible(credential);
    // A credential needs both configured storage and consent, any other kind storage alone. Both
    // are read at the time of the call.
    buttons->setEnabled(status.storageConfigured && (!credential || model.sharing().consent()));
}

void BackupBlock::showBackups(const Asset &asset, const Status &status) {
    QList<qint64> revisions;
    // A status without a backup list counts as an empty one, which hides the menu. The list
    // value_or() returns lives until the loop ends.
    for (const Backup &backup : status.backups.value_or(QList<Backup>()))
        if (backup.item == asset.item)
            revisions.append(backup.revision);
    menu->setVisible(!revisions.isEmpty());
    if (revisions == shownBackups)
        return;
    shownBackups = revisions;
    menu->menu()->clear();
    // The const view keeps the loop from detaching the list, which now shares its data with
    // shownBackups.
    for (const qint64 number : std::as_const(revisions))
        addRevision(menu->menu(), model, Asset{asset.item, asset.kind, asset.issuer, number});
}

} // namespace tl::screens
