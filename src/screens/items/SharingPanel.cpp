// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/items/SharingPanel.h"

#include "screens/items/BackupBlock.h"
#include "screens/items/KeyCheck.h"
#include "screens/items/ReceiveBlock.h"
#include "screens/items/TransferBlock.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/Bind.h"
#include "screens/widgets/Collapsible.h"
#include "screens/widgets/Make.h"
#include "screens/widgets/ValueText.h"
#include "work/Items.h"
#include "work/Sharing.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {

// Shows the selected revision and the sharing controls that fit it. Signals from the model, the
// draft and the sharing form all lead to showSelected, which reads the model afresh, fills the
// revision part and shows or hides the blocks by whether the revision is the user's own. Grant
// lines and the local history menu are rebuilt only when their contents differ from those last
// shown. Clicks go the other way, as jobs handed to Model::run.
inline constexpr Text grantTitle{QT_TRANSLATE_NOOP("Tessaloom", "Allow access for 24 hours")};
inline constexpr Text revokeTitle{QT_TRANSLATE_NOOP("Tessaloom", "Remove access")};
inline constexpr Text announceTitle{QT_TRANSLATE_NOOP("Tessaloom", "Publish update")};
// %1: who, %2: until when.
inline constexpr Text grantActiveFormat{QT_TRANSLATE_NOOP("Tessaloom", "%1 · Expires %2")};
inline constexpr Text grantExpiredFormat{QT_TRANSLATE_NOOP("Tessaloom", "%1 · Expired %2")};
// %1: the revision received, %2: until when.
inline constexpr Text acknowledgedActiveFormat{QT_TRANSLATE_NOOP("Tessaloom", "v%1 acknowledged · expires %2")};
inline constexpr Text acknowledgedExpiredFormat{QT_TRANSLATE_NOOP("Tessaloom", "v%1 acknowledged · expired")};
// %1: when the backup was saved.
inline constexpr Text backupFormat{QT_TRANSLATE_NOOP("Tessaloom", "Encrypted backup · %1")};

} // namespace

QString actionTitle(const QString &action) {
    if (action == actionGrant)
        return grantTitle;
    if (action == actionRevoke)
        return revokeTitle;
    if (action == actionAnnounce)
        return announceTitle;
    return actionName(action);
}

// The parent is also the context of the connection, so the handler ends with it. The action is
// copied, while the model is held by reference and must outlive the parent.
QPushButton *actionButton(Model &model, const QString &action, QWidget *parent) {
    auto *button = new QPushButton(actionTitle(action), parent);
    QObject::connect(button, &QPushButton::clicked, parent, [&model, action] {
        model.run([&model, action](Cancel cancel) { return act(model, action, std::move(cancel)); });
    });
    return button;
}

void addRevision(QMenu *menu, Model &model, const Asset &asset) {
    QAction *entry = menu->addAction(revisionFormat.arg(asset.revision));
    QObject::connect(entry, &QAction::triggered, menu, [&model, asset] {
        // The body awaits nothing; co_return makes it a coroutine, so that run gets a task. The
        // asset is a copy, so the entry keeps its revision whatever later happens to the list it
        // came from.
        model.run([&model, asset](Cancel) -> QCoro::Task<void> {
            read(model, asset);
            co_return;
        });
    });
}

QString grantLine(const Status &status, const Grant &grant) {
    // An absent member list counts as empty, which leaves the id in the line.
    QString who = grant.recipient;
    for (const Person &person : status.members.value_or(QList<Person>()))
        if (person.id == grant.recipient) {
            who = person.email;
            break;
        }
    // Both values go into one arg call: chained calls would also replace a "%2" that came in with
    // the first value.
    return (grant.active ? grantActiveFormat : grantExpiredFormat).toString().arg(who, grant.expires);
}

QString acknowledgedLine(const Grant &grant) {
    const QString received = QString::number(grant.received);
    // Only the active wording has a place for the expiry, so the two branches pass different
    // numbers of values.
    return grant.active ? acknowledgedActiveFormat.toString().arg(received, grant.expires)
                        : acknowledgedExpiredFormat.arg(received);
}

// Item and revision must both match: with a backup of revision 2 only, revision 3 of the same item
// gives noBackupText. The first match in the list is used.
QString backupCaption(const Status &status, const Asset &asset) {
    for (const Backup &backup : status.backups.value_or(QList<Backup>()))
        if (backup.item == asset.item && backup.revision == asset.revision)
            return backupFormat.arg(backup.saved);
    return noBackupText;
}

