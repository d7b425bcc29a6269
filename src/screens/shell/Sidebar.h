// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A sidebar: 230 wide on the window's material, rows 5 apart with 14 of padding at the sides, opening
// with the brand row (the brand mark and "Tessaloom"). Screens add their rows to column().

#include <QWidget>

class QVBoxLayout;

namespace tl::screens {

class Sidebar : public QWidget {
    Q_OBJECT
public:
    explicit Sidebar(QWidget *parent = nullptr);
    QVBoxLayout *column() const { return rows; }

private:
    QVBoxLayout *rows;
};

} // namespace tl::screens
