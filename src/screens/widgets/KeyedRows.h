// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A column of widgets that each stand for one record, identified by a key (a folder's or an item's
// id). Showing a new list keeps the widget of every key that stays, with whatever the person typed or
// opened in it, builds widgets only for new keys, lets the widgets of keys that went go, and puts them
// in the new order:
//
//     rows->setRows(ids, [&](const QString &id) { return new ItemGroup(…); },
//                [&](QWidget *row, qsizetype index) { static_cast<ItemGroup *>(row)->setItem(…); });
//
// A key given twice stands for two rows.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace tl::screens {

class KeyedRows : public QWidget {
    Q_OBJECT
public:
    using Make = std::function<QWidget *(const QString &key)>;
    using Refresh = std::function<void(QWidget *row, qsizetype index)>;

    explicit KeyedRows(QWidget *parent = nullptr, int spacing = 10);

    // Shows one row per key, in order, and calls refresh for each (new or kept) with its index in keys.
    void setRows(const QStringList &keys, const Make &make, const Refresh &refresh);
    // The rows in the order shown.
    const QList<QWidget *> &rows() const { return shown; }
    bool isEmpty() const { return shown.isEmpty(); }

private:
    QVBoxLayout *column;
    QList<QWidget *> shown;
    QStringList order; // the rows' keys, each with its occurrence
};

} // namespace tl::screens
