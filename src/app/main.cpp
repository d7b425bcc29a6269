// The application: one window whose desk owns the model.

#include "app/MainWindow.h"
#include "app/Options.h"
#include "client/Client.h"
#include "platform/Quiet.h"
#include "platform/SettlingPlatform.h"
#include "platform/gui/ClipboardSystem.h"
#include "platform/gui/PanelsDialog.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char **argv) {
    tl::silenceDiagnostics();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaloom"));
    QApplication::setOrganizationName(QStringLiteral("Tessaloom"));
    QApplication::setApplicationVersion(QStringLiteral(TL_VERSION));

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
    window.show();
    const int status = QApplication::exec();
    // A quit without a close event (the desktop session ending) leaves the desk here; either way the
    // closing logout is sent from an event loop, and the main one has stopped.
    window.leave();
    platform.settle();
    return status;
}
