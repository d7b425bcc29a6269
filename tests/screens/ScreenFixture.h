// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The screens on the offscreen platform: each window is a real Desk (with its own Model) on its own
// memory platform, signed in to the development service on a free loopback port. Controls are found by
// their accessible name, as a screen reader finds them, and every state a test reaches can be kept as a
// PNG in the build folder:
//
//     class MyScreen : public ScreenTest {};
//     TEST_F(MyScreen, Works) {
//         Window &owner = window();
//         signIn(owner);
//         owner.click(u"Open Road hybrid"_s);
//         shot(owner, u"overview"_s);             // build/screenshots/MyScreen.Works-overview.png
//         EXPECT_TRUE(owner.find<QPushButton>(u"Open project files"_s));
//     }

#include "client/Client.h"
#include "model/Model.h"
#include "platform/MemoryPlatform.h"
#include "screens/shell/AccountPage.h"
#include "screens/shell/Desk.h"
#include "support/Await.h"
#include "support/DevService.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPalette>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace tl::test {

using namespace std::chrono_literals;

inline const QString screenPassword = QStringLiteral("correct horse battery");
inline constexpr auto screenLimit = 20s;

// The name assistive technology reads for a widget: its accessible name, or what it shows.
QString accessibleName(QWidget *widget);

// Turns the event loop once, deleting what was left for deletion, as the application's loop would.
void pump();
// Pumps until condition holds or the limit passes; whether it held.
bool spin(const std::function<bool()> &condition, std::chrono::milliseconds limit = screenLimit);

// A dark desktop palette, as a dark theme gives the application.
QPalette darkPalette();

// Saves what the widget shows as <build>/screenshots/<Suite>.<Test>-<name>.png.
void shotOf(QWidget *what, const QString &name);

// One window: its own application support folder, memory platform and desk.
class Window {
public:
    // A new machine, or (after) the same machine as before: its stores, key store and preferences.
    Window(const screens::AccountPage &page, QString email, const Window *after = nullptr);
    ~Window();

    Model &m() const { return desk->model(); }
    MemoryPlatform &platform() const { return *host; }
    screens::Desk &root() const { return *desk; }
    const QString &email() const { return address; }
    // The folder the platform keeps its stores in; a second window on it sees the same machine.
    std::shared_ptr<QTemporaryDir> folder() const { return support; }

    // The visible widgets of this window and its open sheets whose accessible name is name.
    QList<QWidget *> all(const QString &name) const;
    // The one visible widget named name, of type T; null (and a test failure) when there is none.
    template <typename T = QWidget>
    T *find(const QString &name) const {
        for (QWidget *widget : all(name))
            if (auto *typed = qobject_cast<T *>(widget))
                return typed;
        ADD_FAILURE() << "no visible control named \"" << name.toStdString() << "\"";
        return nullptr;
    }
    // Whether a control named name is visible now.
    bool shows(const QString &name) const { return !all(name).isEmpty(); }
    // Any widget named name, visible or not.
    QWidget *anywhere(const QString &name) const;
    // The visible status lines (named by the message they show), first the desk's own.
    QList<QLabel *> statusLines() const;
    // The first of them; null when none is shown.
    QLabel *status() const;

    // Clicks the named button as a person would; true when it was there and enabled.
    bool click(const QString &name) const;
    // Types text into the named field, replacing what it held.
    void type(const QString &name, const QString &text) const;
    // Turns the event loop until the model is no longer busy; false after the limit.
    bool settle() const;

private:
    std::shared_ptr<QTemporaryDir> support;
    std::unique_ptr<MemoryPlatform> host;
    std::unique_ptr<screens::Desk> desk;
    QString address;
};

class ScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A window for a fresh account (its own e-mail, password screenPassword, an authenticator), shown.
    Window &window(const QString &role = QStringLiteral("owner"));
    // Another window on the same machine (stores, key store and preferences) as other: a restart.
    Window &restart(Window &other);
    void close(Window &window);

    // Saves what the window (or the widget, a sheet say) shows as
    // <build>/screenshots/<Suite>.<Test>-<name>.png.
    static void shot(const Window &window, const QString &name, QWidget *what = nullptr);

    // The password step, then the code step with the account's current code, through the screen.
    void signIn(Window &window, bool remember = false);
    // A project of this storage mode created for the window's account, listed and opened on the desk.
    Project createAndOpen(Window &window, const QString &mode, const QString &name);
    // The selected project's vault, opened with a new recovery key through the model.
    void unlockWithNewKey(Window &window);

    // The links opened through QDesktopServices during the test.
    const std::vector<QUrl> &opened() const;

    static screens::AccountPage page();
    static inline DevService *service = nullptr;

private:
    std::vector<std::unique_ptr<Window>> windows;
    static inline int accounts = 0;
};

} // namespace tl::test
