// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/items/FilePicker.h"

#include "screens/theme/Theme.h"
#include "screens/widgets/Bind.h"
#include "screens/widgets/ValueText.h"
#include "work/Items.h"
#include "work/Selection.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

// Shows the files of the draft's chosen folder as a list of check boxes and saves the selected
// ones. SelectionToggles flattens the folder into rows, each standing for a set of paths, and
// ToggleDelegate turns clicks and keys into setData(). That puts a new FolderSelection into the
// draft, and folderChanged leads back to follow(), which updates the check marks. The draft is
// thus the one source of the selection, and the folder title, the count and the save button of
// FilePicker follow it too.
QString selectedCountText(qsizetype count) {
    return selectedCountFormat.arg(QString::asprintf("%lld", static_cast<long long>(count)));
}

QString fileToggleText(const FileChoice &file) {
    return file.path + u" · "_s + QString::number(qint64(file.info.st_size)) + u" B"_s;
}

// ---------------------------------------------------------------------------------------------------

SelectionToggles::SelectionToggles(Model &model, QObject *parent) : QAbstractListModel(parent), model(model) {
    follow();
    connect(&model.draft(), &Draft::folderChanged, this, &SelectionToggles::follow);
}

int SelectionToggles::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(toggles.size()); }

bool SelectionToggles::on(const Toggle &toggle) const {
    const std::shared_ptr<FolderSelection> &folder = model.draft().folder();
    // all_of() is true for an empty list, so without this test the divider would count as on.
    if (!folder || toggle.paths.isEmpty())
        return false;
    // A folder's row is on only when all its files are: with one of two selected it shows as off,
    // and a click on it selects both.
    return std::all_of(toggle.paths.begin(), toggle.paths.end(),
                       [&](const QString &path) { return folder->selected.contains(path); });
}

QVariant SelectionToggles::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= toggles.size())
        return {};
    const Toggle &toggle = toggles.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return toggle.label;
    case Qt::CheckStateRole:
        if (toggle.divider)
            return {};
        // Taken from the states last announced to the view, not from on(); follow() brings them up
        // to date and signals the change.
        return shown.value(index.row()) ? Qt::Checked : Qt::Unchecked;
    case DividerRole: return toggle.divider;
    default: return {};
    }
}

Qt::ItemFlags SelectionToggles::flags(const QModelIndex &index) const {
    if (!index.isValid() || index.row() >= toggles.size())
        return Qt::NoItemFlags;
    const Toggle &toggle = toggles.at(index.row());
    // Without ItemIsEnabled a row is refused by setData() and by the delegate, so neither the
    // divider nor a row with no files can be toggled.
    if (toggle.divider || toggle.paths.isEmpty())
        return Qt::ItemNeverHasChildren;
    return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

bool SelectionToggles::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (role != Qt::CheckStateRole || !index.isValid() || !(flags(index) & Qt::ItemIsEnabled))
        return false;
    toggle(index.row(), value.toInt() == Qt::Checked);
    return true;
}

int SelectionToggles::row(const QString &text) const {
    for (int at = 0; at < toggles.size(); ++at)
        if (toggles.at(at).label == text)
            return at;
    return -1;
}

void SelectionToggles::toggle(int at, bool turnOn) {
    // A copy of the pointer, so the old selection stays alive here while setFolder() replaces it
    // in the draft.
    const std::shared_ptr<FolderSelection> folder = model.draft().folder();
    if (!folder || at < 0 || at >= toggles.size() || toggles.at(at).paths.isEmpty())
        return;
    // The change is made in a copy of the set and goes into a new FolderSelection, so other
    // holders of the old one see no change.
    QSet<QString> selection = folder->selected;
    for (const QString &path : toggles.at(at).paths)
        turnOn ? void(selection.insert(path)) : void(selection.remove(path));
    model.draft().setFolder(std::make_shared<FolderSelection>(folder->with(std::move(selection))));
}

// Rebuilds the rows only if the root or the list of paths differs. A plain toggle leaves both as
// they were and takes the loop at the end, so the view keeps its current item, which a model reset
// would lose.
void SelectionToggles::follow() {
    const std::shared_ptr<FolderSelection> &folder = model.draft().folder();
    QList<QString> paths;
    if (folder) {
        paths.reserve(folder->files.size());
        for (const FileChoice &file : folder->files)
            paths.append(file.path);
    }
    const QString shownRoot = folder ? folder->root : QString();
    if (shownRoot != root || paths != listed) {
        beginResetModel();
        root = shownRoot;
        listed = paths;
        toggles.clear();
        if (folder) {
            const auto sortedList = [](const QSet<QString> &set) { return sortedPaths(set); };
            // One file can be behind several rows. With a.txt and docs/b.txt, and docs as the only
            // folder, the rows are all files, docs, the divider, a.txt and docs/b.txt.
            toggles.append({allFilesText, sortedList(folder->paths(QString())), false});
            for (const QString &inside : folder->folders())
                toggles.append({folderPrefixText + inside, sortedList(folder->paths(inside)), false});
            toggles.append({QString(), {}, true});
            for (const FileChoice &file : folder->files)
                toggles.append({fileToggleText(file), {file.path}, false});
        }
        shown.clear();
        for (const Toggle &toggle : std::as_const(toggles))
            shown.append(on(toggle));
        endResetModel();
        return;
    }
    // One toggle may change several rows: selecting the last unselected file of a folder turns on
    // its own row, the folder's and perhaps that of all files. Only the rows that changed are
    // signalled.
    for (int at = 0; at < toggles.size(); ++at) {
        const bool now = on(toggles.at(at));
        if (now != shown.at(at)) {
            shown[at] = now;
            Q_EMIT dataChanged(index(at), index(at), {Qt::CheckStateRole});
        }
    }
}

