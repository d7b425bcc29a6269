// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/widgets/ChoiceCard.h"

#include "screens/theme/Icons.h"
#include "screens/theme/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {
// Builds a checkable card from four labels over a painted background. Clicks, setChecked calls and
// palette or enabled changes lead to showState, which renders both pictures anew for the current
// state and asks for a repaint. paintEvent then draws the tint and outline from the same checked
// state, with the labels on top.
constexpr int padding = 14;
constexpr int symbolWidth = 30;
constexpr int symbolSize = 24;
constexpr int indicatorSize = 20;
} // namespace

ChoiceCard::ChoiceCard(const QString &symbol, const QString &title, const QString &text, QWidget *parent)
    : QAbstractButton(parent), symbol(symbol), image(new QLabel(this)), indicator(new QLabel(this)),
      heading(new QLabel(title, this)), explanation(new QLabel(text, this)) {
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(text);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    theme::text(heading, TextStyle::headline);
    explanation->setWordWrap(true);
    theme::secondary(explanation);
    image->setFixedWidth(symbolWidth);
    image->setAlignment(Qt::AlignCenter);
    for (QLabel *label : {image, indicator, heading, explanation})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *words = new QVBoxLayout;
    words->setSpacing(4);
    words->addWidget(heading);
    words->addWidget(explanation);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(12);
    row->addWidget(image, 0, Qt::AlignVCenter);
    row->addLayout(words, 1);
    row->addWidget(indicator, 0, Qt::AlignVCenter);
    showState();
}

QSize ChoiceCard::sizeHint() const { return layout()->sizeHint(); }
QSize ChoiceCard::minimumSizeHint() const { return layout()->minimumSize(); }
// A narrower card wraps its explanation over more lines and grows taller. Margins take 28 of the
// width, the two gaps 24 and the symbol 30, so at 300 the words and the indicator share 218.
int ChoiceCard::heightForWidth(int width) const { return layout()->heightForWidth(width); }

// Covers setChecked from code, such as a binding, or a button group unchecking the previous card.
void ChoiceCard::checkStateSet() {
    QAbstractButton::checkStateSet();
    showState();
}

void ChoiceCard::nextCheckState() {
    // Choosing a card chooses it; a chosen card stays chosen when clicked again.
    if (!isChecked())
        setChecked(true);
    // Qt does not call checkStateSet for a setChecked made inside nextCheckState, so without this
    // call a clicked card would keep its old indicator.
    showState();
}

void ChoiceCard::changeEvent(QEvent *event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        showState();
}

void ChoiceCard::showState() {
    const qreal ratio = devicePixelRatioF();
    const QPalette &pal = palette();
    image->setPixmap(icons::pixmap(symbol, theme::accentText(pal), symbolSize, ratio));
    indicator->setPixmap(isChecked()
                             ? icons::pixmap(u"checkmark.circle.fill", theme::accentText(pal), indicatorSize, ratio)
                             : icons::pixmap(u"circle", theme::secondaryText(pal), indicatorSize, ratio));
    update();
}

void ChoiceCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half a pixel inward, a one-pixel line fills whole pixels at the edge: centred on 0.5, it
    // covers 0 to 1.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::boxRadius, theme::boxRadius);
    const QPalette &pal = palette();
    if (isChecked())
        painter.fillPath(shape, theme::withOpacity(theme::accent(), theme::choiceTint));
    const QColor line = isChecked() ? theme::accent() : theme::withOpacity(theme::secondaryText(pal), 0.3);
    // Focus wins over the checked state: an unchecked card with focus still gets the accent
    // outline, two pixels wide.
    painter.setPen(QPen(hasFocus() ? theme::accent() : line, hasFocus() ? 2 : 1));
    painter.drawPath(shape);
}

} // namespace tl::screens
