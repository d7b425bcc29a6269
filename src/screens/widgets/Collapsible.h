// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A group whose content shows and hides under its title: a checkable tool button with a chevron, and
// the content widget below it, indented. Starts collapsed.
//
//     auto *group = new Collapsible(u"Invite people"_s, parent);
//     group->body()->addWidget(field);            // or group->setContent(widget)
//     group->setSymbol(u"folder"_s);              // an optional symbol before the title

#include <QString>
#include <QWidget>

class QToolButton;
class QVBoxLayout;

namespace tl::screens {

class Collapsible : public QWidget {
    Q_OBJECT
public:
    // Longer titles are cut on screen; the accessible name and the tooltip keep all of it.
    static constexpr qsizetype maximumShownTitle = 100;

    explicit Collapsible(const QString &title, QWidget *parent = nullptr);

    // The content's layout; widgets added here show only while expanded.
    QVBoxLayout *body() const { return layout; }
    // Replaces the content with one widget.
    void setContent(QWidget *content);
    void setTitle(const QString &title);
    QString title() const;
    void setSymbol(const QString &symbol);

    bool expanded() const;
    void setExpanded(bool on);
    QToolButton *header() const { return button; }

Q_SIGNALS:
    void expandedChanged(bool on);

protected:
    void changeEvent(QEvent *event) override;

private:
    void showState();

    QToolButton *button;
    QWidget *content;
    QVBoxLayout *layout;
    QString symbol;
    QString full;
};

} // namespace tl::screens