SharingPanel::SharingPanel(Model &model, QWidget *parent) : QWidget(parent), model(model) {
    setObjectName(u"sharingPanel"_s);
    setAccessibleName(tr("Sharing"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    buildRevision(column);
    column->addWidget(backup = new BackupBlock(model, this));
    column->addWidget(transfer = new TransferBlock(model, this));
    column->addWidget(receive = new ReceiveBlock(this));
    column->addWidget(check = new KeyCheck(model, this));

    // The blocks are created before the signals are followed, because showSelected uses their
    // pointers unchecked.
    SharingForm &form = model.sharing();
    bind::follow(this,
                 {&model, &Model::stateChanged, &Model::localChanged, &Model::vaultChanged, &model.draft(),
                  &Draft::selectedItemChanged, &Draft::dirtyChanged, &form, &SharingForm::consentChanged,
                  &SharingForm::peerChanged, &SharingForm::peerKeyChanged},
                 [this] { showSelected(); });
}

// The revision with its item id, its grants, the local history and "Publish update".
void SharingPanel::buildRevision(QVBoxLayout *column) {
    column->addWidget(theme::divider(Qt::Horizontal, this));
    revision = make::text(QString(), this);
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

    localMenu = make::menuButton(localHistoryText, this);
    column->addWidget(localMenu, 0, Qt::AlignLeft);

    publish = actionButton(model, actionAnnounce, this);
    column->addWidget(publish, 0, Qt::AlignLeft);
}

void SharingPanel::showSelected() {
    // Without a selection or a status the panel keeps what it last showed. showGrants and
    // showLocalHistory rely on this test, as they dereference without one of their own.
    if (!model.draft().selectedItem() || !model.state())
        return;
    const Asset asset = *model.draft().selectedItem();
    const Status &status = *model.state();
    const bool own = mine(model);
    const bool dirty = model.draft().dirty();

    revision->setText(revisionFormat.arg(asset.revision));
    revision->setAccessibleName(revision->text());
    itemId->setValue(asset.item);
    showGrants();
    showLocalHistory();
    // Choosing a stored revision loads it into the editor, so the menu is off while the draft is
    // dirty.
    localMenu->setEnabled(!dirty);

    const QList<Asset> announced = status.assets.value_or(QList<Asset>());
    // With no asset list in the status nothing counts as announced, and the issuer is offered the
    // button.
    publish->setVisible(own && !announced.contains(asset));

    // Private mode rules the block out even for notes, cloud mode takes every kind, and another
    // mode takes notes alone. In each case the user must be the owner and the revision their own.
    const bool backedUp =
        own && status.owner && status.mode != u"private"_s && (status.mode == u"cloud"_s || asset.kind == kindNote);
    backup->setVisible(backedUp);
    if (backedUp)
        backup->showRevision(asset, status, dirty);

    transfer->setVisible(own);
    if (own)
        transfer->showPeople();
    receive->setVisible(!own);
    check->showSide(own);
}

void SharingPanel::showGrants() {
    QStringList lines;
    for (const Grant &grant : model.state()->grants.value_or(QList<Grant>()))
        if (grant.item == model.draft().selectedItem()->item)
            lines.append(grantLine(*model.state(), grant));
    // Set before the early return: on a first call without grants the lines equal the still empty
    // shownGrants, and only this line hides the container.
    grants->setVisible(!lines.isEmpty());
    // An unchanged list keeps its labels, so text selected in one with the mouse survives signals
    // that have nothing to do with grants.
    if (lines == shownGrants)
        return;
    shownGrants = lines;
    // takeAt hands over the layout item but deleting that does not delete its widget, so each is
    // disposed of separately. deleteLater keeps the label alive until control is back in the event
    // loop.
    while (QLayoutItem *item = grantLines->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (const QString &text : std::as_const(lines)) {
        QLabel *label = make::text(text, grants);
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
    // As with the grants, visibility is settled before the early return, which a first call with
    // an empty history takes.
    localMenu->setVisible(!revisions.isEmpty());
    if (revisions == shownLocal)
        return;
    shownLocal = revisions;
    // clear deletes the actions the menu owns, and their connections go with them.
    localMenu->menu()->clear();
    for (const Asset &stored : std::as_const(revisions))
        addRevision(localMenu->menu(), model, stored);
}

} // namespace tl::screens
