// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/widgets/LazyRows.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace tl::screens {

// Keeps a long column cheap by building row widgets only for some indexes and computing the
// positions of the rest. setRows, scrolling, resizing and layout requests all lead to place, which
// measures the held rows, returns unneeded ones to the pool, takes the needed ones and sets their
// geometry. byIndex holds the built rows, pool the spare ones, and states tells what each was last
// given to show. top and indexAt convert between records and pixels from rowHeight and the sorted
// tall list, so both depend on place having filled these. Everything is a child of this widget,
// without a layout.
LazyRows::LazyRows(Make make, Keep keep, QWidget *parent, int spacing)
    : QWidget(parent), make(std::move(make)), keep(std::move(keep)), spacing(spacing) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setVisible(false);
}

void LazyRows::setRows(const QStringList &next, Show showRow) {
    // The held rows follow their key, by occurrence, into the new list; the others go to the pool.
    QHash<qsizetype, QWidget *> heldAt;
    QHash<QString, QHash<int, QWidget *>> heldByKey;
    qsizetype lastHeld = -1;
    for (auto it = byIndex.cbegin(); it != byIndex.cend(); ++it) {
        if (held(it.value())) {
            heldAt.insert(it.key(), it.value());
            // Makes an empty entry for the key, so the loops below count occurrences only for keys
            // that have a held row.
            heldByKey[keys[it.key()]];
            lastHeld = std::max(lastHeld, it.key());
        } else {
            // The key stays in the state, so take can find this row again for the same record.
            states[it.value()].index = -1;
            pool.append(it.value());
        }
    }
    byIndex.clear();
    if (!heldAt.isEmpty()) {
        QHash<QString, int> seen;
        for (qsizetype i = 0; i <= lastHeld; ++i) {
            const auto at = heldByKey.find(keys[i]);
            if (at == heldByKey.end())
                continue;
            // Occurrences are counted over the old list: in a, b, a with the last row held, it is
            // occurrence 1 of a. In a new list a, a, b that row moves to index 1.
            const int occurrence = seen[keys[i]]++;
            if (QWidget *row = heldAt.value(i))
                at->insert(occurrence, row);
        }
        seen.clear();
        for (qsizetype i = 0; i < next.size(); ++i) {
            const auto at = heldByKey.find(next[i]);
            if (at == heldByKey.end())
                continue;
            if (QWidget *row = at->take(seen[next[i]]++)) {
                byIndex.insert(i, row);
                states[row].index = i;
            }
        }
        // The records of what is left are gone, and so are their rows.
        for (const QHash<int, QWidget *> &rows : std::as_const(heldByKey))
            for (QWidget *row : rows) {
                // The states are keyed by pointer, so the entry must go before the widget does, or
                // a later row at the same address would inherit it.
                states.remove(row);
                row->hide();
                row->deleteLater();
            }
    }
    keys = next;
    show = std::move(showRow);
    // Makes every state out of date, so take calls show again even for a held row whose index did
    // not change.
    ++version;
    measure();
    setVisible(!keys.isEmpty());
    place();
}

QList<QWidget *> LazyRows::builtRows() const {
    QList<qsizetype> indexes = byIndex.keys();
    std::sort(indexes.begin(), indexes.end());
    QList<QWidget *> rows;
    rows.reserve(indexes.size());
    for (const qsizetype index : std::as_const(indexes))
        rows.append(byIndex.value(index));
    return rows;
}

// Gives null for an index out of range, and also when the column is hidden and the row was not
// built, since place then does nothing.
QWidget *LazyRows::reveal(qsizetype index) {
    if (index < 0 || index >= keys.size())
        return nullptr;
    // Where the row stands needs the layouts above the column to have taken its length.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    follow();
    if (auto *scroll = qobject_cast<QScrollArea *>(area.data());
        scroll && scroll->widget() && scroll->widget()->isAncestorOf(this)) {
        const QPoint at = mapTo(scroll->widget(), QPoint(0, top(index)));
        scroll->ensureVisible(at.x(), at.y() + std::max(rowHeight, 0) / 2, 0, std::max(rowHeight, 0));
    }
    // Scrolling already places rows through the scroll bar's signal, but nothing is signalled when
    // the position did not move.
    place();
    return row(index);
}

QSize LazyRows::sizeHint() const { return QSize(widest.width(), total); }
QSize LazyRows::minimumSizeHint() const { return QSize(widest.width(), total); }

bool LazyRows::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Resize:
    case QEvent::Move: place(); break;
    case QEvent::LayoutRequest:
        // A row asks for another size: it was opened or closed.
        placeSoon();
        break;
    case QEvent::StyleChange:
    case QEvent::FontChange:
        // Negative means unknown: place measures a row afresh before it computes any position.
        rowHeight = -1;
        placeSoon();
        break;
    case QEvent::ParentChange: area = nullptr; break;
    default: break;
    }
    return QWidget::event(event);
}

