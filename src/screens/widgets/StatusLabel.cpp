// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/widgets/StatusLabel.h"

#include "screens/theme/Icons.h"
#include "screens/theme/StyleParts.h"
#include "screens/theme/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace tl::screens {

namespace {
// Adds a failure state to a plain label. setStatus() is where the state flips: it swaps the
// accessible description, the left margin and the tone property, then has the style applied again.
// paintEvent() and changeEvent() read that state and do nothing beyond QLabel's own work while the
// message is ordinary. follow() drives it all from a model.
constexpr int markGap = 6;
} // namespace

StatusLabel::StatusLabel(QWidget *parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setDescriptions(statusDescription, screens::failureDescription);
}

void StatusLabel::setDescriptions(const QString &ordinary, const QString &failure) {
    ordinaryDescription = ordinary;
    failureDescription = failure;
    setAccessibleDescription(failed ? failure : ordinary);
}

void StatusLabel::follow(Model &model) {
    // Holds the model by reference; the connection ends when either the model or the label is
    // destroyed. It is called once directly because the signal reports only later changes.
    const auto show = [this, &model] { setStatus(model.message(), model.failed()); };
    show();
    connect(&model, &Model::messageChanged, this, show);
}

void StatusLabel::setStatus(const QString &text, bool failure) {
    if (text != this->text())
        setText(text);
    // What follows runs only when the state flips. Without this return, a second failure in a row
    // would store the failure tone as the ordinary one.
    if (failure == failed)
        return;
    if (failure)
        ordinaryTone = property(style::toneProperty);
    failed = failure;
    setAccessibleDescription(failure ? failureDescription : ordinaryDescription);
    // Room for the symbol before the first line.
    setContentsMargins(failure ? fontMetrics().height() + markGap : 0, 0, 0, 0);
    // If the label had no tone before, ordinaryTone is an invalid QVariant, and setting that
    // removes the property again.
    setProperty(style::toneProperty, failure ? QVariant(QString::fromLatin1(style::failureTone)) : ordinaryTone);
    polishAgain();
}

void StatusLabel::polishAgain() {
    // Changing a dynamic property does not restyle a widget by itself, so the style has to be
    // taken off and put on again.
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void StatusLabel::changeEvent(QEvent *event) {
    QLabel::changeEvent(event);
    // A palette that turned dark or light after the failure's colour was taken from it: taken again
    // (once; then the colours agree).
    if (event->type() == QEvent::PaletteChange && failed &&
        palette().color(QPalette::WindowText) != theme::failureText(palette()))
        polishAgain();
}

void StatusLabel::paintEvent(QPaintEvent *event) {
    QLabel::paintEvent(event);
    if (!failed)
        return;
    // The same height setStatus() used for the margin: with a font height of 16 the margin is 22,
    // so the symbol leaves 6 pixels before the text.
    const int size = fontMetrics().height();
    const QRect lines = contentsRect();
    // Level with the first line, wherever the label's alignment puts its lines.
    int top = lines.top();
    // In a centred label 60 pixels high whose text needs 20, the symbol starts 20 down. Text
    // taller than the label gives a negative offset, which is raised to 0.
    if (alignment() & Qt::AlignVCenter)
        top += std::max(0, (lines.height() - heightForWidth(width())) / 2);
    QPainter painter(this);
    painter.drawPixmap(
        0, top,
        icons::pixmap(u"exclamationmark.circle.fill", theme::failureText(palette()), size, devicePixelRatioF()));
}

} // namespace tl::screens
