// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/widgets/KeyedRows.h"

#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

KeyedRows::KeyedRows(QWidget *parent, int spacing) : QWidget(parent), column(new QVBoxLayout(this)) {
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
}

void KeyedRows::setRows(const QStringList &keys, const Make &make, const Refresh &refresh) {
    QHash<QString, QWidget *> kept;
    for (qsizetype i = 0; i < order.size(); ++i)
        kept.insert(order[i], shown[i]);

    // The n-th occurrence of a key stands for its own row.
    QHash<QString, int> seen;
    QStringList nextOrder;
    nextOrder.reserve(keys.size());
    for (const QString &key : keys)
        nextOrder.append(key + u'\x1f' + QString::number(seen[key]++));

    QList<QWidget *> next;
    next.reserve(keys.size());
    for (qsizetype i = 0; i < keys.size(); ++i) {
        QWidget *row = kept.take(nextOrder[i]);
        if (!row)
            row = make(keys[i]);
        next.append(row);
    }
    for (QWidget *gone : std::as_const(kept)) {
        column->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    if (next != shown) {
        // Only a changed order touches the layout: the rows are taken out and put back, never rebuilt.
        // Hidden meanwhile, so that many new rows are laid out and polished once, when shown again.
        hide();
        for (QWidget *row : std::as_const(shown))
            column->removeWidget(row);
        for (QWidget *row : std::as_const(next)) {
            column->addWidget(row);
            row->show();
        }
    }
    shown = next;
    order = nextOrder;
    for (qsizetype i = 0; i < shown.size(); ++i)
        refresh(shown[i], i);
    setVisible(!shown.isEmpty());
}

} // namespace tl::screens
