// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/widgets/Collapsible.h"

#include "screens/theme/Icons.h"
#include "screens/theme/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {
// Keeps an indented content widget in step with the title button above it. The button's checked
// state is the sole record of being open: clicks and setExpanded change it, its toggled signal
// runs showState, and that sets the content's visibility, the icon and the accessible description.
// Symbol, palette and enabled changes run showState again to remake the icon.
constexpr int indent = 22;
constexpr int chevronSize = 12;
constexpr int symbolSize = 16;
constexpr int symbolGap = 6;
} // namespace

// layout is created on content, so content must stay declared before it in the class.
Collapsible::Collapsible(const QString &title, QWidget *parent)
    : QWidget(parent), button(new QToolButton(this)), content(new QWidget(this)), layout(new QVBoxLayout(content)) {
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(chevronSize, chevronSize));
    setTitle(title);

    layout->setContentsMargins(indent, 4, 0, 4);
    layout->setSpacing(10);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(button);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addWidget(content);

    // The content is shown or hidden before expandedChanged goes out, so listeners see the new
    // state. Setting the state it already has sends nothing.
    connect(button, &QToolButton::toggled, this, [this](bool on) {
        showState();
        Q_EMIT expandedChanged(on);
    });
    showState();
}

void Collapsible::setContent(QWidget *widget) {
    // Earlier widgets are deleted at once along with their layout items, so widget must not be one
    // of them. A spacer has no widget, and deleting null does nothing.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    layout->addWidget(widget);
}

void Collapsible::setTitle(const QString &title) {
    full = title;
    // Titles may be what people typed: one line, no "&" taken as a shortcut mark, a long one cut with
    // the whole of it in the tooltip. Assistive technology reads the title as it is.
    QString line = title;
    // The pair goes first, so "\r\n" becomes one space rather than two.
    line.replace(u"\r\n"_s, u" "_s).replace(u'\n', u' ').replace(u'\r', u' ').replace(u'\t', u' ');
    // A title of 130 becomes 99 characters and the ellipsis, 100 in all; one of exactly 100 stays
    // whole.
    if (line.size() > maximumShownTitle)
        line = line.left(maximumShownTitle - 1) + u'…';
    // Compared before the ampersands are doubled in place; afterwards "R&D" would count as
    // shortened and get a tooltip.
    button->setToolTip(line == title ? QString() : title);
    button->setText(line.replace(u'&', u"&&"_s));
    button->setAccessibleName(title);
}

QString Collapsible::title() const { return full; }

void Collapsible::setSymbol(const QString &name) {
    symbol = name;
    showState();
}

bool Collapsible::expanded() const { return button->isChecked(); }
void Collapsible::setExpanded(bool on) { button->setChecked(on); }

void Collapsible::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        showState();
}

void Collapsible::showState() {
    const bool open = button->isChecked();
    content->setVisible(open);
    const QColor quiet = theme::secondaryText(palette());
    const QString chevron = open ? u"chevron.down"_s : u"chevron.right"_s;
    if (symbol.isEmpty()) {
        button->setIconSize(QSize(chevronSize, chevronSize));
        button->setIcon(icons::tinted(chevron, quiet));
    } else {
        // The chevron and the symbol side by side, as one icon of the button.
        const qreal ratio = devicePixelRatioF();
        // The picture is 12 + 6 + 16 = 34 by 16 logical pixels, so 68 by 32 real ones at ratio 2.
        // With the ratio set on it, the painter works in logical units and the chevron sits at y =
        // 2.
        QPixmap both(QSize(chevronSize + symbolGap + symbolSize, symbolSize) * ratio);
        both.setDevicePixelRatio(ratio);
        both.fill(Qt::transparent);
        QPainter painter(&both);
        painter.drawPixmap(0, (symbolSize - chevronSize) / 2, icons::pixmap(chevron, quiet, chevronSize, ratio));
        painter.drawPixmap(chevronSize + symbolGap, 0,
                           icons::pixmap(symbol, theme::accentText(palette()), symbolSize, ratio));
        painter.end();
        button->setIconSize(QSize(chevronSize + symbolGap + symbolSize, symbolSize));
        button->setIcon(QIcon(both));
    }
    button->setAccessibleDescription(open ? tr("Expanded") : tr("Collapsed"));
}

} // namespace tl::screens
