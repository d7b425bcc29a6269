// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The application's style: the platform's own, with the theme drawn over it. Fields, buttons, check boxes,
// tinted boxes and dividers take their look from the role a screen gave them (theme::primary(), the
// tlRole property) and their colours from their palette when drawn, so a dark palette follows at once.
// Pickers, scroll bars, the checks of list rows and splitter handles are the theme's too (StyleControls.h).
// The palette roles a drawing cannot reach (the text of a secondary label, of a disabled field) are set
// on the widget when it is polished and taken back when it is unpolished.

#include <QProxyStyle>

namespace tl::screens {

class Style : public QProxyStyle {
public:
    Style();

    using QProxyStyle::polish;
    using QProxyStyle::unpolish;
    void polish(QWidget *widget) override;
    void unpolish(QWidget *widget) override;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                         const QWidget *widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contents,
                           const QWidget *widget) const override;
};

} // namespace tl::screens
