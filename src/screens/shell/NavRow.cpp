// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/shell/NavRow.h"

#include "screens/theme/Icons.h"
#include "screens/theme/Theme.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace tl::screens {

namespace {

// Draws a sidebar row by hand and describes it to assistive technology. The size hints and
// paintEvent add up the same padding, icon frame and spacing, so a change to one must be made in
// the others. setActive changes the flag, announces it and asks for a repaint; the accessible
// interface keeps no copy and reads the flag from the row.
constexpr int spacing = 10;

// A button to assistive technology, selected while its row is active.
class NavRowAccessible : public QAccessibleWidget {
public:
    explicit NavRowAccessible(NavRow *row) : QAccessibleWidget(row, QAccessible::Button) {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }
    NavRow *row() const { return static_cast<NavRow *>(widget()); }
    QString text(QAccessible::Text t) const override {
        // The row's text is the name, so a later setText is read out without setting the
        // accessible name again.
        return t == QAccessible::Name ? row()->text() : QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = row()->isActive();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override {
        if (name == pressAction() && row()->isEnabled())
            row()->click();
    }
};

QAccessibleInterface *accessibleRow(const QString &className, QObject *object) {
    // Qt asks the factory about objects of other classes too, and null leaves those to others. The
    // string must equal the class's full name: after a rename of class or namespace it would no
    // longer match, with no compile error.
    if (className == QLatin1String("tl::screens::NavRow") && object && object->isWidgetType())
        return new NavRowAccessible(static_cast<NavRow *>(object));
    return nullptr;
}

} // namespace

NavRow::NavRow(const QString &symbol, const QString &title, QWidget *parent) : QAbstractButton(parent), symbol(symbol) {
    // A static local is initialised once, so the factory is installed once however many rows are
    // built. It comes before the texts are set, since those can already make Qt ask for this row's
    // interface.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleRow);
        return true;
    }();
    Q_UNUSED(installed);
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void NavRow::setActive(bool on) {
    if (active == on)
        return;
    active = on;
    // The event names which states changed, not their new values, so selected is true here even
    // when the row turns inactive. The new value is read through state(), which is why active is
    // assigned first.
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    update();
}

QSize NavRow::sizeHint() const {
    // Measured in the weight of the active title, so activating a row does not change its hint.
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(bold);
    const int height = std::max(theme::navIconWidth, metrics.height()) + 2 * theme::navPadding;
    return {2 * theme::navPadding + theme::navIconWidth + spacing + metrics.horizontalAdvance(text()), height};
}

QSize NavRow::minimumSizeHint() const {
    // Leaves out the title: at this width paintEvent has 0 pixels for text, and between this and
    // the full hint the title is elided.
    return {2 * theme::navPadding + theme::navIconWidth + spacing, sizeHint().height()};
}

void NavRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = active;
    const QPalette &pal = palette();
    QColor ink = on ? theme::accentText(pal) : pal.color(QPalette::Text);
    if (!isEnabled())
        ink = theme::withOpacity(theme::secondaryText(pal), 0.7);

    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::controlRadius, theme::controlRadius);
    // The active tint comes first, so hovering over or pressing an active row does not change its
    // fill.
    if (on)
        painter.fillPath(shape, theme::withOpacity(theme::accent(), theme::navActiveTint));
    else if (isDown() || (underMouse() && isEnabled()))
        painter.fillPath(shape, theme::withOpacity(pal.color(QPalette::Text), 0.06));
    if (hasFocus()) {
        painter.setPen(QPen(theme::withOpacity(theme::accent(), 0.6), 1.5));
        painter.drawPath(shape);
    }

    const int iconSize = 18;
    const QRect iconFrame(theme::navPadding, (height() - iconSize) / 2, theme::navIconWidth, iconSize);
    const QPixmap image = icons::pixmap(symbol, ink, iconSize, devicePixelRatioF());
    // Centres the icon in its frame: a frame 20 wide leaves (20 - 18) / 2 = 1 pixel on each side.
    painter.drawPixmap(iconFrame.x() + (theme::navIconWidth - iconSize) / 2, iconFrame.y(), image);

    QFont title = font();
    title.setWeight(on ? QFont::DemiBold : QFont::Normal);
    painter.setFont(title);
    painter.setPen(ink);
    const QRect textRect = rect().adjusted(theme::navPadding + theme::navIconWidth + spacing, 0, -theme::navPadding, 0);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(title).elidedText(text(), Qt::ElideRight, textRect.width()));
}

} // namespace tl::screens