void LazyRows::paintEvent(QPaintEvent *event) {
    // A part of the column came into view without anything to tell it (the rows above it changed
    // height and the scroll range with them stayed the same): its rows are built on the next turn.
    if (keys.isEmpty() || rowHeight < 0)
        return;
    const qsizetype last = indexAt(event->rect().bottom());
    // Only looks for a missing row and leaves the building to a later turn, as widgets should not
    // be created or moved while painting.
    for (qsizetype index = indexAt(event->rect().top()); index <= last; ++index)
        if (!byIndex.contains(index)) {
            placeSoon();
            return;
        }
}

void LazyRows::placeSoon() {
    // Many requests before the next turn of the event loop end in one place call.
    if (placeQueued)
        return;
    placeQueued = true;
    QMetaObject::invokeMethod(this, &LazyRows::place, Qt::QueuedConnection);
}

void LazyRows::follow() {
    QAbstractScrollArea *nearest = nullptr;
    for (QWidget *up = parentWidget(); up && !nearest; up = up->parentWidget())
        nearest = qobject_cast<QAbstractScrollArea *>(up);
    if (nearest == area)
        return;
    if (area)
        area->verticalScrollBar()->disconnect(this);
    area = nearest;
    if (!area)
        return;
    // After the area has moved its content, before it paints.
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &LazyRows::place);
    // Deferred, unlike a scroll, because the range changes while layouts are still being worked
    // out.
    connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, &LazyRows::placeSoon);
}

bool LazyRows::held(const QWidget *row) const {
    const QWidget *focus = QApplication::focusWidget();
    // A row with the focus inside stays built, or scrolling away would take the focus from the
    // person typing.
    return keep(row) || (focus && row->isAncestorOf(focus));
}

int LazyRows::heightOf(QWidget *row) const {
    return row->hasHeightForWidth() ? row->heightForWidth(width()) : row->sizeHint().height();
}

int LazyRows::top(qsizetype index) const {
    // Starts as if all rows were of the common height, then adds the difference of each taller or
    // shorter row before this one. With height 40, spacing 10 and row 2 at 140, row 3 starts at
    // 150 + 100 = 250. The sum is 64-bit, since a long list can pass the largest widget size.
    qint64 y = qint64(index) * (std::max(rowHeight, 0) + spacing);
    for (const Tall &row : tall) {
        if (row.index >= index)
            break;
        y += row.height - rowHeight;
    }
    return int(std::clamp<qint64>(y, 0, QWIDGETSIZE_MAX));
}

// The inverse of top, where the spacing below a row counts as part of it. With height 40, spacing
// 10 and row 2 at 140, y 180 gives 3 at first, which is past row 2; less the extra 100 it gives 1,
// and floor lifts that to 2, the row really there. Results stay within the list, so a y above or
// below the column gives the first or last row.
qsizetype LazyRows::indexAt(int y) const {
    const qint64 step = std::max(rowHeight, 0) + spacing;
    if (keys.isEmpty() || step <= 0)
        return 0;
    const auto clamped = [this](qint64 index) { return qsizetype(std::clamp<qint64>(index, 0, keys.size() - 1)); };
    qint64 extra = 0;
    qint64 floor = 0;
    for (const Tall &row : tall) {
        const qint64 index = (y - extra) / step;
        if (index <= row.index)
            return clamped(std::max(index, floor));
        extra += row.height - rowHeight;
        floor = row.index;
    }
    return clamped(std::max((y - extra) / step, floor));
}

QRect LazyRows::shown() const {
    if (!isVisible())
        return QRect();
    QRect seen = rect();
    for (const QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        // Clipped by each ancestor up to the window, so nested scroll areas count too; the result
        // is in this widget's coordinates.
        seen &= QRect(mapFrom(up, QPoint(0, 0)), up->size());
        if (up->isWindow())
            break;
    }
    return seen;
}

QWidget *LazyRows::take(qsizetype index) {
    QWidget *row = byIndex.value(index);
    if (!row) {
        // A pooled row that last showed this record shows it again with the least change.
        const QString &key = keys[index];
        const auto same = std::find_if(pool.cbegin(), pool.cend(), [&](QWidget *w) { return states[w].key == key; });
        if (same != pool.cend()) {
            row = *same;
            pool.erase(same);
        } else if (!pool.isEmpty()) {
            // The row pooled last; place trims the pool from its other end.
            row = pool.takeLast();
        } else {
            row = make(this);
        }
        byIndex.insert(index, row);
    }
    State &state = states[row];
    // Rows from the pool have index -1 and so are always shown again, while a row already showing
    // this record of this list is left alone.
    if (state.index != index || state.version != version) {
        state.index = index;
        state.version = version;
        state.key = keys[index];
        show(row, index);
    }
    return row;
}

