// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The project list of project home: one row per project (its tile, its label, "Owner" or "Member" and
// the storage choice, "People" for an owner, and "Sync paused", "Open in browser ↗" or "Open").
//
// Rows are built lazily: only those in or near the visible part of the list exist, each built when it
// first comes near and kept (keyed by the project's id) while its project is unchanged, so scrolling
// through a few hundred projects or filtering them builds nothing twice. Every row has the same height,
// which gives the list its whole length before its rows exist.

#include "client/Account.h"

#include <QHash>
#include <QList>
#include <QScrollArea>

#include <functional>

namespace tl::screens {

class ProjectRow : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const Project &)> open;   // the name and "Open" of an active, non-web project
        std::function<void(const Project &)> people; // "People", on a project the person owns
        std::function<void(const Project &)> browse; // "Open in browser ↗" of an active web project
    };

    ProjectRow(const Project &project, const Actions &actions, QWidget *parent = nullptr);
    const Project &project() const { return shown; }

    // "Owner · Back up project files": the role and the storage choice's title (or the raw storage).
    static QString roleLine(const Project &project);

private:
    Project shown;
};

class ProjectList : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int spacing = 12;

    explicit ProjectList(ProjectRow::Actions actions, QWidget *parent = nullptr);

    // The projects to list, in order.
    void setProjects(const QList<Project> &projects);
    // Drops the kept rows of projects that are not among these.
    void keepOnly(const QList<Project> &projects);

    const QList<Project> &projects() const { return shown; }
    // The row of that project if it is built.
    ProjectRow *row(const QString &id) const { return rows.value(id); }
    int builtRows() const { return int(rows.size()); }
    int rowHeight() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    ProjectRow *build(const Project &project);

    ProjectRow::Actions actions;
    QWidget *column;
    QList<Project> shown;
    QHash<QString, ProjectRow *> rows;
    mutable int height = 0;
    bool orderChanged = false;
};

} // namespace tl::screens
