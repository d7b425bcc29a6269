// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A project's storage mode as the screens show it: its title, symbol and explanation. The creation page
// offers hybrid, cloud and private, in that order; legacy is only ever shown.

#include <QList>
#include <QString>

#include <optional>

namespace tl::screens {

enum class StorageChoice { hybrid, cloud, privately, legacy };

// Every case, in order.
QList<StorageChoice> storageChoices();
// The cases a new project may choose.
QList<StorageChoice> offeredStorageChoices();
// The case whose raw value is exactly raw (case-sensitive); none for any other text.
std::optional<StorageChoice> storageChoice(const QString &raw);

QString rawValue(StorageChoice choice);
QString title(StorageChoice choice);
QString symbol(StorageChoice choice);
QString explanation(StorageChoice choice);

} // namespace tl::screens
