// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The file picker of the workspace, shown while a folder is listed: the folder, the rules of what is
// listed, one toggle for every eligible file, one for each folder that holds some and one for all of
// them, the count of ticked files, "Save selection" and "Cancel". The listing is the snapshot taken when
// the folder was chosen; the toggles only change which of its files are selected.

#include "model/Model.h"
#include "vault/Text.h"
#include "work/FolderSelection.h"

#include <QAbstractListModel>
#include <QList>
#include <QListView>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace tl::screens {

class ValueText;

inline constexpr Text fileRulesText{QT_TRANSLATE_NOOP(
    "Tessaloom",
    "Select up to 29 KB per file including path overhead. Each file has separate permissions. Hidden files, "
    "links, larger files, build folders and common key files are excluded. Check for secrets before sharing. "
    "New files are never added automatically.")};
inline constexpr Text allFilesText{QT_TRANSLATE_NOOP("Tessaloom", "All eligible files")};
inline constexpr Text folderPrefixText{QT_TRANSLATE_NOOP("Tessaloom", "Folder · ")};
inline constexpr Text saveSelectionText{QT_TRANSLATE_NOOP("Tessaloom", "Save selection")};
inline constexpr Text cancelText{QT_TRANSLATE_NOOP("Tessaloom", "Cancel")};
// %1: the number of files selected.
inline constexpr Text selectedCountFormat{QT_TRANSLATE_NOOP(
    "Tessaloom", "%1 selected · Each file will be saved separately. Approve a device before sending.")};

// "3 selected · Each file will be saved separately. Approve a device before sending."
QString selectedCountText(qsizetype count);
// "src/main.c · 1024 B"
QString fileToggleText(const FileChoice &file);

// The toggles of one listing: all files, each folder, a divider, each file.
class SelectionToggles : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { DividerRole = Qt::UserRole + 1 };

    explicit SelectionToggles(Model &model, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The row whose label is text; -1 when there is none.
    int row(const QString &text) const;
    // Turns the toggle on or off as a click does: every path it stands for is added or removed.
    void toggle(int row, bool on);

private:
    struct Toggle {
        QString label;
        QStringList paths; // empty: disabled; a divider has none
        bool divider = false;
    };
    // Builds the rows again when another listing is shown; otherwise announces the changed states.
    void follow();
    bool on(const Toggle &toggle) const;

    Model &model;
    QString root;
    QList<QString> listed; // the paths of the listing the rows were built for
    QList<Toggle> toggles;
    QList<bool> shown; // the state each row was last announced with
};

// Draws a toggle row as a check box with its label, and the divider as a line; a click anywhere in a
// row toggles it.
class ToggleDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};

class FilePicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int listHeight = 210;

    FilePicker(Model &model, QWidget *parent = nullptr);

    QListView *view() const { return list; }
    SelectionToggles *toggles() const { return rows; }

private:
    Model &model;
    ValueText *root;
    SelectionToggles *rows;
    QListView *list;
    QLabel *count;
    QPushButton *save;
};

} // namespace tl::screens
