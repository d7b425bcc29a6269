// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/items/ProjectItems.h"

#include "screens/items/DeviceDetails.h"
#include "screens/items/FilePicker.h"
#include "screens/items/ItemEditor.h"
#include "screens/items/ItemList.h"
#include "screens/items/SharingPanel.h"
#include "screens/theme/StyleParts.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/Bind.h"
#include "screens/widgets/Collapsible.h"
#include "screens/widgets/Deferred.h"
#include "work/Selection.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {
// Characters kept of each identifier; left and right return a shorter one whole.
constexpr qsizetype shownIdLength = 10;
constexpr int columnPadding = 14;
} // namespace

// The item and the recipient keep their first ten characters, the device its last ten:
// "abcdefghijklmn" shows as "abcdefghij" in the first case and "efghijklmn" in the second. All
// four values go into one arg call, which replaces the markers in a single pass, so a "%1" inside
// a value is not filled in again.
QString exposureLine(const Exposure &exposure) {
    return exposureText.toString().arg(exposure.item.left(shownIdLength), QString::number(exposure.revision),
                                       exposure.recipient.left(shownIdLength), exposure.device.right(shownIdLength));
}

ProjectItems::ProjectItems(Model &model, QWidget *parent) : QWidget(parent), model(model) {
    setObjectName(u"projectItems"_s);
    setAccessibleName(projectItemsName);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(Qt::Horizontal, this);
    // Dragging the handle stops at a column's minimum width instead of hiding the column.
    split->setChildrenCollapsible(false);
    split->setHandleWidth(9);
    outer->addWidget(split);

    list = new ItemList(model, split);
    list->setMinimumWidth(listMinimumWidth);
    list->setIdealWidth(listIdealWidth);
    // The list must be added before the detail column, because the stretch factors at the end go
    // by position: 0 is the list, 1 the detail.
    split->addWidget(list);

    auto *scroll = new QScrollArea(split);
    scroll->setObjectName(u"itemsDetail"_s);
    // The content follows the width of the viewport. With the horizontal bar off as well, anything
    // wider than the column is cut off, so what is added here has to wrap or shrink.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    theme::setRole(scroll, style::Role::plain);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(columnPadding, 0, columnPadding, columnPadding);
    column->setSpacing(16);

    column->addWidget(new DeviceDetails(model, content));

    auto *choose = new QPushButton(chooseFolderText, content);
    connect(choose, &QPushButton::clicked, this,
            [&model] { model.run([&model](Cancel cancel) { return chooseFolder(model, std::move(cancel)); }); });
    // Another folder can be chosen only while the draft has no unsaved changes; the button follows
    // dirtyChanged.
    bind::enabled(choose, {&model.draft(), &Draft::dirtyChanged}, [&model] { return !model.draft().dirty(); });
    column->addWidget(choose, 0, Qt::AlignLeft);

    // Built when a folder is first listed, and the sharing panel when an item is first selected.
    auto *picker = new Deferred([&model](QWidget *parent) { return new FilePicker(model, parent); }, content);
    bind::visible(picker, {&model.draft(), &Draft::folderChanged},
                  [&model] { return model.draft().folder() != nullptr; });
    column->addWidget(picker);

    column->addWidget(new ItemEditor(model, content));

    auto *sharing = new Deferred([&model](QWidget *parent) { return new SharingPanel(model, parent); }, content);
    bind::visible(sharing, {&model.draft(), &Draft::selectedItemChanged},
                  [&model] { return model.draft().selectedItem().has_value(); });
    column->addWidget(sharing);

    column->addWidget(rotation(content));
    // Takes the spare height, so that the sections stay together at the top when they are shorter
    // than the viewport.
    column->addStretch(1);
    scroll->setWidget(content);
    split->addWidget(scroll);
    // The list starts at its ideal width (its size hint) and the detail column takes the rest.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
}

// Builds the group once and lets each stateChanged refill only its lines; the note below them
// stays. The lines have a widget of their own so that clearing them cannot touch the note.
QWidget *ProjectItems::rotation(QWidget *parent) {
    auto *group = new Collapsible(rotationText, parent);
    group->setObjectName(u"rotationChecklist"_s);
    auto *lines = new QWidget(group);
    auto *lineColumn = new QVBoxLayout(lines);
    lineColumn->setContentsMargins(0, 0, 0, 0);
    lineColumn->setSpacing(4);
    group->body()->addWidget(lines);
    auto *note = new QLabel(rotationNoteText, group);
    note->setWordWrap(true);
    theme::secondary(note);
    group->body()->addWidget(note);

    // The lines now on screen. The handler outlives this function, so it shares ownership of them
    // instead of holding a reference to a local.
    auto shown = std::make_shared<QStringList>();
    bind::follow(group, {&model, &Model::stateChanged}, [this, group, lines, lineColumn, shown] {
        // Only the owner of a project sees the checklist; without a state it is hidden and, as
        // next stays empty, its lines are cleared too.
        group->setVisible(model.state() && model.state()->owner);
        QStringList next;
        if (model.state())
            for (const Exposure &exposure : model.state()->exposure.value_or(QList<Exposure>()))
                next.append(exposureLine(exposure));
        // A state change that leaves the lines as they were keeps the labels, and with them any
        // text the user has selected to copy.
        if (next == *shown)
            return;
        *shown = next;
        // takeAt hands over the layout item but not its widget, so each is released separately,
        // the widget first because it is reached through the item. Going from three lines to two
        // removes all three labels and makes two new ones.
        while (QLayoutItem *item = lineColumn->takeAt(0)) {
            if (QWidget *widget = item->widget())
                widget->deleteLater();
            delete item;
        }
        // next now shares its data with *shown; iterating over it as const avoids a needless deep
        // copy.
        for (const QString &text : std::as_const(next)) {
            auto *label = new QLabel(text, lines);
            // The identifiers are shown as they are; by default a label would render text that
            // looks like markup.
            label->setTextFormat(Qt::PlainText);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            theme::text(label, TextStyle::monospacedCaption);
            lineColumn->addWidget(label);
        }
    });
    return group;
}

} // namespace tl::screens
