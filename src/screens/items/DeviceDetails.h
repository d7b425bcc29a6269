// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Device details for sharing": this device's ID and signing key, each with its safety code, and the
// button that keeps the project's key in this machine's key store.

#include "model/Model.h"
#include "screens/widgets/Collapsible.h"

namespace tl::screens {

inline const QString deviceDetailsText = QStringLiteral("Device details for sharing");
inline const QString shareDeviceText = QStringLiteral("Share this device ID with the sender");
inline const QString shareSigningText = QStringLiteral("Share this signing key with recipients");
inline const QString deviceIdName = QStringLiteral("Device ID");
inline const QString signingKeyName = QStringLiteral("Signing key");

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
