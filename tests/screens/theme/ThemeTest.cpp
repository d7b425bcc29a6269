// SPDX-License-Identifier: GPL-3.0-or-later
// The theme follows the palette: the secondary text and the accent as text stay readable on light and
// dark palettes alike, and the screens are kept as pictures in a dark palette.

#include "ScreenFixture.h"

#include "screens/theme/Theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPalette>

#include <iostream>

using namespace Qt::Literals::StringLiterals;

namespace tl::test {
namespace {

namespace theme = screens::theme;

// WCAG relative luminance and contrast ratio.
double luminance(const QColor &color) {
    // Converts one sRGB channel, given as 0 to 1, to linear light. The lowest values lie on a
    // straight segment and the rest on a power curve, so black gives 0 and white gives 1.
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}
double contrast(const QColor &a, const QColor &b) {
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour is always the numerator, so the order of the arguments does not matter.
    // Adding 0.05 keeps the divisor above zero on black: white on black gives 1.05 / 0.05 = 21,
    // and two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette lightPalette() {
    QPalette light;
    // Setting these roles by hand keeps the light case independent of the colours of the desktop
    // the tests run on.
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    light.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
    return light;
}

TEST(Theme, TextStaysReadableOnLightAndDarkPalettes) {
    // Both palettes are passed in as arguments, so the application's own palette is not touched
    // here.
    for (const QPalette &palette : {lightPalette(), darkPalette()}) {
        const QColor base = palette.color(QPalette::Base);
        // The base colour names the failing palette in the output; the light one shows as #ffffff.
        SCOPED_TRACE(base.name().toStdString());
        EXPECT_GE(contrast(theme::secondaryText(palette), base), 4.5);
        EXPECT_GE(contrast(theme::accentText(palette), base), 4.5);
        // White on the filled accent button.
        EXPECT_GE(contrast(Qt::white, theme::accent()), 4.5);
    }
}

TEST(Theme, TextStylesGrowFromThePlatformFont) {
    using screens::TextStyle;
    // Body is the fixed point of the scale: it must equal the application font, and the other
    // sizes are checked strictly against it or against a neighbour, from largeTitle down to
    // caption.
    const double body = theme::font(TextStyle::body).pointSizeF();
    EXPECT_DOUBLE_EQ(body, QApplication::font().pointSizeF());
    EXPECT_GT(theme::font(TextStyle::largeTitle).pointSizeF(), theme::font(TextStyle::title).pointSizeF());
    EXPECT_GT(theme::font(TextStyle::title).pointSizeF(), theme::font(TextStyle::title2).pointSizeF());
    EXPECT_GT(theme::font(TextStyle::title2).pointSizeF(), theme::font(TextStyle::title3).pointSizeF());
    EXPECT_GT(theme::font(TextStyle::title3).pointSizeF(), body);
    EXPECT_LT(theme::font(TextStyle::callout).pointSizeF(), body);
    EXPECT_LT(theme::font(TextStyle::caption).pointSizeF(), theme::font(TextStyle::callout).pointSizeF());
    // Monospaced as a person sees it: every glyph one advance (fontconfig does not flag every
    // monospaced family as fixed-pitch).
    for (const TextStyle style : {TextStyle::monospaced, TextStyle::monospacedCaption}) {
        const QFontMetricsF metrics(theme::font(style));
        // Wide, narrow and punctuation glyphs are each measured against 'i', which is narrow in a
        // proportional font, so a proportional fallback fails at once on 'W' or 'm'.
        for (const QChar glyph : QStringView(u"W.m0|"))
            EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(glyph), metrics.horizontalAdvance(u'i'))
                << char(glyph.unicode());
    }
}

// The monospaced style takes the platform's fixed font when its glyphs have one advance, whatever the font
// database's flag says, and falls back to a fixed-pitch family when the platform names a proportional one.
TEST(Theme, TheMonospacedStyleResolvesToAFamilyWithOneAdvance) {
    // `kept` says whether the given family must come back. False means that some other family has
    // to be chosen, without saying which.
    const struct {
        QString family;
        bool kept;
    } cases[] = {
        {u"DejaVu Sans Mono"_s, true},
        // Flagged proportional by fontconfig although it is monospaced (Debian's fonts-noto-mono).
        {u"Noto Sans Mono"_s, true},
        {u"DejaVu Sans"_s, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.family.toStdString());
        // A missing family skips its own row only. The test can still pass on a machine with none
        // of these fonts, so the printed line is the sole sign that nothing was checked.
        if (!QFontDatabase::families().contains(c.family)) {
            std::cout << "[ SKIPPED  ] " << c.family.toStdString() << " is not installed\n";
            continue;
        }
        QFont given(c.family);
        // An explicit size, so that the check below notices a fallback that swaps the family but
        // loses the size.
        given.setPointSizeF(11);
        const QFont resolved = theme::monospacedFrom(given);
        // QFont::family() would repeat the name that was asked for; QFontInfo tells the family
        // that font matching really settled on.
        const QString shown = QFontInfo(resolved).family();
        // Compares two truths: for a kept family the names must be equal, and for "DejaVu Sans"
        // they must differ.
        EXPECT_EQ(shown == c.family, c.kept) << shown.toStdString();
        EXPECT_DOUBLE_EQ(resolved.pointSizeF(), 11);
        const QFontMetricsF metrics(resolved);
        // If every advance were zero, the equality checks below would pass without proving
        // anything.
        EXPECT_GT(metrics.horizontalAdvance(u'i'), 0);
        for (const QChar glyph : QStringView(u"W.m0"))
            EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(glyph), metrics.horizontalAdvance(u'i'))
                << char(glyph.unicode());
    }
}

