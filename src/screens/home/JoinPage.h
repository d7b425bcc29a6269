// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Project home's "Join a project" page: the invitation key a teammate sent to the person's address,
// and "Join project". The key typed lives in project home.

#include "model/Model.h"

#include <QWidget>

namespace tl::screens {

class ProjectHome;

class JoinPage : public QWidget {
    Q_OBJECT
public:
    JoinPage(ProjectHome &home, Model &model, QWidget *parent);
};

} // namespace tl::screens
