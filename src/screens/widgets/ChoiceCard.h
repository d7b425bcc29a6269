// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A choice card: one option of a set, drawn as a card with its symbol, title, explanation and an
// indicator ("checkmark.circle.fill" in the accent when chosen, "circle" otherwise). The chosen card is
// tinted and outlined in the accent, and reads as checked. Put the cards of one choice in an exclusive
// QButtonGroup, or bind each card's checked state to the value it stands for.

#include <QAbstractButton>
#include <QString>

class QLabel;

namespace tl::screens {

class ChoiceCard : public QAbstractButton {
    Q_OBJECT
public:
    ChoiceCard(const QString &symbol, const QString &title, const QString &explanation, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void checkStateSet() override;
    void nextCheckState() override;
    void changeEvent(QEvent *event) override;

private:
    void showState();

    QString symbol;
    QLabel *image;
    QLabel *indicator;
    QLabel *heading;
    QLabel *explanation;
};

} // namespace tl::screens
