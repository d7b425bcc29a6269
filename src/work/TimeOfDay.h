// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The time of day as "Checked at " shows it: the locale's own long time format, which has seconds,
// without its time-zone field.

#include <QLocale>
#include <QString>
#include <QTime>

namespace tl {

// Hours, minutes and seconds in the locale's words and digits, without a date or time zone.
QString timeOfDay(const QTime &time, const QLocale &locale = QLocale::system());

} // namespace tl
