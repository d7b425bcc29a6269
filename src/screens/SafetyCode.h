#pragma once

// The safety code shown beside a device ID or a signing key: twenty digits that two people compare by
// phone instead of 64 or 128 hexadecimal characters.

#include <QLabel>
#include <QString>
#include <QStringView>

namespace tl::screens {

// "Safety code " and the four groups of the value's code.
QString safetyLine(QStringView value);

// A caption line with the safety code of a value; empty (and hidden) without one.
class SafetyLabel : public QLabel {
    Q_OBJECT
public:
    explicit SafetyLabel(QWidget *parent = nullptr);
    void setValue(const QString &value);
};

} // namespace tl::screens