// ---------------------------------------------------------------------------------------------------

void ToggleDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    if (index.data(SelectionToggles::DividerRole).toBool()) {
        painter->save();
        painter->setPen(theme::withOpacity(option.palette.color(QPalette::Text), 0.15));
        const int y = option.rect.center().y();
        painter->drawLine(option.rect.left() + 4, y, option.rect.right() - 4, y);
        painter->restore();
        return;
    }
    QStyleOptionViewItem shown = option;
    // No selection colour: the check box is the state.
    shown.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    QStyledItemDelegate::paint(painter, shown, index);
    // Tests the original option, as the focus flag was taken out of the copy so that this frame
    // replaces the style's own focus mark.
    if (option.state & QStyle::State_HasFocus) {
        painter->save();
        painter->setPen(QPen(theme::accent(), 1));
        painter->drawRoundedRect(QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        painter->restore();
    }
}

QSize ToggleDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Rows differ in height: 9 for the divider and at least 24 for the others, so a hint of 19
    // becomes 24 and one of 30 stays.
    if (index.data(SelectionToggles::DividerRole).toBool())
        return QSize(size.width(), 9);
    return QSize(size.width(), qMax(size.height(), 24));
}

bool ToggleDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) {
    if (!(model->flags(index) & Qt::ItemIsEnabled))
        return false;
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // A left press counts as handled but changes nothing; the release toggles. A double click
    // brings two releases, so it toggles twice and ends where it began.
    case QEvent::MouseButtonDblClick: return static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The whole row is the target, not just its check box, and a release outside the row
        // changes nothing.
        if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
            return false;
        return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Select)
            return false;
        return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
    default: return false;
    }
}

// ---------------------------------------------------------------------------------------------------

FilePicker::FilePicker(Model &model, QWidget *parent) : QWidget(parent), model(model) {
    setObjectName(u"filePicker"_s);
    setAccessibleName(tr("File picker"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    root = new ValueText(this, 3);
    root->setAccessibleName(tr("Chosen folder"));
    theme::text(root, TextStyle::body, QFont::Bold);
    bind::follow(root, {&model.draft(), &Draft::folderChanged},
                 [this, &model] { root->setValue(model.draft().folder() ? model.draft().folder()->root : QString()); });
    column->addWidget(root);

    auto *rules = new QLabel(fileRulesText, this);
    rules->setWordWrap(true);
    theme::text(rules, TextStyle::caption);
    theme::secondary(rules);
    column->addWidget(rules);

    rows = new SelectionToggles(model, this);
    list = new QListView(this);
    list->setObjectName(u"selectionToggles"_s);
    list->setAccessibleName(tr("Eligible files"));
    list->setModel(rows);
    list->setItemDelegate(new ToggleDelegate(list));
    list->setSelectionMode(QAbstractItemView::NoSelection);
    // Keeps editors from opening; mouse and key events still reach the delegate's editorEvent().
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setFixedHeight(listHeight);
    list->setTextElideMode(Qt::ElideMiddle);
    column->addWidget(list);

    count = new QLabel(this);
    count->setObjectName(u"selectedCount"_s);
    count->setWordWrap(true);
    bind::text(count, {&model.draft(), &Draft::folderChanged}, [&model] {
        return selectedCountText(model.draft().folder() ? model.draft().folder()->selected.size() : 0);
    });
    column->addWidget(count);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    save = new QPushButton(saveSelectionText, this);
    theme::primary(save);
    connect(save, &QPushButton::clicked, this, [&model] {
        model.run([&model](Cancel cancel) {
            // saveSelection() is handed the function that saves, which takes a Cancel of its own.
            // The tl:: is needed because a plain save would name the button member here.
            return saveSelection(
                model, [&model](Cancel each) { return tl::save(model, std::move(each)); }, std::move(cancel));
        });
    });
    // Follows dirtyChanged as well, since the condition reads dirty() too: saving needs a folder,
    // at least one selected file and a draft that is not dirty.
    bind::enabled(save, {&model.draft(), &Draft::folderChanged, &Draft::dirtyChanged}, [&model] {
        return model.draft().folder() && !model.draft().folder()->selected.isEmpty() && !model.draft().dirty();
    });
    auto *cancel = new QPushButton(cancelText, this);
    // Without a folder, follow() empties the rows, the count goes to 0 and the save button is
    // disabled.
    connect(cancel, &QPushButton::clicked, this, [&model] { model.draft().setFolder(nullptr); });
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    column->addLayout(buttons);
}

} // namespace tl::screens
