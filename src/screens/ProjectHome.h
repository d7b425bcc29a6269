#pragma once

// Project home: the signed-in person's projects, each opened on the desk with showDetails. The desk
// builds it afresh for every generation of the model.

#include "client/Client.h"
#include "model/Model.h"
#include "screens/AccountPage.h"

#include <QWidget>

class QVBoxLayout;

namespace tl::screens {

inline const QString projectsUpdatedText = QStringLiteral("Projects updated.");

class ProjectHome : public QWidget {
    Q_OBJECT
public:
    ProjectHome(Model &model, Client client, AccountPage page, QWidget *parent = nullptr);

    // Reloads the project list through run.
    void reload();

private:
    void showProjects();

    Model &model;
    Client client;
    AccountPage page;
    QVBoxLayout *rows = nullptr;
};

} // namespace tl::screens
