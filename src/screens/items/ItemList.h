// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The workspace's left column: "Project items" with "New", the field "Find an item" that narrows the
// rows to the titles that contain what is typed (model/Find.h), one row per item (the model's assets)
// drawn by a delegate, the role and storage footer, "Refresh" and the quiet caption of the last check.
//
// The keyboard moves through the rows with the arrow keys and opens one with Enter or Space; a click and
// the accessible selection open it too, all through the view's selection, which follows the item open
// in the editor. Ctrl+C on the list copies the open credential (work/Copy.h).
//
// A row's title comes from what the vault verified when it last read its history, with no disk access and
// no decryption. Only a row that is painted and whose revision the history did not verify is looked up
// in the local store, once per revision: the title is kept, never the text. The kept titles belong to
// this list, which goes with the workspace when the project locks.

#include "model/Find.h"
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

class QItemSelection;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QStackedWidget;

namespace tl::screens {

inline constexpr Text projectItemsText{QT_TRANSLATE_NOOP("Tessaloom", "Project items")};
inline constexpr Text newItemText{QT_TRANSLATE_NOOP("Tessaloom", "New")};
inline constexpr Text findItemText{QT_TRANSLATE_NOOP("Tessaloom", "Find an item")};
inline constexpr Text lastCheckDescription{QT_TRANSLATE_NOOP("Tessaloom", "Last check")};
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

    const Asset &asset(int row) const { return rows[at(row)]; }
    // The row of the item open in the editor; -1 when none is (or it is not among the rows found).
    int selectedRow() const;
    // Shows only the items whose title contains query; an empty one shows them all.
    void setQuery(const QString &query);
    const QString &query() const { return finder.query(); }
    // Items there are, found or not.
    qsizetype total() const { return rows.size(); }
    // How many stored revisions were opened for a title that the history did not have.
    int lookups() const { return opened; }

Q_SIGNALS:
    // The rows were found again: after a query, or a reload that changed how many there are.
    void found();

private:
    // Takes the model's assets and local history again, once per turn of the event loop however many
    // changes arrive in it; announces only the rows that differ.
    void schedule();
    void reload();
    void showSelected();
    QString titleOf(const Asset &asset) const;
    // The rows of newest that the query finds, into newest; all of them while it finds all.
    std::vector<qsizetype> find(const Newest &newest) const;
    // The index into rows of a shown row.
    qsizetype at(int row) const { return finder.findsAll() ? row : shown[std::size_t(row)]; }

    Model &model;
    Newest rows;
    Finder finder;
    std::vector<qsizetype> shown; // while a query narrows the rows
    QSet<int> shownSelected;      // the rows last announced as the open item's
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
    QLineEdit *findField() const { return find; }
    // Opens the row as its click does.
    void open(int row);
    // Puts the keyboard in "Find an item", its text selected (Ctrl+F).
    void focusFind();
    // Checks the project's status now, as "Refresh" does.
    void refreshNow();
    // The width the list asks for when the window has room.
    void setIdealWidth(int width) {
        ideal = width;
        updateGeometry();
    }
    QSize sizeHint() const override { return QSize(ideal, QWidget::sizeHint().height()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *footer();
    void buildView();
    // The view's selection and current row follow the open item, without opening anything.
    void showOpen();
    void openSelected(const QItemSelection &selected);
    void showFound();
    bool findKey(QKeyEvent *event);

    Model &model;
    ItemListModel *rows;
    QLineEdit *find;
    QListView *list;
    QLabel *nothingFound;
    QStackedWidget *listOrNothing;
    bool syncing = false;
    int ideal = 180;
};

} // namespace tl::screens
