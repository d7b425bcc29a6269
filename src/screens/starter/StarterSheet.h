// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The starter prompt over the project desk: a window-modal sheet of 620 × 530 with the starter-prompt
// view and "Done", which Escape answers too. Opened with open(); each opening starts afresh, and the
// sheet goes with the desk that opened it.

#include "model/Model.h"

#include <QDialog>

namespace tl::screens {

class StarterSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 620;
    static constexpr int sheetHeight = 530;

    StarterSheet(Model &model, QWidget *parent);
};

} // namespace tl::screens
