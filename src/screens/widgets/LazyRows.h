// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A column with one row for each record of a list that may hold tens of thousands (a project's items
// or folders), of which only some are built as widgets: those in or near the part of the column that
// shows (a window's height above and below it), the first and the last (so that the keyboard enters
// the list at either end), the one holding the focus, and every row that keep() holds on to (one that
// was opened, with what the person typed in it). The others go back to a pool and show other records
// when they come near again. Rows that are not kept are all as high as the first one built, which gives
// the column its whole length before its rows exist; a kept row has its own height.
//
//     rows = new LazyRows([](QWidget *parent) { return new ItemGroup(…, parent); },
//                         [](const QWidget *row) { return static_cast<const ItemGroup *>(row)->opened(); },
//                         parent, 8);
//     rows->setRows(ids, [=](QWidget *row, qsizetype index) { static_cast<ItemGroup *>(row)->setItem(…); });
//
// A new list keeps each kept row with its key (the n-th occurrence of a key stands for its own row) and
// drops the kept rows whose key went; show is kept too, and called for every row that comes to show a
// record of this list. The keyboard walks the built rows in the order of their records, after the
// control that comes before the column.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;

namespace tl::screens {

class LazyRows : public QWidget {
    Q_OBJECT
public:
    using Make = std::function<QWidget *(QWidget *parent)>;
    using Keep = std::function<bool(const QWidget *row)>;
    using Show = std::function<void(QWidget *row, qsizetype index)>;

    LazyRows(Make make, Keep keep, QWidget *parent = nullptr, int spacing = 10);

    // The records' keys, in order, and how a row shows the record at an index.
    void setRows(const QStringList &keys, Show show);
    qsizetype count() const { return keys.size(); }
    bool isEmpty() const { return keys.isEmpty(); }
    // The built row of the record at index, or null.
    QWidget *row(qsizetype index) const { return byIndex.value(index); }
    // The built rows, in the order of their records.
    QList<QWidget *> builtRows() const;
    // Builds the row of the record at index if it is not, and scrolls the enclosing area to it.
    QWidget *reveal(qsizetype index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Tall {
        qsizetype index;
        int height;
    };
    // What a built or pooled row shows: the record at index (-1 in the pool) of the list of version.
    struct State {
        qsizetype index = -1;
        quint64 version = 0;
        QString key;
    };

    void place();
    void placeSoon();
    void follow();
    QWidget *take(qsizetype index);
    void measure();
    bool held(const QWidget *row) const;
    int heightOf(QWidget *row) const;
    int top(qsizetype index) const;
    qsizetype indexAt(int y) const;
    QRect shown() const;
    void chain(const QList<QWidget *> &order);

    Make make;
    Keep keep;
    Show show;
    int spacing;
    QStringList keys;
    quint64 version = 0;

    QHash<qsizetype, QWidget *> byIndex;
    QHash<QWidget *, State> states;
    QList<QWidget *> pool;
    QList<Tall> tall; // the kept rows of another height than rowHeight, by index
    int rowHeight = -1;
    int total = 0;
    QSize widest;
    QList<QWidget *> chained;
    QPointer<QAbstractScrollArea> area;
    bool placing = false;
    bool placeQueued = false;
};

} // namespace tl::screens