// Runs each test under the dark palette. The palette belongs to the whole application, so it is
// set before the test body makes its window and put back afterwards; otherwise later tests in the
// same process would inherit it.
class DarkScreen : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        saved = QApplication::palette();
        QApplication::setPalette(darkPalette());
    }
    void TearDown() override {
        ScreenTest::TearDown();
        QApplication::setPalette(saved);
    }
    // A copy by value, so installing the dark palette does not alter it.
    QPalette saved;
};

TEST_F(DarkScreen, SignInAndTheProjectDesk) {
    Window &person = window();
    shot(person, u"sign-in"_s);
    signIn(person);
    shot(person, u"home"_s);
    createAndOpen(person, storageCloud, u"Dark project"_s);
    shot(person, u"overview"_s);
    // The flag is set directly, without an edit, to picture the unsaved state. It is cleared after
    // the picture, so the draft does not end the test marked as changed.
    person.m().draft().setDirty(true);
    shot(person, u"dirty"_s);
    person.m().draft().setDirty(false);
}

TEST_F(DarkScreen, ProjectHomeAndTheStarterPrompt) {
    Window &person = window();
    signIn(person);
    shot(person, u"welcome"_s);
    // The client pointer is dereferenced at once, so signing in has to come first.
    const Client &client = *person.m().session().client();
    const QString paused = await(client.createProject(storagePrivate, u"Paused archive"_s));
    service->pause(paused);
    await(client.createProject(storageLegacy, u"Team wiki"_s));
    await(client.createProject(storageHybrid, u"Launch plan"_s));
    // The three projects were made through the client and not through the window, so the fresh
    // list is handed to the session by hand before the picture is taken.
    person.m().session().setProjects(await(client.list()));
    shot(person, u"projects"_s);
    ASSERT_TRUE(person.click(u"Create project"_s));
    ASSERT_TRUE(person.click(u"Back up files and passwords"_s));
    shot(person, u"create"_s);
    ASSERT_TRUE(person.click(u"Projects"_s));
    // The button carries the name of the hybrid project created above; the two strings must change
    // together.
    ASSERT_TRUE(person.click(u"People in Launch plan"_s));
    ASSERT_TRUE(person.settle());
    person.type(u"Teammate’s email"_s, person.email());
    shot(person, u"people"_s);
    ASSERT_TRUE(person.click(u"Starter Prompt for AI"_s));
    // Waits for the prompt's copy button to appear, so the picture does not catch the page half
    // loaded.
    ASSERT_TRUE(spin([&] { return person.shows(u"Copy prompt"_s); }));
    shot(person, u"starter"_s);
}

TEST_F(DarkScreen, TheOpenProjectScreen) {
    Window &person = window();
    signIn(person);
    createAndOpen(person, storageHybrid, u"Dark project"_s);
    ASSERT_TRUE(person.click(u"Project files"_s));
    ASSERT_TRUE(person.settle());
    shot(person, u"open-start"_s);
    ASSERT_TRUE(person.click(u"Create my recovery key"_s));
    ASSERT_TRUE(person.click(u"Show key"_s));
    shot(person, u"open-save"_s);
    ASSERT_TRUE(person.click(u"I already have a key"_s));
    shot(person, u"open-recover"_s);
}

} // namespace
} // namespace tl::test
