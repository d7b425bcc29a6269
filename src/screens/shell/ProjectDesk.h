// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The working screen of a selected project: the sidebar, the header with "Lock project", the content
// area and the footer status line. The content area shows the draft-rescue pane while the session is
// expired; otherwise the overview, always built, with the open-project screen or the workspace over it
// while the overview is hidden (detailsVisible false). The starter sheet hangs on this screen and goes
// with it.

#include "model/Model.h"
#include "screens/overview/Overview.h"
#include "screens/shell/AccountPage.h"
#include "screens/starter/StarterSheet.h"
#include "vault/Text.h"

#include <QPointer>
#include <QWidget>

class QStackedLayout;
class QStackedWidget;

namespace tl::screens {

inline constexpr Text lockProjectText{QT_TRANSLATE_NOOP("Tessaloom", "Lock project")};
inline constexpr Text projectOverviewText{QT_TRANSLATE_NOOP("Tessaloom", "Project overview")};

class ProjectDesk : public QWidget {
    Q_OBJECT
public:
    ProjectDesk(Model &model, AccountPage page, QWidget *parent = nullptr);

    // Opens the starter sheet (the sidebar's "Starter Prompt for AI").
    void openStarter();
    // The open sheet, if any.
    StarterSheet *starter() const { return sheet; }
    // The overview while one is built.
    Overview *overview() const { return shownOverview; }

private:
    enum class Front { none, openProject, items };

    QWidget *sidebar();
    QWidget *header();
    QWidget *footer();
    void showContent();
    void showLayers();
    // While a project opens, its workspace is built on the main thread, which is otherwise idle while a
    // worker reads the local history; it stays hidden until the project is open.
    void prepareItems();
    void dropSpare();

    Model &model;
    AccountPage page;
    QStackedWidget *content = nullptr;
    QWidget *rescue = nullptr;
    QWidget *layers = nullptr;
    QWidget *empty = nullptr;
    QStackedLayout *layerStack = nullptr;
    QPointer<Overview> shownOverview;
    QPointer<QWidget> front;
    Front frontKind = Front::none;
    QPointer<QWidget> spare; // the prepared workspace, for the project spareProject
    QString spareProject;
    QPointer<StarterSheet> sheet;
};

} // namespace tl::screens
