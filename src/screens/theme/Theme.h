// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The look of every screen in one place: the accent, the corner radii and paddings, the text styles, and
// the roles that the application's style (screens/theme/Style.h) draws as primary buttons, links, framed
// fields, cards and tinted boxes.
// Screens mark a widget with a role (primary(button), secondary(label), …) and never pick a colour of
// their own. Colours are derived from the widget's palette, so a dark desktop theme stays readable.

#include "vault/Text.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include <optional>

class QAbstractButton;
class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace tl::screens {

namespace style {
enum class Role; // screens/theme/StyleParts.h
} // namespace style

// The named text styles, each derived from the platform's default font.
enum class TextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    body,
    callout,
    caption,
    monospaced,
    monospacedCaption
};

// What a status line is to assistive technology: its name is the message it shows (read out as it
// changes), this its description.
inline constexpr Text statusDescription{QT_TRANSLATE_NOOP("Tessaloom", "Status")};
// The description of a status line that tells of a failure.
inline constexpr Text failureDescription{QT_TRANSLATE_NOOP("Tessaloom", "Error")};

namespace theme {

// Indigo.
inline constexpr QRgb accentRgb = 0x5856D6;

// Corner radii, in logical pixels.
inline constexpr int controlRadius = 9; // buttons, fields, navigation rows
inline constexpr int boxRadius = 12;    // tinted boxes, choice cards
inline constexpr int cardRadius = 20;   // the sign-in card

// Paddings and spacings that several screens share.
inline constexpr int fieldPaddingX = 13;
inline constexpr int fieldPaddingY = 10;
inline constexpr int fieldMinimumHeight = 44;
inline constexpr int primaryPaddingX = 16;
inline constexpr int primaryPaddingY = 10;
inline constexpr int navPadding = 11;
inline constexpr int navIconWidth = 20;
inline constexpr int sidebarWidth = 230;
inline constexpr int sidebarPaddingX = 14;
inline constexpr int brandRowHeight = 70;
inline constexpr int brandMarkSize = 32;

// Opacities of the primary button, and of the tints the screens lay under boxes and active rows.
inline constexpr double primaryDisabledOpacity = 0.45;
inline constexpr double primaryPressedOpacity = 0.75;
inline constexpr double navActiveTint = 0.12;
inline constexpr double boxTint = 0.06;
inline constexpr double choiceTint = 0.07;
inline constexpr double statusTint = 0.07;
inline constexpr double tileTint = 0.09;
inline constexpr double fillOpacity = 0.06;
inline constexpr double fieldBorderOpacity = 0.45;
inline constexpr double fieldBorderOpacityIncreased = 0.8;

// Whether the desktop asks for increased contrast; the application sets it once at start.
void setIncreasedContrast(bool on);
bool increasedContrast();

QColor accent();
// The accent as text or a symbol on this palette's background: lighter on a dark one.
QColor accentText(const QPalette &palette);
// The secondary text colour of this palette.
QColor secondaryText(const QPalette &palette);
// color at this opacity.
QColor withOpacity(QColor color, double opacity);
bool isDark(const QPalette &palette);
// A failure's text and symbol on this palette's background: the red of destructive buttons.
QColor failureText(const QPalette &palette);

QFont font(TextStyle style);
// Whether every glyph of font has one advance, as a monospaced font's do (a few checked).
bool evenlyAdvanced(const QFont &font);
// font as a monospaced font: itself when its glyphs have one advance, else the first fixed-pitch family
// of the font database whose glyphs do, at its size and weight.
QFont monospacedFrom(QFont font);

// Sets the style's font on widget, with a weight when given.
void text(QWidget *widget, TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);
// A label in the secondary colour.
void secondary(QWidget *widget);
// The filled accent button.
void primary(QPushButton *button);
// A flat button drawn as a link.
void link(QPushButton *button);
// A button whose action destroys something.
void destructive(QPushButton *button);
// A box tinted with the accent at boxTint, corner radius boxRadius, padding 16.
void tinted(QWidget *box);
// A small square tile tinted with the accent at tileTint, corner radius controlRadius (a project's symbol).
void tile(QWidget *box);
// A box filled with the text colour at fillOpacity, corner radius boxRadius: text set apart to read or copy.
void filled(QWidget *box);

// A thin line between parts.
QFrame *divider(Qt::Orientation orientation, QWidget *parent = nullptr);
// Gives widget a role the style draws (plain, detail, sidebar, card, outlined, segment, status, value),
// before it is first polished.
void setRole(QWidget *widget, style::Role role);

// Return and Enter anywhere within scope press button while it is visible and enabled, as a window's
// default button does; the button is drawn as the default.
void setDefaultAction(QWidget *scope, QPushButton *button);

// Gives root the accent in its palette and the application the theme's style; called again when the
// palette changes, to derive what the style set on each widget from the new one.
void install(QWidget *root);

} // namespace theme
} // namespace tl::screens
