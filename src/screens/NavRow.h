#pragma once

// One navigation row of a sidebar: the symbol in a 20-wide frame, the title, and the whole rounded row
// as the click target. The active row is drawn in the accent on an accent tint, with a semibold title;
// it reads as checked to assistive technology, and only its binding changes that.

#include <QAbstractButton>
#include <QString>

namespace tl::screens {

class NavRow : public QAbstractButton {
    Q_OBJECT
public:
    NavRow(const QString &symbol, const QString &title, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // A click never changes the active state by itself.
    void nextCheckState() override {}

private:
    QString symbol;
};

} // namespace tl::screens
