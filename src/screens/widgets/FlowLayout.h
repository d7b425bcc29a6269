// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A row of controls that wraps onto further lines when its column is too narrow for it, instead of
// pushing the column wider than its window. Leading controls line up from the left of each line,
// trailing ones from the right (the primary action stays at the end of its line).

#include <QLayout>
#include <QList>

namespace tl::screens {

class FlowLayout : public QLayout {
public:
    enum class Side { leading, trailing };

    explicit FlowLayout(int spacing);
    ~FlowLayout() override;

    void add(QWidget *widget, Side side = Side::leading);

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(entries.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    struct Entry {
        QLayoutItem *item;
        Side side;
    };
    // Places the shown items in rect when apply, and gives the height they take.
    int arrange(const QRect &rect, bool apply) const;

    QList<Entry> entries;
    int gap;
};

} // namespace tl::screens
