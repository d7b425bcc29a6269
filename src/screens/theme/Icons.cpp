// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/theme/Icons.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

#include <array>
#include <optional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens::icons {

namespace {

// Symbol, freedesktop icon-theme name (empty where no standard icon means the same thing).
constexpr std::array<std::pair<std::u16string_view, std::u16string_view>, 30> table{{
    {u"square.grid.2x2", u"view-grid"},
    {u"sparkles", u""},
    {u"rectangle.grid.2x2", u""},
    {u"folder", u"folder"},
    {u"folder.fill", u"folder"},
    {u"rectangle.portrait.and.arrow.right", u"system-log-out"},
    {u"person.2", u"system-users"},
    {u"square.stack.3d.up.fill", u""},
    {u"person.crop.circle.fill", u"avatar-default"},
    {u"arrow.clockwise", u"view-refresh"},
    {u"chevron.left", u"go-previous"},
    {u"chevron.right", u"go-next"},
    {u"chevron.down", u"go-down"},
    {u"lock.fill", u"changes-prevent"},
    {u"plus", u"list-add"},
    {u"globe", u"applications-internet"},
    {u"checkmark.circle.fill", u""},
    {u"circle", u""},
    {u"envelope.open", u"mail-read"},
    {u"doc.badge.arrow.up", u""},
    {u"lock.icloud", u""},
    {u"laptopcomputer", u"computer-laptop"},
    {u"lock.shield", u"security-high"},
    {u"lock.open", u"changes-allow"},
    {u"key", u"dialog-password"},
    {u"doc.on.doc", u"edit-copy"},
    {u"checkmark", u"object-select"},
    {u"exclamationmark.circle.fill", u""},
    {u"magnifyingglass", u"edit-find"},
    {u"wand.and.stars", u""},
}};

// Scans the table for an exact, case-sensitive match. The pointer leads into the static table, so
// it stays valid and nobody frees it; an unknown symbol gives null, which callers test before they
// use the row.
const std::pair<std::u16string_view, std::u16string_view> *entry(QStringView symbol) {
    for (const auto &row : table)
        if (QStringView(row.first.data(), qsizetype(row.first.size())) == symbol)
            return &row;
    return nullptr;
}

// The drawing's source; its black is the colour to paint with.
QByteArray source(QStringView symbol) {
    // One cache serves every drawing for the life of the process. It has no lock, so calls belong
    // on a single thread.
    static QHash<QString, QByteArray> cache;
    const QString key = symbol.toString();
    auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    // The symbol is the file name as it stands: "folder.fill" reads ":/icons/folder.fill.svg".
    QFile file(u":/icons/"_s + key + u".svg"_s);
    // A drawing that cannot be opened is cached as empty bytes, so it is tried only once, and
    // isNull() and hasDrawing() see it as absent.
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    cache.insert(key, bytes);
    return bytes;
}

// Recolours by plain text replacement, so only black written literally as #000000 changes. Pure
// red, for example, puts #ff0000 in its place.
QByteArray painted(const QByteArray &svg, const QColor &color) {
    QByteArray out = svg;
    out.replace("#000000", color.name(QColor::HexRgb).toLatin1());
    // HexRgb drops the alpha, so it goes on the svg tag as an opacity instead: 0.4 becomes
    // opacity="0.400".
    if (color.alphaF() < 1.0) {
        out.replace("<svg ", "<svg opacity=\"" + QByteArray::number(color.alphaF(), 'f', 3) + "\" ");
    }
    return out;
}

// Draws our SVG at any size: in a fixed colour, or in the application palette's text colour per mode.
class Drawing : public QIconEngine {
public:
    Drawing(QString symbol, std::optional<QColor> color) : symbol(std::move(symbol)), color(std::move(color)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
        // The palette is read at each paint and not when the icon is made, so a palette change
        // shows at the next drawing.
        QColor ink = color.value_or(QApplication::palette().color(QPalette::Text));
        // Disabled fades whatever alpha the ink already has: 0.5 becomes 0.2. Selected swaps the
        // colour only when none was fixed, so a tinted icon keeps its tint on a highlighted row.
        if (mode == QIcon::Disabled)
            ink.setAlphaF(ink.alphaF() * 0.4f);
        else if (mode == QIcon::Selected && !color)
            ink = QApplication::palette().color(QPalette::HighlightedText);
        // Empty or broken source makes the renderer invalid, and then nothing is painted.
        QSvgRenderer renderer(painted(source(symbol), ink));
        if (renderer.isValid())
            renderer.render(painter, QRectF(rect));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        // A style may ask for an icon of no size (a button without room for one): nothing to draw.
        if (size.isEmpty())
            return {};
        QPixmap image(size);
        // A new QPixmap holds undefined pixels, so it is cleared before the drawing goes over it.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return image;
    }

    // size is in device pixels already.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap image = pixmap(size, mode, state);
        // The scale only labels the finished image and must not enlarge it again: 32 × 32 pixels
        // at a scale of 2 show as 16 × 16 logical ones.
        image.setDevicePixelRatio(scale);
        return image;
    }

    // The caller owns the copy, which keeps a missing colour missing and so goes on following the
    // palette.
    QIconEngine *clone() const override { return new Drawing(symbol, color); }
    QString key() const override { return u"tl-drawing"_s; }
    bool isNull() override { return source(symbol).isEmpty(); }

private:
    QString symbol;
    std::optional<QColor> color;
};

} // namespace

QIcon icon(QStringView symbol) {
    const auto *row = entry(symbol);
    if (!row)
        return {};
    // QIcon takes ownership of the engine.
    const QIcon ours(new Drawing(symbol.toString(), std::nullopt));
    if (row->second.empty())
        return ours;
    // fromTheme() returns our drawing when the current theme has no icon of that name.
    return QIcon::fromTheme(QString::fromUtf16(row->second.data(), qsizetype(row->second.size())), ours);
}

// Skips the theme lookup, since a theme's icon would bring its own colours. The symbol must still
// be in the table.
QIcon tinted(QStringView symbol, const QColor &color) {
    if (!entry(symbol))
        return {};
    return QIcon(new Drawing(symbol.toString(), color));
}

// A size of 16 at a ratio of 2 asks for 32 × 32 device pixels. An unknown symbol gives a null
// pixmap.
QPixmap pixmap(QStringView symbol, const QColor &color, int size, qreal ratio) {
    return tinted(symbol, color).pixmap(QSize(size, size), ratio);
}

QList<QString> symbols() {
    QList<QString> names;
    for (const auto &row : table)
        names.append(QString::fromUtf16(row.first.data(), qsizetype(row.first.size())));
    return names;
}

// An unknown symbol and a known one without a theme name both come back empty, so the result alone
// does not tell them apart.
QString themeName(QStringView symbol) {
    const auto *row = entry(symbol);
    return row ? QString::fromUtf16(row->second.data(), qsizetype(row->second.size())) : QString();
}

// Parses the drawing to be sure it renders. The table is asked first, so an unlisted name never
// reaches the file cache.
bool hasDrawing(QStringView symbol) { return entry(symbol) && QSvgRenderer(source(symbol)).isValid(); }

} // namespace tl::screens::icons
