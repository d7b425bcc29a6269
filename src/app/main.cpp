// SPDX-License-Identifier: GPL-3.0-or-later
// The application: one window whose desk owns the model.

#include "app/MainWindow.h"
#include "app/Options.h"
#include "client/Client.h"
#include "platform/ClipboardSystem.h"
#include "platform/Heap.h"
#include "platform/Quiet.h"
#include "platform/SettlingPlatform.h"
#include "platform/gui/PanelsDialog.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMessageBox>

namespace {

QStringList commandLine(int argc, char **argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// The sizes rendered from data/icons/relay.svg at build time, up to 256 px: the icon theme's files.
QIcon applicationIcon() {
    QIcon icon;
    for (const QFileInfo &file : QDir(QStringLiteral(":/window-icon")).entryInfoList(QDir::Files))
        icon.addFile(file.filePath());
    return icon;
}

} // namespace

int main(int argc, char **argv) {
    tl::keepHeapsTrimmed();
    tl::silenceDiagnostics();
    QCoreApplication::setApplicationName(QStringLiteral("Tessaloom"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tessaloom"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TL_VERSION));
    // Help and version are printed without a display: no window system is asked for them.
    if (tl::app::Options::asksOnlyForText(commandLine(argc, argv))) {
        QCoreApplication text(argc, argv);
        tl::app::Options::parse(QCoreApplication::arguments()); // prints, then exits
    }

    QApplication application(argc, argv);
    // The desktop entry's name: the window's application ID on Wayland. On X11 the window's class is
    // the application name, which the entry's StartupWMClass gives.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.tessaloom.Tessaloom"));
    QApplication::setWindowIcon(applicationIcon());

    tl::app::Options options;
    try {
        options = tl::app::Options::parse(QApplication::arguments());
    } catch (const tl::Failure &failure) {
        QMessageBox::critical(nullptr, QStringLiteral("Tessaloom"), failure.text());
        return 2;
    }

    tl::SettlingPlatform platform(
        tl::makeSystemPlatform(std::make_unique<tl::PanelsDialog>(), std::make_unique<tl::ClipboardSystem>()));
    tl::Client::setBase(options.service);
    tl::Client::setNetwork(&platform.http());

    tl::app::MainWindow window(platform, tl::screens::AccountPage(options.accountPage));
    window.desk().model().copier().setLifetime(std::chrono::seconds(options.clipboardSeconds));
    window.show();
    const int status = QApplication::exec();
    // A quit without a close event (the desktop session ending) leaves the desk here; either way the
    // closing logout is sent from an event loop, and the main one has stopped.
    window.leave();
    platform.settle();
    return status;
}
