// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The safety code shown beside a device ID or a signing key (vault/SafetyCode.h): twenty digits that two
// people compare by phone instead of 64 or 128 hexadecimal characters.

#include <QLabel>
#include <QString>
#include <QStringView>

namespace tl::screens {

// "Safety code " and the four groups of the code of a device ID (128 lower-case hex characters) or a
// signing key (64); Problem for any other text.
QString safetyLine(QStringView value);

// A caption line with the safety code of a device ID or a signing key; hidden without one.
class SafetyLabel : public QLabel {
    Q_OBJECT
public:
    explicit SafetyLabel(QWidget *parent = nullptr);
    void setValue(const QString &value);
};

} // namespace tl::screens
