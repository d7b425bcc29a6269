// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/items/SharingPanel.h"

#include "screens/theme/Theme.h"
#include "screens/widgets/Bind.h"
#include "screens/widgets/Collapsible.h"
#include "screens/widgets/FlowLayout.h"
#include "screens/widgets/SafetyCode.h"
#include "screens/widgets/ValueText.h"
#include "screens/widgets/WrappingCheckBox.h"
#include "work/Items.h"
#include "work/Sharing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {

constexpr qsizetype deviceLength = 128;
constexpr qsizetype signingLength = 64;
constexpr int buttonGap = 10;

bool isHex(const QString &text, qsizetype length) {
    return text.size() == length && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

QLabel *line(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QToolButton *menuButton(const QString &title, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setText(title);
    button->setAccessibleName(title);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setMenu(new QMenu(button));
    button->setProperty("tlRole", u"menu"_s);
    return button;
}

QString revisionText(qint64 revision) { return u"Revision "_s + QString::number(revision); }

// A menu entry that loads one revision through run.
void addRevision(QMenu *menu, Model &model, const Asset &asset) {
    QAction *entry = menu->addAction(revisionText(asset.revision));
    QObject::connect(entry, &QAction::triggered, menu, [&model, asset] {
        model.run([&model, asset](Cancel) -> QCoro::Task<void> {
            read(model, asset);
            co_return;
        });
    });
}

} // namespace

QString actionTitle(const QString &action) {
    if (action == actionGrant)
        return u"Allow access for 24 hours"_s;
    if (action == actionRevoke)
        return u"Remove access"_s;
    if (action == actionAnnounce)
        return u"Publish update"_s;
    return action;
}

QPushButton *actionButton(Model &model, const QString &action, QWidget *parent) {
    auto *button = new QPushButton(actionTitle(action), parent);
    QObject::connect(button, &QPushButton::clicked, parent, [&model, action] {
        model.run([&model, action](Cancel cancel) { return act(model, action, std::move(cancel)); });
    });
    return button;
}

QString grantLine(const Status &status, const Grant &grant) {
    QString who = grant.recipient;
    for (const Person &person : status.members.value_or(QList<Person>()))
        if (person.id == grant.recipient) {
            who = person.email;
            break;
        }
    return who + u" · "_s + (grant.active ? u"Expires "_s : u"Expired "_s) + grant.expires;
}

QString acknowledgedLine(const Grant &grant) {
    return u"v"_s + QString::number(grant.received) + u" acknowledged · "_s +
           (grant.active ? u"expires "_s + grant.expires : u"expired"_s);
}

QString backupCaption(const Status &status, const Asset &asset) {
    for (const Backup &backup : status.backups.value_or(QList<Backup>()))
        if (backup.item == asset.item && backup.revision == asset.revision)
            return u"Encrypted backup · "_s + backup.saved;
    return noBackupText;
}

SharingPanel::SharingPanel(Model &model, QWidget *parent) : QWidget(parent), model(model) {
    setObjectName(u"sharingPanel"_s);
    setAccessibleName(u"Sharing"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    column->addWidget(theme::divider(Qt::Horizontal, this));
    revision = line(QString(), this);
    revision->setObjectName(u"revisionLine"_s);
    theme::text(revision, TextStyle::headline);
    column->addWidget(revision);

    itemGroup = new Collapsible(itemIdText, this);
    itemId = new ValueText(itemGroup, 2);
    itemId->setAccessibleName(itemIdText);
    theme::text(itemId, TextStyle::monospacedCaption);
    itemGroup->body()->addWidget(itemId);
    column->addWidget(itemGroup);

    grants = new QWidget(this);
    grants->setObjectName(u"grantLines"_s);
    grantLines = new QVBoxLayout(grants);
    grantLines->setContentsMargins(0, 0, 0, 0);
    grantLines->setSpacing(4);
    column->addWidget(grants);

    localMenu = menuButton(localHistoryText, this);
    column->addWidget(localMenu, 0, Qt::AlignLeft);

    publish = actionButton(model, actionAnnounce, this);
    column->addWidget(publish, 0, Qt::AlignLeft);

    // The backup block: its history, the caption of this revision's backup, the consent of a
    // credential, and the two actions.
    backupBlock = new QWidget(this);
    backupBlock->setObjectName(u"backupBlock"_s);
    auto *backups = new QVBoxLayout(backupBlock);
    backups->setContentsMargins(0, 0, 0, 0);
    backups->setSpacing(10);
    backupMenu = menuButton(backupHistoryText, backupBlock);
    backupLine = line(QString(), backupBlock);
    theme::text(backupLine, TextStyle::caption);
    consent = new WrappingCheckBox(consentText, backupBlock);
    bind::toggle(
        consent, {&model.sharing(), &SharingForm::consentChanged}, [&model] { return model.sharing().consent(); },
        [&model](bool on) { model.sharing().setConsent(on); });
    backupRow = new QWidget(backupBlock);
    backupRow->setObjectName(u"backupRow"_s);
    auto *backupButtons = new FlowLayout(buttonGap);
    backupRow->setLayout(backupButtons);
    backupButtons->add(actionButton(model, actionBackUp, backupRow));
    backupButtons->add(actionButton(model, actionRestore, backupRow));
    backups->addWidget(backupMenu, 0, Qt::AlignLeft);
    backups->addWidget(backupLine);
    backups->addWidget(consent);
    backups->addWidget(backupRow);
    column->addWidget(backupBlock);

    // Transfer to a teammate (the issuer's side).
    transfer = new QWidget(this);
    auto *sending = new QVBoxLayout(transfer);
    sending->setContentsMargins(0, 0, 0, 0);
    sending->setSpacing(10);
    auto *transferHead = line(transferText, transfer);
    theme::text(transferHead, TextStyle::headline);
    auto *pick = new QHBoxLayout;
    pick->setSpacing(8);
    auto *pickLabel = line(recipientText, transfer);
    pickLabel->setWordWrap(false);
    recipient = new QComboBox(transfer);
    recipient->setObjectName(u"recipient"_s);
    // On Linux a picker's accessible name is its current entry; the label names it through its buddy.
    recipient->setAccessibleDescription(recipientText);
    recipient->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    pickLabel->setBuddy(recipient);
    pick->addWidget(pickLabel);
    pick->addWidget(recipient, 1);
    auto *askDevice = line(askDeviceText, transfer);
    theme::secondary(askDevice);
    sending->addWidget(transferHead);
    sending->addLayout(pick);
    sending->addWidget(askDevice);
    column->addWidget(transfer);
    bind::choice(
        recipient, {&model.sharing(), &SharingForm::peerChanged}, [&model] { return QVariant(model.sharing().peer()); },
        [&model](const QVariant &value) { model.sharing().setPeer(value.toString()); });

    // Receive from the author (anyone else's revision).
    receive = new QWidget(this);
    auto *receiving = new QVBoxLayout(receive);
    receiving->setContentsMargins(0, 0, 0, 0);
    receiving->setSpacing(10);
    auto *receiveHead = line(receiveHeadText, receive);
    theme::text(receiveHead, TextStyle::headline);
    receiving->addWidget(receiveHead);
    receiving->addWidget(line(askSigningText, receive));
    column->addWidget(receive);

    // The one pasted value: their device ID, or their signing key; its safety code once it is one.
    pasted = new QLineEdit(this);
    theme::text(pasted, TextStyle::monospacedCaption);
    bind::field(
        pasted, {&model.sharing(), &SharingForm::peerKeyChanged}, [&model] { return model.sharing().peerKey(); },
        [&model](const QString &text) { model.sharing().setPeerKey(text); });
    pastedCode = new SafetyLabel(this);
    column->addWidget(pasted);
    column->addWidget(pastedCode);

    acknowledged = line(QString(), this);
    acknowledged->setObjectName(u"acknowledgedLine"_s);
    theme::text(acknowledged, TextStyle::caption);
    column->addWidget(acknowledged);

    checked = new WrappingCheckBox(checkedText, this);
    bind::toggle(
        checked, {&model.sharing(), &SharingForm::confirmedChanged}, [&model] { return model.sharing().confirmed(); },
        [&model](bool on) { model.sharing().setConfirmed(on); });
    column->addWidget(checked);

    sendRow = new QWidget(this);
    auto *sendColumn = new QVBoxLayout(sendRow);
    sendColumn->setContentsMargins(0, 0, 0, 0);
    sendColumn->setSpacing(6);
    auto *sendButtons = new FlowLayout(buttonGap);
    for (const QString &action : {actionGrant, actionSend, actionRevoke})
        sendButtons->add(actionButton(model, action, sendRow));
    auto *within = line(sendWithinText, sendRow);
    theme::text(within, TextStyle::caption);
    theme::secondary(within);
    sendColumn->addLayout(sendButtons);
    sendColumn->addWidget(within);
    column->addWidget(sendRow);
    receiveButton = actionButton(model, actionReceive, this);
    column->addWidget(receiveButton, 0, Qt::AlignLeft);

    // A confirmation always refers to the details shown: another recipient empties the pasted value,
    // and any change of either takes the confirmation back.
    connect(&model.sharing(), &SharingForm::peerChanged, this, [&model] {
        model.sharing().setConfirmed(false);
        model.sharing().setPeerKey(QString());
    });
    connect(&model.sharing(), &SharingForm::peerKeyChanged, this, [&model] { model.sharing().setConfirmed(false); });

    bind::follow(this,
                 {&model.draft(), &Draft::selectedItemChanged, &Draft::dirtyChanged, &model, &Model::stateChanged,
                  &Model::localChanged, &Model::vaultChanged, &model.sharing(), &SharingForm::consentChanged,
                  &SharingForm::peerChanged, &SharingForm::peerKeyChanged},
                 [this] { showSelected(); });
}

void SharingPanel::showSelected() {
    if (!model.draft().selectedItem() || !model.state())
        return;
    const Asset asset = *model.draft().selectedItem();
    const Status &status = *model.state();
    const bool own = mine(model);
    const bool dirty = model.draft().dirty();

    revision->setText(revisionText(asset.revision));
    revision->setAccessibleName(revision->text());
    itemId->setValue(asset.item);
    showGrants();
    showLocalHistory();
    localMenu->setEnabled(!dirty);

    const QList<Asset> announced = status.assets.value_or(QList<Asset>());
    publish->setVisible(own && !announced.contains(asset));

    const bool credential = asset.kind == kindCredential;
    const bool backedUp =
        own && status.owner && status.mode != u"private"_s && (status.mode == u"cloud"_s || asset.kind == kindNote);
    backupBlock->setVisible(backedUp);
    if (backedUp) {
        showBackups();
        backupMenu->setEnabled(!dirty);
        backupLine->setText(backupCaption(status, asset));
        consent->setVisible(credential);
        backupRow->setEnabled(status.storageConfigured && (!credential || model.sharing().consent()));
    }

    transfer->setVisible(own);
    if (own)
        showPeople();
    receive->setVisible(!own);
    const QString placeholder = own ? pasteDeviceText : pasteSigningText;
    pasted->setPlaceholderText(placeholder);
    pasted->setAccessibleName(placeholder);
    const QString key = model.sharing().peerKey().trimmed();
    pastedCode->setValue(isHex(key, own ? deviceLength : signingLength) ? key : QString());

    const std::optional<Grant> grant = own ? currentGrant(model) : std::nullopt;
    acknowledged->setVisible(grant.has_value());
    if (grant)
        acknowledged->setText(acknowledgedLine(*grant));
    acknowledged->setAccessibleName(acknowledged->text());

    sendRow->setVisible(own);
    receiveButton->setVisible(!own);
}

void SharingPanel::showGrants() {
    QStringList lines;
    for (const Grant &grant : model.state()->grants.value_or(QList<Grant>()))
        if (grant.item == model.draft().selectedItem()->item)
            lines.append(grantLine(*model.state(), grant));
    grants->setVisible(!lines.isEmpty());
    if (lines == shownGrants)
        return;
    shownGrants = lines;
    while (QLayoutItem *item = grantLines->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (const QString &text : std::as_const(lines)) {
        auto *label = line(text, grants);
        theme::text(label, TextStyle::caption);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grantLines->addWidget(label);
    }
}

void SharingPanel::showLocalHistory() {
    QList<Asset> revisions;
    for (const Asset &stored : model.local())
        if (stored.item == model.draft().selectedItem()->item)
            revisions.append(stored);
    localMenu->setVisible(!revisions.isEmpty());
    if (revisions == shownLocal)
        return;
    shownLocal = revisions;
    localMenu->menu()->clear();
    for (const Asset &stored : std::as_const(revisions))
        addRevision(localMenu->menu(), model, stored);
}

void SharingPanel::showBackups() {
    const Asset asset = *model.draft().selectedItem();
    QList<qint64> revisions;
    for (const Backup &backup : model.state()->backups.value_or(QList<Backup>()))
        if (backup.item == asset.item)
            revisions.append(backup.revision);
    backupMenu->setVisible(!revisions.isEmpty());
    if (revisions == shownBackups)
        return;
    shownBackups = revisions;
    backupMenu->menu()->clear();
    for (const qint64 number : std::as_const(revisions))
        addRevision(backupMenu->menu(), model, Asset{asset.item, asset.kind, asset.issuer, number});
}

void SharingPanel::showPeople() {
    const QList<Person> others = people(model);
    if (others == shownPeople && recipient->count() > 0)
        return;
    shownPeople = others;
    recipient->clear();
    recipient->addItem(chooseText, QString());
    for (const Person &person : others)
        recipient->addItem(person.email, person.id);
    recipient->setCurrentIndex(recipient->findData(model.sharing().peer()));
}

} // namespace tl::screens
