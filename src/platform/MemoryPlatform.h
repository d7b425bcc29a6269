// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The platform of tests: in-memory fakes that a test scripts and inspects through the public members,
// a real HTTP session (tests talk to loopback servers) unless the test hands in one of its own (a
// MemoryHttp), and the test's temporary directory as application support.

#include "platform/ClipboardMemory.h"
#include "platform/ClockMemory.h"
#include "platform/KeyStoreMemory.h"
#include "platform/OwnerAuthMemory.h"
#include "platform/PanelsMemory.h"
#include "platform/Platform.h"
#include "platform/PreferencesMemory.h"
#include "platform/SessionEventsMemory.h"

namespace tl {

class MemoryPlatform : public Platform {
public:
    explicit MemoryPlatform(QString applicationSupport, std::unique_ptr<HttpSession> http = nullptr);

    KeyStore &keyStore() override { return keys; }
    Preferences &preferences() override { return prefs; }
    OwnerAuth &ownerAuth() override { return auth; }
    SessionEvents &sessionEvents() override { return events; }
    Panels &panels() override { return panel; }
    Clipboard &clipboard() override { return board; }
    Clock &clock() override { return time; }
    HttpSession &http() override { return *network; }
    QString applicationSupport() const override { return support; }

    KeyStoreMemory keys;
    PreferencesMemory prefs;
    OwnerAuthMemory auth;
    SessionEventsMemory events;
    PanelsMemory panel;
    ClipboardMemory board;
    ClockMemory time;
    std::unique_ptr<HttpSession> network;
    QString support;
};

} // namespace tl
