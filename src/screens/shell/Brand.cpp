// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/shell/Brand.h"

#include "screens/theme/Icons.h"
#include "screens/theme/Theme.h"

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {

// Paints the brand mark from a bundled SVG, or from a symbol icon when that image cannot be used,
// and fills the version label. Painting asks drawsImage() first, and both go through one shared
// renderer.
const QString brandImage = u":/icons/relay.svg"_s;

// Built on first use, so the image is parsed once for all marks.
QSvgRenderer &brand() {
    static QSvgRenderer renderer(brandImage);
    return renderer;
}

} // namespace

BrandMark::BrandMark(QWidget *parent) : QWidget(parent) { setFixedSize(theme::brandMarkSize, theme::brandMarkSize); }

QSize BrandMark::sizeHint() const { return {theme::brandMarkSize, theme::brandMarkSize}; }

bool BrandMark::drawsImage() const { return QFile::exists(brandImage) && brand().isValid(); }

void BrandMark::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (drawsImage()) {
        // Scaled to fit, keeping its proportions.
        QSizeF size = brand().defaultSize();
        // A 64 × 32 image in a 32 × 32 mark becomes 32 × 16 and is drawn 8 from the top.
        size.scale(QSizeF(rect().size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        brand().render(&painter, target);
        return;
    }
    const int side = QFontMetrics(theme::font(TextStyle::title)).height();
    // The symbol is as tall as the title font's line, but never larger than the mark, which would
    // cut it off.
    const int size = std::min(side, theme::brandMarkSize);
    painter.drawPixmap(
        (width() - size) / 2, (height() - size) / 2,
        icons::pixmap(u"square.stack.3d.up.fill", theme::accentText(palette()), size, devicePixelRatioF()));
}

BuildLabel::BuildLabel(QWidget *parent) : QLabel(parent) {
    theme::text(this, TextStyle::caption);
    theme::secondary(this);
    const QString version = line();
    setText(version);
    setVisible(!version.isEmpty());
}

QString BuildLabel::line() {
    const QString version = QCoreApplication::applicationVersion();
    // Stays empty without a version, since the constructor hides the label by that.
    return version.isEmpty() ? QString() : tr("Tessaloom ") + version;
}

} // namespace tl::screens
