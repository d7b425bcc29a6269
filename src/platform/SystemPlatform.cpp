// SPDX-License-Identifier: GPL-3.0-or-later
// The adapters of a Linux desktop, chosen here and nowhere else.

#include "platform/ClockSystem.h"
#include "platform/KeyStoreSecret.h"
#include "platform/OwnerAuthPolkit.h"
#include "platform/Platform.h"
#include "platform/PolkitTextAgent.h"
#include "platform/PreferencesSettings.h"
#include "platform/SessionEventsSystem.h"

#include "vault/Problem.h"
#include "vault/Text.h"

#include <QCoreApplication>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {

// The constant holds only the source text, marked for translation.
constexpr Text noSupportDirectory{
    QT_TRANSLATE_NOOP("Tessaloom", "The folder for application data could not be located.")};

// Owns the adapters and hands out plain references to them, so a reference from any getter must
// not outlive the platform object.
class SystemPlatform : public Platform {
public:
    // Members are initialised in the order they are declared below, not in the order written here.
    // Without terminalOwnerAuth the authenticator gets a null agent pointer instead of a text
    // agent.
    SystemPlatform(std::unique_ptr<Panels> panels, std::unique_ptr<Clipboard> clipboard, SystemChoices choices)
        : auth(QDBusConnection::systemBus(),
               choices.terminalOwnerAuth ? std::make_unique<PolkitTextAgent>() : std::unique_ptr<FallbackAgent>()),
          panel(std::move(panels)), board(std::move(clipboard)), network(makeSystemHttp()) {}

    KeyStore &keyStore() override { return keys; }
    Preferences &preferences() override { return prefs; }
    OwnerAuth &ownerAuth() override { return auth; }
    SessionEvents &sessionEvents() override { return events; }
    // Dereferenced without a check here and in clipboard(); makeSystemPlatform() keeps null out of
    // both pointers.
    Panels &panels() override { return *panel; }
    Clipboard &clipboard() override { return *board; }
    Clock &clock() override { return time; }
    HttpSession &http() override { return *network; }

    // ~/.local/share (or $XDG_DATA_HOME); the store adds "Tessaloom/Stores" below it.
    QString applicationSupport() const override {
        // Qt may name a directory that does not exist yet, so a result here is no proof that the
        // folder is there. Empty means that no location could be determined, and that becomes an
        // exception instead of a path relative to nowhere.
        const QString directory = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (directory.isEmpty())
            throw SystemError(noSupportDirectory);
        return directory;
    }

private:
    KeyStoreSecret keys;
    PreferencesSettings prefs;
    OwnerAuthPolkit auth;
    SessionEventsSystem events;
    std::unique_ptr<Panels> panel;
    std::unique_ptr<Clipboard> board;
    ClockSystem time;
    std::unique_ptr<HttpSession> network;
};

} // namespace

std::unique_ptr<Platform> makeSystemPlatform(std::unique_ptr<Panels> panels, std::unique_ptr<Clipboard> clipboard,
                                             SystemChoices choices) {
    // Tested before the moves, since a moved-from unique_ptr is null.
    if (!panels || !clipboard)
        throw SystemError(QCoreApplication::translate("Tessaloom", "The platform needs panels and a clipboard."));
    return std::make_unique<SystemPlatform>(std::move(panels), std::move(clipboard), choices);
}

} // namespace tl
