// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/widgets/FlowLayout.h"

#include <QWidget>
#include <QWidgetItem>

#include <algorithm>

namespace tl::screens {

// Arranges items in lines from one measuring and placing routine. heightForWidth runs arrange
// without applying, setGeometry runs it with applying, so the height promised for a width is the
// height later used. Items are held in insertion order with their side, and those that report
// themselves empty take neither room nor gap.
FlowLayout::FlowLayout(int spacing) : gap(spacing) { setContentsMargins(0, 0, 0, 0); }

FlowLayout::~FlowLayout() {
    // The layout owns its items, so it deletes them here; deleting a widget's item leaves the
    // widget to its parent.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::add(QWidget *widget, Side side) {
    addChildWidget(widget);
    entries.append(Entry{new QWidgetItem(widget), side});
    invalidate();
}

void FlowLayout::addItem(QLayoutItem *item) {
    entries.append(Entry{item, Side::leading});
    invalidate();
}

QLayoutItem *FlowLayout::itemAt(int index) const {
    return index >= 0 && index < entries.size() ? entries.at(index).item : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index) {
    if (index < 0 || index >= entries.size())
        return nullptr;
    // The caller owns the item from here on.
    QLayoutItem *item = entries.takeAt(index).item;
    invalidate();
    return item;
}

int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::sizeHint() const {
    int width = 0, height = 0, shown = 0;
    for (const Entry &entry : entries) {
        if (entry.item->isEmpty())
            continue;
        const QSize size = entry.item->sizeHint();
        // The hint is everything on one line: widths 80, 60 and 40 with a gap of 10 ask for 200.
        width += size.width() + (shown++ > 0 ? gap : 0);
        height = std::max(height, size.height());
    }
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
}

QSize FlowLayout::minimumSize() const {
    // The widest control alone on its line.
    QSize least;
    for (const Entry &entry : entries)
        if (!entry.item->isEmpty())
            least = least.expandedTo(entry.item->minimumSize());
    const QMargins margins = contentsMargins();
    return least + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int room = std::max(0, area.width());
    QList<const Entry *> line;
    int lineWidth = 0, y = area.top();

    // Finishes the collected line: gives every item the height of the tallest, then moves y down
    // and empties the line for the next one. Without apply only y advances.
    const auto place = [&] {
        int height = 0;
        for (const Entry *entry : line)
            height = std::max(height, entry->item->sizeHint().height());
        if (apply) {
            // QRect's right() is the last pixel inside, so one more gives the exclusive edge that
            // widths are subtracted from.
            int left = area.left(), right = area.right() + 1;
            for (const Entry *entry : line) {
                const QSize hint = entry->item->sizeHint();
                const int width = std::min(hint.width(), room);
                if (entry->side == Side::leading) {
                    entry->item->setGeometry(QRect(left, y, width, height));
                    left += width + gap;
                }
            }
            // Walked backwards, so trailing items keep their order: with a right edge of 200 and a
            // gap of 10, widths 50 then 60 land at 80 and 140.
            for (auto it = line.crbegin(); it != line.crend(); ++it) {
                const Entry *entry = *it;
                const int width = std::min(entry->item->sizeHint().width(), room);
                if (entry->side == Side::trailing) {
                    right -= width;
                    entry->item->setGeometry(QRect(right, y, width, height));
                    right -= gap;
                }
            }
        }
        y += height + gap;
        line.clear();
        lineWidth = 0;
    };

    for (const Entry &entry : entries) {
        if (entry.item->isEmpty())
            continue;
        const int width = std::min(entry.item->sizeHint().width(), room);
        // With room 200 and gap 10, widths 80 and 60 fill 150; a further 50 would reach 210 and
        // starts a new line. The first item of a line is never tested, so no empty line is placed.
        if (!line.isEmpty() && lineWidth + gap + width > room)
            place();
        lineWidth += (line.isEmpty() ? 0 : gap) + width;
        line.append(&entry);
    }
    if (!line.isEmpty())
        place();
    // Each line added a gap after itself, and the last one is taken off: two lines of 30 with gap
    // 10 use 70.
    const int used = y > area.top() ? y - gap - area.top() : 0;
    const QMargins margins = contentsMargins();
    return used + margins.top() + margins.bottom();
}

} // namespace tl::screens
