// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The workspace's left column: "Project items" with "New", one row per item (the model's assets) drawn
// by a delegate, the role and storage footer and "Refresh".
//
// A row's title comes from what the vault verified when it last read its history, with no disk access and
// no decryption. Only a row that is painted and whose revision the history did not verify is looked up
// in the local store, once per revision: the title is kept, never the text. The kept titles belong to
// this list, which goes with the workspace when the project locks.

#include "model/Model.h"
#include "vault/Asset.h"
#include "vault/Text.h"
#include "work/Items.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <vector>

namespace tl::screens {

inline constexpr Text projectItemsText{QT_TRANSLATE_NOOP("Tessaloom", "Project items")};
inline constexpr Text newItemText{QT_TRANSLATE_NOOP("Tessaloom", "New")};
inline constexpr Text refreshText{QT_TRANSLATE_NOOP("Tessaloom", "Refresh")};
inline constexpr Text updateAvailableText{QT_TRANSLATE_NOOP("Tessaloom", "Update available")};
// The storage line of the footer.
inline constexpr Text localCopiesText{QT_TRANSLATE_NOOP("Tessaloom", "Local copies only")};
inline constexpr Text backupsOnRequestText{QT_TRANSLATE_NOOP("Tessaloom", "Backups on request")};
inline constexpr Text backupOfflineText{QT_TRANSLATE_NOOP("Tessaloom", "Backup service offline")};

// The storage line of the footer for this status.
QString storageLine(const Status &status);
// kind · v revision · On Mac / Update available
QString itemDetail(const Asset &asset, bool stored);

class ItemListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { AssetRole = Qt::UserRole + 1, DetailRole, StoredRole, SelectedRole };

    explicit ItemListModel(Model &model, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const Asset &asset(int row) const { return rows[row]; }
    // The row of the item open in the editor; -1 when none is.
    int selectedRow() const;
    // How many stored revisions were opened for a title that the history did not have.
    int lookups() const { return opened; }

private:
    // Takes the model's assets and local history again, once per turn of the event loop however many
    // changes arrive in it; announces only the rows that differ.
    void schedule();
    void reload();
    void showSelected();
    QString titleOf(const Asset &asset) const;

    Model &model;
    Newest rows;
    QSet<int> shownSelected; // the rows last announced as the open item's
    bool pending = false;
    mutable QHash<Asset, QString> titles;
    mutable QSet<Asset> untitled; // looked up and not found, until the local history changes
    mutable int opened = 0;
};

// Draws a row: the title in bold on one line, the detail below it in the caption style.
class ItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class ItemList : public QWidget {
    Q_OBJECT
public:
    ItemList(Model &model, QWidget *parent = nullptr);

    QListView *view() const { return list; }
    ItemListModel *items() const { return rows; }
    // Opens the row as its click does.
    void open(int row);
    // The width the list asks for when the window has room.
    void setIdealWidth(int width) {
        ideal = width;
        updateGeometry();
    }
    QSize sizeHint() const override { return QSize(ideal, QWidget::sizeHint().height()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Model &model;
    ItemListModel *rows;
    QListView *list;
    int ideal = 180;
};

} // namespace tl::screens
