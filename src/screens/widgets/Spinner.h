// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The small progress indicator: a turning arc, animated only while shown.

#include <QTimer>
#include <QWidget>

namespace tl::screens {

class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget *parent = nullptr, int size = 16);
    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer timer;
    int side;
    int angle = 0;
};

} // namespace tl::screens
