// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Device details for sharing": this device's ID and signing key, each with its safety code, and the
// button that keeps the project's key in this machine's key store.

#include "model/Model.h"
#include "screens/widgets/Collapsible.h"
#include "vault/Text.h"

namespace tl::screens {

inline constexpr Text deviceDetailsText{QT_TRANSLATE_NOOP("Tessaloom", "Device details for sharing")};
inline constexpr Text shareDeviceText{QT_TRANSLATE_NOOP("Tessaloom", "Share this device ID with the sender")};
inline constexpr Text shareSigningText{QT_TRANSLATE_NOOP("Tessaloom", "Share this signing key with recipients")};
inline constexpr Text deviceIdName{QT_TRANSLATE_NOOP("Tessaloom", "Device ID")};
inline constexpr Text signingKeyName{QT_TRANSLATE_NOOP("Tessaloom", "Signing key")};

class DeviceDetails : public Collapsible {
    Q_OBJECT
public:
    DeviceDetails(Model &model, QWidget *parent = nullptr);

private:
    void build();

    Model &model;
    bool built = false;
};

} // namespace tl::screens
