// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The issuer's side of the sharing panel: "Transfer to a teammate", the recipient chosen among the
// project's people, and how to get their device ID.

#include "model/Model.h"

#include <QList>
#include <QWidget>

class QComboBox;

namespace tl::screens {

class TransferBlock : public QWidget {
    Q_OBJECT
public:
    TransferBlock(Model &model, QWidget *parent);

    // The project's people as the recipients offered, the chosen one still chosen.
    void showPeople();

private:
    Model &model;
    QComboBox *recipient;
    QList<Person> shownPeople;
};

} // namespace tl::screens