void LazyRows::measure() {
    const int step = std::max(rowHeight, 0) + spacing;
    // Spacing lies between rows only, so one is taken off: 3 rows of 40 with spacing 10 make 140.
    qint64 sum = keys.isEmpty() ? 0 : qint64(keys.size()) * step - spacing;
    for (const Tall &row : std::as_const(tall))
        sum += row.height - rowHeight;
    const int next = int(std::clamp<qint64>(sum, 0, QWIDGETSIZE_MAX));
    if (next != total) {
        total = next;
        updateGeometry();
    }
}

void LazyRows::place() {
    placeQueued = false;
    // Setting geometry, showing rows or scrolling can call back into here, and a nested pass would
    // change byIndex while it is being walked.
    if (placing || !isVisible() || keys.isEmpty())
        return;
    placing = true;
    follow();

    // The height of the rows that are not held, from one that is not.
    if (rowHeight < 0) {
        QWidget *probe = take(0);
        // A held row may be opened and higher than the rest, so a spare row is made to measure
        // instead, and then waits in the pool.
        if (held(probe)) {
            probe = make(this);
            states[probe].index = -1;
            pool.append(probe);
            show(probe, 0);
        }
        rowHeight = probe->sizeHint().height();
    }

    // The held rows with their own heights, in the order of their records.
    QHash<QWidget *, int> heights;
    tall.clear();
    for (auto it = byIndex.cbegin(); it != byIndex.cend(); ++it)
        if (held(it.value())) {
            const int height = heightOf(it.value());
            // Also the record of which rows are held in this pass: the release loop below keeps
            // every row found here.
            heights.insert(it.value(), height);
            if (height != rowHeight)
                tall.append(Tall{it.key(), height});
        }
    std::sort(tall.begin(), tall.end(), [](const Tall &a, const Tall &b) { return a.index < b.index; });
    measure();

    // What shows, and a window's height above and below it; the first and the last row.
    QList<qsizetype> wanted{0, keys.size() - 1};
    const QRect seen = shown();
    if (!seen.isEmpty()) {
        const int margin = window()->height();
        const qsizetype last = indexAt(seen.bottom() + margin);
        for (qsizetype index = indexAt(seen.top() - margin); index <= last; ++index)
            wanted.append(index);
    }
    // A set, because the first and last rows may also lie in the visible range, or be the same
    // row.
    QSet<qsizetype> needed(wanted.cbegin(), wanted.cend());
    // Rows are released before others are taken, so those scrolled out of reach serve the ones
    // coming in and few new widgets are built.
    for (auto it = byIndex.begin(); it != byIndex.end();) {
        if (needed.contains(it.key()) || heights.contains(it.value())) {
            ++it;
            continue;
        }
        states[it.value()].index = -1;
        pool.append(it.value());
        it = byIndex.erase(it);
    }
    for (const qsizetype index : std::as_const(needed))
        take(index);

    // Placed where their records stand, across the whole width.
    QSize widestNow;
    for (auto it = byIndex.cbegin(); it != byIndex.cend(); ++it) {
        QWidget *row = it.value();
        const QRect where(0, top(it.key()), width(), heights.value(row, rowHeight));
        // An unchanged geometry is skipped, which spares the row needless work on each scroll
        // step.
        if (row->geometry() != where)
            row->setGeometry(where);
        if (row->isHidden())
            row->show();
        widestNow = widestNow.expandedTo(row->minimumSizeHint());
    }
    // A pool as large as what is built, which is what one scroll of a window's height needs.
    for (QWidget *row : std::as_const(pool))
        if (!row->isHidden())
            row->hide();
    // With 30 rows built and 50 pooled, the 20 that have waited longest are deleted.
    while (pool.size() > std::max<qsizetype>(byIndex.size(), 1)) {
        QWidget *row = pool.takeFirst();
        states.remove(row);
        row->deleteLater();
    }
    if (widestNow.width() != widest.width()) {
        widest = widestNow;
        updateGeometry();
    }

    const QList<QWidget *> order = builtRows();
    // Relinking walks the controls of all built rows, so it is done only when the rows or their
    // order changed.
    if (order != chained)
        chain(order);
    placing = false;
}

void LazyRows::chain(const QList<QWidget *> &order) {
    chained = order;
    // After the control before the column, whatever order the rows were built in.
    QWidget *previous = nullptr;
    // Walks back from the column, past controls inside it, to the nearest one that takes Tab. If
    // the window is reached first, previous stays null and the first control in the rows is not
    // linked to anything before it.
    for (QWidget *before = previousInFocusChain(); before && before != this; before = before->previousInFocusChain()) {
        if (isAncestorOf(before))
            continue;
        if (before->focusPolicy() & Qt::TabFocus) {
            previous = before;
            break;
        }
        if (before->isWindow())
            break;
    }
    for (QWidget *row : order)
        for (QWidget *control : row->findChildren<QWidget *>())
            if (control->focusPolicy() & Qt::TabFocus) {
                // Each control is linked after the one before it, across row borders, so Tab goes
                // from the end of one built row into the next.
                if (previous)
                    QWidget::setTabOrder(previous, control);
                previous = control;
            }
}

} // namespace tl::screens
