// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/theme/Theme.h"

#include "screens/theme/Style.h"
#include "screens/theme/StyleParts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QFrame>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens::theme {

namespace {

// Supplies the theme's colours and fonts, marks widgets with the roles and tones the style draws
// by, and installs the style on the application. Palette-dependent colours come from the palette
// passed in, and fonts from the application's font at the time of the call. The contrast flag is
// the only state kept here and holds for the whole process; setting it repaints nothing, and a
// colour already stored in a palette changes only when install runs again.
bool contrast = false;

// Each style's size relative to the platform's body font, and its weight.
struct Style {
    double scale;
    QFont::Weight weight;
    bool monospaced;
};

Style styleOf(TextStyle style) {
    switch (style) {
    case TextStyle::largeTitle: return {1.75, QFont::Normal, false};
    case TextStyle::title: return {1.5, QFont::Normal, false};
    case TextStyle::title2: return {1.3, QFont::Normal, false};
    case TextStyle::title3: return {1.15, QFont::Normal, false};
    case TextStyle::headline: return {1.0, QFont::DemiBold, false};
    case TextStyle::body: return {1.0, QFont::Normal, false};
    case TextStyle::callout: return {0.93, QFont::Normal, false};
    case TextStyle::caption: return {0.85, QFont::Normal, false};
    case TextStyle::monospaced: return {1.0, QFont::Normal, true};
    case TextStyle::monospacedCaption: return {0.85, QFont::Normal, true};
    }
    return {1.0, QFont::Normal, false};
}

// Marks widget with a role and polishes it again, so the style takes the role at once.
void mark(QWidget *widget, const char *property, const QString &value) {
    widget->setProperty(property, value);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

void role(QWidget *widget, style::Role value) { mark(widget, style::roleProperty, style::nameOf(value)); }

} // namespace

void setIncreasedContrast(bool on) { contrast = on; }
bool increasedContrast() { return contrast; }

QColor accent() { return QColor::fromRgb(accentRgb); }

bool isDark(const QPalette &palette) { return palette.color(QPalette::Base).lightnessF() < 0.5; }

QColor accentText(const QPalette &palette) { return isDark(palette) ? QColor::fromRgb(0x9D9BFF) : accent(); }

QColor failureText(const QPalette &palette) { return QColor::fromRgb(isDark(palette) ? 0xFF6B60 : 0xC62828); }

// Multiplies the alpha the colour already has: 0.5 at an opacity of 0.3 becomes 0.15.
QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor secondaryText(const QPalette &palette) {
    // The text colour blended towards the background: readable on light and dark palettes alike.
    const QColor text = palette.color(QPalette::Text);
    const QColor base = palette.color(QPalette::Base);
    // The share of the text colour kept in each channel: black on white gives 0.38, a grey of 97,
    // and with increased contrast 0.2, a darker 51.
    const double keep = contrast ? 0.8 : 0.62;
    return QColor::fromRgbF(float(text.redF() * keep + base.redF() * (1 - keep)),
                            float(text.greenF() * keep + base.greenF() * (1 - keep)),
                            float(text.blueF() * keep + base.blueF() * (1 - keep)));
}

bool evenlyAdvanced(const QFont &font) {
    const QFontMetricsF metrics(font);
    const qreal advance = metrics.horizontalAdvance(u'i');
    for (const QChar glyph : QStringView(u"W.m0_|"))
        if (!qFuzzyCompare(metrics.horizontalAdvance(glyph), advance))
            return false;
    // Two zero widths compare as equal, so a font that measures nothing passes the loop and is
    // turned down here.
    return advance > 0;
}

QFont monospacedFrom(QFont font) {
    // What a person sees: fontconfig leaves some monospaced families (Noto Sans Mono) without the
    // fixed-pitch flag, though every glyph has one advance. Those are kept.
    if (evenlyAdvanced(font))
        return font;
    // Else the first family of the font database that is fixed-pitch and shows it.
    for (const QString &family : QFontDatabase::families()) {
        // The flag only narrows the list; the candidate is still measured below, as the flag alone
        // does not prove that its glyphs advance evenly.
        if (!QFontDatabase::isFixedPitch(family))
            continue;
        QFont candidate = font;
        candidate.setFamilies({family});
        candidate.setStyleHint(QFont::Monospace);
        if (evenlyAdvanced(candidate))
            return candidate;
    }
    // With no such family the font comes back as it was, so the caller gets a font that may not be
    // monospaced.
    return font;
}

QFont font(TextStyle style) {
    const Style s = styleOf(style);
    QFont result =
        s.monospaced ? monospacedFrom(QFontDatabase::systemFont(QFontDatabase::FixedFont)) : QApplication::font();
    const QFont base = QApplication::font();
    // A font sized in pixels reports a point size of -1, so its pixel size is scaled instead: 13 *
    // 0.85 = 11.05, rounded to 11. Monospaced styles take their size from the body font too, not
    // from the system's fixed font.
    if (base.pointSizeF() > 0)
        result.setPointSizeF(base.pointSizeF() * s.scale);
    else
        result.setPixelSize(qRound(base.pixelSize() * s.scale));
    result.setWeight(s.weight);
    return result;
}

void text(QWidget *widget, TextStyle style, std::optional<QFont::Weight> weight) {
    QFont f = font(style);
    if (weight)
        f.setWeight(*weight);
    widget->setFont(f);
}

// Unlike role, this does not polish again, so it suits a widget that is not polished yet. On a
// polished one, whatever polishing set stays until the next time.
void setRole(QWidget *widget, style::Role value) { widget->setProperty(style::roleProperty, style::nameOf(value)); }

void secondary(QWidget *widget) { mark(widget, style::toneProperty, QString::fromLatin1(style::secondaryTone)); }

void primary(QPushButton *button) {
    role(button, style::Role::primary);
    button->setCursor(Qt::PointingHandCursor);
}

void link(QPushButton *button) {
    role(button, style::Role::link);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
}

void destructive(QPushButton *button) { role(button, style::Role::destructive); }

void tile(QWidget *box) {
    // Has Qt ask the style to paint the background of a plain widget; the role alone would not
    // bring up the box.
    box->setAttribute(Qt::WA_StyledBackground);
    role(box, style::Role::tile);
}

void filled(QWidget *box) {
    box->setAttribute(Qt::WA_StyledBackground);
    role(box, style::Role::fill);
}

void tinted(QWidget *box) {
    box->setAttribute(Qt::WA_StyledBackground);
    role(box, style::Role::tint);
}

QFrame *divider(Qt::Orientation orientation, QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setProperty(style::roleProperty, style::nameOf(style::Role::divider));
    return line;
}

// Calling this twice for one scope gives the same keys to two shortcuts, which Qt treats as
// ambiguous and activates neither.
void setDefaultAction(QWidget *scope, QPushButton *button) {
    button->setDefault(true);
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(QKeySequence(key), scope);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // The button is the connection's context, so the keys do nothing once it is destroyed.
        // click() ignores a disabled button but not a hidden one, hence the test for visibility.
        QObject::connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isVisible() && button->isEnabled())
                button->click();
        });
    }
}

// Can be called again, for instance after a change of contrast: the style in place is kept, while
// the palette and what polishing derived from it are renewed.
void install(QWidget *root) {
    QPalette palette = root->palette();
    palette.setColor(QPalette::Highlight, accent());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, accentText(palette));
    palette.setColor(QPalette::PlaceholderText, secondaryText(palette));
    root->setPalette(palette);
    // One style for the whole application: a widget's own style would not reach its children.
    if (!dynamic_cast<screens::Style *>(QApplication::style()))
        QApplication::setStyle(new screens::Style);
    // What polishing set from the old palette is set again from the new one.
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    // findChildren leaves out root itself.
    widgets.prepend(root);
    for (QWidget *widget : std::as_const(widgets)) {
        // Qt polishes the others when they are first shown, and they then start from the new
        // palette.
        if (!widget->testAttribute(Qt::WA_WState_Polished))
            continue;
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
}

} // namespace tl::screens::theme
