// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One navigation row of a sidebar: the symbol in a 20-wide frame, the title, and the whole rounded row
// as the click target. The active row is drawn in the accent on an accent tint, with a semibold title;
// assistive technology reads it as a button, selected while active.

#include <QAbstractButton>
#include <QString>

namespace tl::screens {

class NavRow : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(bool active READ isActive WRITE setActive)
public:
    NavRow(const QString &symbol, const QString &title, QWidget *parent = nullptr);

    bool isActive() const { return active; }
    void setActive(bool on);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString symbol;
    bool active = false;
};

} // namespace tl::screens
