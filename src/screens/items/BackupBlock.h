// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The backups of the sharing panel: the backup history of the item, the caption of this revision's
// backup, the consent a credential's cloud copy needs, and "Back up" and "Restore".

#include "model/Model.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QToolButton;

namespace tl::screens {

class BackupBlock : public QWidget {
    Q_OBJECT
public:
    BackupBlock(Model &model, QWidget *parent);

    // What the block shows of asset's backups while the sharing panel shows asset.
    void showRevision(const Asset &asset, const Status &status, bool dirty);

private:
    void showBackups(const Asset &asset, const Status &status);

    Model &model;
    QToolButton *menu;
    QList<qint64> shownBackups;
    QLabel *caption;
    QCheckBox *consent;
    QWidget *buttons;
};

} // namespace tl::screens
