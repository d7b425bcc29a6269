// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Device details for sharing": this device's ID and signing key, each with its safety code and a button
// that copies it (public keys: copied as they are, never cleared), and the button that keeps the
// project's key in this machine's key store.

#include "model/Model.h"
#include "screens/widgets/Collapsible.h"
#include "vault/Text.h"

namespace tl::screens {

inline constexpr Text deviceDetailsText{QT_TRANSLATE_NOOP("Tessaloom", "Device details for sharing")};
inline constexpr Text shareDeviceText{QT_TRANSLATE_NOOP("Tessaloom", "Share this device ID with the sender")};
inline constexpr Text shareSigningText{QT_TRANSLATE_NOOP("Tessaloom", "Share this signing key with recipients")};
inline constexpr Text deviceIdName{QT_TRANSLATE_NOOP("Tessaloom", "Device ID")};
inline constexpr Text signingKeyName{QT_TRANSLATE_NOOP("Tessaloom", "Signing key")};
inline constexpr Text copyDeviceIdText{QT_TRANSLATE_NOOP("Tessaloom", "Copy device ID")};
inline constexpr Text copySigningKeyText{QT_TRANSLATE_NOOP("Tessaloom", "Copy signing key")};
inline constexpr Text copiedDeviceIdText{QT_TRANSLATE_NOOP("Tessaloom", "Copied the device ID.")};
inline constexpr Text copiedSigningKeyText{QT_TRANSLATE_NOOP("Tessaloom", "Copied the signing key.")};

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
