// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/items/ItemList.h"

#include "platform/MachineTexts.h"
#include "screens/theme/Icons.h"
#include "screens/theme/StyleParts.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/Bind.h"
#include "screens/widgets/Make.h"
#include "screens/widgets/StatusLabel.h"
#include "work/Copy.h"
#include "work/Items.h"
#include "work/OpenProject.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {

// Lists the project's items in their newest revisions, with a search field above and the role,
// storage and last check below. Changes of the model's state, local copies or vault are gathered
// into one queued reload, which compares old and new rows and announces as little as it can. The
// draft decides which item is open; the view's selection mirrors it. A person's selection passes
// through openSelected to open, which starts the read, while showOpen sets the selection back from
// the draft under the syncing flag so that this does not count as a choice. Item titles are
// decrypted lazily and kept.
constexpr qsizetype shortIdLength = 12;
constexpr int rowPaddingX = 10;
constexpr int rowPaddingY = 7;
constexpr int lineGap = 2;
constexpr int trailingInset = 8;
constexpr int rowRadius = 8;

// Both the size hint and the painting take the title font from here, so the height reserved for a
// row matches what is drawn in it.
QFont titleFont() {
    QFont font = theme::font(TextStyle::body);
    font.setWeight(QFont::Bold);
    return font;
}

} // namespace

// Private mode is decided first, so storageConfigured has no influence on the line there.
QString storageLine(const Status &status) {
    if (status.mode == u"private"_s)
        return localCopiesText;
    return status.storageConfigured ? backupsOnRequestText : backupOfflineText;
}

// An asset of kind "note" at revision 3 gives "note · v3 · " followed by one of the two texts,
// depending on whether that revision is stored.
QString itemDetail(const Asset &asset, bool stored) {
    return asset.kind + u" · v"_s + QString::number(asset.revision) + u" · "_s +
           (stored ? onThisComputerText : updateAvailableText);
}

// ---------------------------------------------------------------------------------------------------

ItemListModel::ItemListModel(Model &model, QObject *parent) : QAbstractListModel(parent), model(model) {
    // The first load is direct, so the rows are there as soon as the model is constructed. Later
    // loads go through schedule, but a change of the open item is handled at once, since it needs
    // no new rows.
    reload();
    connect(&model, &Model::stateChanged, this, &ItemListModel::schedule);
    connect(&model, &Model::localChanged, this, &ItemListModel::schedule);
    connect(&model, &Model::vaultChanged, this, &ItemListModel::schedule);
    connect(&model.draft(), &Draft::selectedItemChanged, this, &ItemListModel::showSelected);
}

// There are two ways to hold the visible rows. While the query finds everything, shown stays empty
// and the rows themselves are counted; otherwise shown lists the places in rows that matched. An
// empty shown therefore means "no matches" just when a query is filtering.
int ItemListModel::rowCount(const QModelIndex &parent) const {
    if (parent.isValid())
        return 0;
    return int(finder.findsAll() ? rows.size() : qsizetype(shown.size()));
}

QVariant ItemListModel::data(const QModelIndex &index, int role) const {
    // Views may still ask for an index from before a change, so the row is checked against the
    // current count before at() maps it into rows.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const qsizetype row = at(index.row());
    const Asset &asset = rows[row];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole: return titleOf(asset);
    case DetailRole:
    case Qt::AccessibleDescriptionRole: return itemDetail(asset, rows.stored(row));
    case StoredRole: return rows.stored(row);
    // Compares the item and not its revision: with revision 2 open and revision 3 in the list, the
    // row still counts as the open one.
    case SelectedRole: return model.draft().selectedItem() && model.draft().selectedItem()->item == asset.item;
    default: return {};
    }
}

// Returns a visible row, not a place in rows. The result is -1 when no item is open and also when
// the open one is filtered out by the query.
int ItemListModel::selectedRow() const {
    if (!model.draft().selectedItem())
        return -1;
    const QString &item = model.draft().selectedItem()->item;
    const int count = rowCount();
    for (int row = 0; row < count; ++row)
        if (rows[at(row)].item == item)
            return row;
    return -1;
}

void ItemListModel::setQuery(const QString &query) {
    if (query == finder.query())
        return;
    // rowCount reads both the finder and shown, so the two have to change together inside the
    // reset. In between, a view would see a count that fits neither query.
    beginResetModel();
    finder.setQuery(query);
    shown = find(rows);
    // The reset makes views read every row again, so the marked row is just noted here, without a
    // dataChanged of its own.
    shownSelected.clear();
    if (const int row = selectedRow(); row >= 0)
        shownSelected.insert(row);
    endResetModel();
    // Sent after the reset has ended, so that listeners read the new count.
    Q_EMIT found();
}

// Gives the matching places in ascending order, so the order of the list is kept. If the finder
// accepts the first and third of three rows the result is {0, 2}, and visible row 1 is then place
// 2. For a query that finds everything the result is empty and goes unused.
std::vector<qsizetype> ItemListModel::find(const Newest &newest) const {
    std::vector<qsizetype> kept;
    if (finder.findsAll())
        return kept;
    for (qsizetype row = 0; row < newest.size(); ++row)
        if (finder.finds(titleOf(newest[row])))
            kept.push_back(row);
    return kept;
}

// Several signals often belong to one change. The first queues a reload and the others find
// pending set, so three signals in a row cost one reload. The call is tied to this object and is
// dropped if the object is destroyed first.
void ItemListModel::schedule() {
    if (pending)
        return;
    pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before reloading, so a change signalled during the reload queues another one
            // instead of being lost.
            pending = false;
            reload();
        },
        Qt::QueuedConnection);
}

void ItemListModel::reload() {
    // Without an open vault the list becomes empty.
    Newest next = model.vault() ? Newest(model) : Newest();
    // A revision that was not stored before may be now.
    untitled.clear();
    // Has to follow the clearing of untitled: the search asks for titles, and this is where a
    // revision that failed before gets its new attempt.
    std::vector<qsizetype> nextShown = find(next);
    const bool all = finder.findsAll();
    const qsizetype count = all ? next.size() : qsizetype(nextShown.size());

    // rowCount still describes the old rows here. Another number of rows needs a reset; the same
    // number is handled below by dataChanged, which leaves the view's scroll position and current
    // row alone.
    if (count != rowCount()) {
        beginResetModel();
        rows = std::move(next);
        shown = std::move(nextShown);
        shownSelected.clear();
        if (const int row = selectedRow(); row >= 0)
            shownSelected.insert(row);
        endResetModel();
        Q_EMIT found();
        return;
    }
    int first = -1, last = -1;
    // at() reads the old rows and nextShown the new ones, so this comparison has to come before
    // the move below. The range runs from the first difference to the last: if rows 2 and 5
    // differ, rows 2 to 5 are announced, including 3 and 4.
    for (int row = 0; row < count; ++row) {
        const qsizetype was = at(row);
        const qsizetype now = all ? row : nextShown[std::size_t(row)];
        if (rows[was] != next[now] || rows.stored(was) != next.stored(now)) {
            if (first < 0)
                first = row;
            last = row;
        }
    }
    // The new rows are in place before the signal, because views may call data() while it is being
    // sent.
    rows = std::move(next);
    shown = std::move(nextShown);
    if (first >= 0)
        Q_EMIT dataChanged(index(first), index(last));
    // The open item may have moved to another row although the count stayed the same, so its mark
    // is brought up to date too.
    showSelected();
}

void ItemListModel::showSelected() {
    // Only the row of the item that was open and the row of the one open now change.
    QSet<int> now;
    if (const int row = selectedRow(); row >= 0)
        now.insert(row);
    // Visits the rows in either set and announces those that are in just one. Going from row 2 to
    // row 5 announces both; staying on row 2 announces nothing.
    for (const int row : shownSelected + now)
        if (shownSelected.contains(row) != now.contains(row))
            Q_EMIT dataChanged(index(row), index(row), {SelectedRole});
    shownSelected = now;
}

// Looks in the kept titles first, then in the vault's verified history, then in the local store,
// and falls back to the start of the item's id. Painting and searching call this often, so the
// costly last step is remembered whether it succeeds or fails.
QString ItemListModel::titleOf(const Asset &asset) const {
    if (const auto kept = titles.constFind(asset); kept != titles.constEnd())
        return *kept;
    std::optional<QString> title;
    if (model.vault()) {
        const Vault &vault = *model.vault();
        title = vault.title(asset);
        // Not among what the history verified: the local store once, for this revision.
        if (!title && !untitled.contains(asset)) {
            // Noted before the attempt, so a failure counts as well. Without this each repaint
            // would read and try to open the same box again, until the next reload clears the set.
            untitled.insert(asset);
            try {
                // Whatever reading or opening throws is swallowed on purpose: a row without a
                // readable title is still a row, and shows the id instead.
                const QByteArray box = vault.local(asset);
                ++opened;
                title = vault.open(asset, box).title;
            } catch (const std::exception &) {
            }
        }
    }
    // The first 12 characters of the id are returned without being kept, so a real title can take
    // their place as soon as it can be read.
    if (!title)
        return asset.item.left(shortIdLength);
    titles.insert(asset, *title);
    return *title;
}

// ---------------------------------------------------------------------------------------------------

QSize ItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
    // Title line, gap, detail line and the padding above and below. With font heights of 17 and 13
    // that is 17 + 2 + 13 + 2 * 7 = 46. The view relies on every row having this height.
    const int height = QFontMetrics(titleFont()).height() + lineGap +
                       QFontMetrics(theme::font(TextStyle::caption)).height() + 2 * rowPaddingY;
    // Before the view has been laid out the option may have no width; 180 stands in until then.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 180, height);
}

void ItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The colours come from the column the list stands in.
    const QPalette &palette =
        option.widget && option.widget->parentWidget() ? option.widget->parentWidget()->palette() : option.palette;
    const bool enabled = option.state & QStyle::State_Enabled;
    // The highlight comes from the model, which asks the draft, and not from the view's selection
    // state. A row that was clicked but not opened is therefore not drawn as open.
    const bool selected = index.data(ItemListModel::SelectedRole).toBool();
    const bool hovered = enabled && (option.state & QStyle::State_MouseOver);
    // The box is 1.5 pixels short of the row at top and bottom, so the boxes of two neighbouring
    // rows are 3 pixels apart.
    const QRectF box = QRectF(option.rect).adjusted(0.5, 1.5, -0.5, -1.5);
    if (selected || hovered) {
        QPainterPath path;
        path.addRoundedRect(box, rowRadius, rowRadius);
        // The open row keeps its own tint while the pointer is over it.
        const QColor tint = selected ? theme::withOpacity(theme::accent(), theme::navActiveTint)
                                     : theme::withOpacity(palette.color(QPalette::Text), 0.05);
        painter->fillPath(path, tint);
    }
    if (option.state & QStyle::State_HasFocus && enabled) {
        QPainterPath path;
        // The ring lies 1 pixel inside the row at the sides, 0.5 from the box and 0.5 from here.
        // Half of the 1.5 pixel pen is 0.75, so the stroke is not cut off at the edge.
        path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), rowRadius, rowRadius);
        painter->setPen(QPen(theme::accent(), 1.5));
        painter->drawPath(path);
    }

    const QRect text = option.rect.adjusted(rowPaddingX, rowPaddingY, -rowPaddingX, -rowPaddingY);
    QColor ink = palette.color(QPalette::Text);
    QColor quiet = theme::secondaryText(palette);
    // The list is disabled while the draft has unsaved edits; the paler text shows that rows
    // cannot be opened then.
    if (!enabled) {
        ink = theme::withOpacity(ink, 0.5);
        quiet = theme::withOpacity(quiet, 0.6);
    }
    const QFont bold = titleFont();
    const QFontMetrics boldMetrics(bold);
    painter->setFont(bold);
    painter->setPen(ink);
    // Shortened with the metrics of the bold font it is drawn in; those of another font would cut
    // too early or too late.
    const QString title = boldMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width());
    painter->drawText(QRect(text.left(), text.top(), text.width(), boldMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, title);
    const QFont caption = theme::font(TextStyle::caption);
    const QFontMetrics captionMetrics(caption);
    painter->setFont(caption);
    painter->setPen(quiet);
    const QString detail =
        captionMetrics.elidedText(index.data(ItemListModel::DetailRole).toString(), Qt::ElideRight, text.width());
    // The second line starts below the title. For a row at y 100 with a title height of 17 that is
    // 100 + 7 + 17 + 2 = 126, the same sum sizeHint uses.
    painter->drawText(
        QRect(text.left(), text.top() + boldMetrics.height() + lineGap, text.width(), captionMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, detail);
    painter->restore();
}

// ---------------------------------------------------------------------------------------------------

namespace {

// The list's view. The arrow keys move the current row without opening it; Enter, Space, a click and
// the accessible selection open it, all through the selection.
class ItemView : public QListView {
public:
    using QListView::QListView;

protected:
    // With NoUpdate the current row moves but the selection does not, so selectionChanged is not
    // sent and nothing is read while a person walks through the list.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index, const QEvent *event) const override {
        // Moving with the keys, taking the focus and dragging over rows open nothing.
        if (event && (event->type() == QEvent::KeyPress || event->type() == QEvent::FocusIn ||
                      event->type() == QEvent::MouseMove))
            return QItemSelectionModel::NoUpdate;
        return QListView::selectionCommand(index, event);
    }
};

} // namespace

ItemList::ItemList(Model &model, QWidget *parent) : QWidget(parent), model(model) {
    Model &m = model;
    setObjectName(u"itemList"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, trailingInset, 0);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *heading = new QLabel(projectItemsText, this);
    theme::text(heading, TextStyle::headline);
    auto *add = new QPushButton(newItemText, this);
    add->setToolTip(tr("Start a new item"));
    connect(add, &QPushButton::clicked, this, [&model] { model.clear(); });
    // Starting a new item clears the draft, so the button is off while there are edits that would
    // be lost.
    bind::enabled(add, {&model.draft(), &Draft::dirtyChanged}, [&model] { return !model.draft().dirty(); });
    header->addWidget(heading, 1);
    header->addWidget(add);
    column->addLayout(header);

    // Created first, because the search field, the view and the empty notice below all work on it.
    rows = new ItemListModel(model, this);
    find = make::field(findItemText, this);
    find->setObjectName(u"findItem"_s);
    find->addAction(icons::icon(u"magnifyingglass"), QLineEdit::LeadingPosition);
    find->setClearButtonEnabled(true);
    find->setMinimumWidth(0);
    find->installEventFilter(this);
    // The handler uses list, which buildView creates further down; the text must not be changed
    // before then.
    connect(find, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The query resets the model, and the reset handler puts the old scroll position back. The
        // scrolling below has to come afterwards to have the last word.
        rows->setQuery(text);
        showOpen();
        // The open item where it is still found, the first one found otherwise.
        const int open = rows->selectedRow();
        if (open >= 0)
            list->scrollTo(rows->index(open));
        else
            list->scrollToTop();
    });
    column->addWidget(find);

    buildView();
    nothingFound = new QLabel(noMatchingItemsText, this);
    nothingFound->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    nothingFound->setWordWrap(true);
    nothingFound->setContentsMargins(0, 12, 0, 0);
    theme::secondary(nothingFound);
    // One place for the rows and for "No matching items": nothing below moves while a person types.
    listOrNothing = new QStackedWidget(this);
    listOrNothing->addWidget(list);
    listOrNothing->addWidget(nothingFound);
    connect(rows, &ItemListModel::found, this, &ItemList::showFound);
    column->addWidget(listOrNothing, 1);
    column->addWidget(footer());

    // Ctrl+C on the rows copies the open credential as its Copy button does; with a note open, the
    // list copies what a list copies.
    auto *copyKeys = new QShortcut(QKeySequence::Copy, list);
    // Active just while the list itself has the focus, so Ctrl+C in the search field still copies
    // the text selected there.
    copyKeys->setContext(Qt::WidgetShortcut);
    connect(copyKeys, &QShortcut::activated, this,
            [&m] { m.run([&m](Cancel cancel) { return copyValue(m, std::move(cancel)); }); });
    bind::follow(copyKeys, {&m.draft(), &Draft::kindChanged, &Draft::selectedItemChanged}, [&m, copyKeys] {
        copyKeys->setEnabled(m.draft().kind() == kindCredential && m.draft().selectedItem());
    });
}

void ItemList::buildView() {
    list = new ItemView(this);
    list->setObjectName(u"items"_s);
    list->setAccessibleName(projectItemsText);
    list->setModel(rows);
    list->setItemDelegate(new ItemDelegate(list));
    // All rows have the same height, so the view can measure one instead of asking for the size of
    // each.
    list->setUniformItemSizes(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFrameShape(QFrame::NoFrame);
    // Without tracking, the pointer is reported just while a button is pressed, and the delegate
    // could not tint the row under it.
    list->setMouseTracking(true);
    list->viewport()->setAttribute(Qt::WA_Hover);
    list->setAttribute(Qt::WA_MacShowFocusRect, false);
    list->viewport()->setAutoFillBackground(false);
    theme::setRole(list, style::Role::plain);
    // The filter handles Enter and Space, which the view's own selection rule ignores.
    list->installEventFilter(this);
    // The selection model comes into being with setModel above, so this connection has to follow
    // it.
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ItemList::openSelected);
    connect(&model.draft(), &Draft::selectedItemChanged, this, &ItemList::showOpen);
    // Keeps another item from being opened over unsaved edits. open() checks the same condition
    // again, for calls that do not come from the list.
    bind::enabled(list, {&model.draft(), &Draft::dirtyChanged}, [this] { return !model.draft().dirty(); });
    // A reload with another number of rows starts the view afresh; the place the person scrolled to stays.
    auto scrolled = std::make_shared<int>(0);
    // The position is read before the reset, since the view starts from the top after it. The
    // shared pointer lets both handlers use one value that outlives this method.
    connect(rows, &QAbstractItemModel::modelAboutToBeReset, this,
            [this, scrolled] { *scrolled = list->verticalScrollBar()->value(); });
    connect(rows, &QAbstractItemModel::modelReset, this, [this, scrolled] {
        // Lays the rows out now, so that the scroll bar knows its new range. setValue limits the
        // position to that range: against an outdated one the old place could be cut short.
        list->doItemsLayout();
        list->verticalScrollBar()->setValue(*scrolled);
        // A reset drops the selection, so the open item's row is selected again.
        showOpen();
    });
}

QWidget *ItemList::footer() {
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *role = new QLabel(box);
    role->setObjectName(u"itemListRole"_s);
    theme::text(role, TextStyle::caption);
    // Until a state has arrived this reads "Project member".
    bind::text(role, {&model, &Model::stateChanged},
               [this] { return model.state() && model.state()->owner ? tr("Project owner") : tr("Project member"); });
    auto *storage = new QLabel(box);
    storage->setObjectName(u"itemListStorage"_s);
    storage->setWordWrap(true);
    theme::text(storage, TextStyle::caption);
    theme::secondary(storage);
    // Left blank while there is no state, rather than naming a storage mode that is not known yet.
    bind::text(storage, {&model, &Model::stateChanged},
               [this] { return model.state() ? storageLine(*model.state()) : QString(); });
    auto *refreshButton = new QPushButton(refreshText, box);
    refreshButton->setToolTip(tr("Check the project’s status now"));
    connect(refreshButton, &QPushButton::clicked, this, &ItemList::refreshNow);
    // "Checked at …" from the automatic check, or why it failed: beside Refresh, never in the status line.
    auto *checked = new StatusLabel(box);
    checked->setObjectName(u"lastCheck"_s);
    checked->setDescriptions(lastCheckDescription, lastCheckDescription);
    // It takes the room Refresh leaves, wrapping there, and never widens the column.
    checked->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    theme::text(checked, TextStyle::caption);
    theme::secondary(checked);
    bind::follow(checked, {&model, &Model::checkedChanged},
                 [this, checked] { checked->setStatus(model.checked(), model.checkFailed()); });
    auto *refreshRow = new QHBoxLayout;
    refreshRow->setSpacing(8);
    refreshRow->addWidget(refreshButton, 0, Qt::AlignVCenter);
    refreshRow->addWidget(checked, 1, Qt::AlignVCenter);
    column->addWidget(role);
    column->addWidget(storage);
    column->addLayout(refreshRow);
    return box;
}

void ItemList::refreshNow() {
    Model &m = model;
    m.run([&m](Cancel cancel) { return refresh(m, std::move(cancel)); });
}

// Selecting the old query lets the next typed character replace it.
void ItemList::focusFind() {
    find->setFocus(Qt::ShortcutFocusReason);
    find->selectAll();
}

void ItemList::open(int row) {
    // The click or key may already have moved the view's selection, so a refusal sets it back to
    // the item that is really open. Row -1 comes from a view without a current row and is refused
    // here too.
    if (model.draft().dirty() || model.busy() || row < 0 || row >= rows->rowCount()) {
        showOpen();
        return;
    }
    // Copied, not referred to: the rows may be reloaded before the operation is done with the
    // asset.
    const Asset asset = rows->asset(row);
    // Here the whole asset is compared, not just its item as in selectedRow. With revision 2 open
    // and revision 3 in the list, choosing the row reads the newer one.
    if (model.draft().selectedItem() && *model.draft().selectedItem() == asset)
        return;
    Model &m = model;
    // read is an ordinary call that does not wait, so the Cancel goes unused; co_return makes the
    // lambda the coroutine its return type asks for.
    m.run([&m, asset](Cancel) -> QCoro::Task<void> {
        read(m, asset);
        co_return;
    });
}

void ItemList::openSelected(const QItemSelection &selected) {
    // The change came from showOpen, which mirrors the draft. Treating it as a choice would open
    // the item again.
    if (syncing)
        return;
    if (!selected.indexes().isEmpty()) {
        open(selected.indexes().constFirst().row());
        return;
    }
    // Unselected from outside (assistive technology clears the selection before it selects a row): the
    // open item stays, and so does its row, unless a row is chosen meanwhile.
    QTimer::singleShot(0, this, [this] {
        // Looked at again once the event loop has turned: if a row was selected in the meantime,
        // that choice stands.
        if (list->selectionModel()->selectedIndexes().isEmpty())
            showOpen();
    });
}

void ItemList::showOpen() {
    // Changing the selection calls openSelected straight away, inside this method. The guard puts
    // the earlier value back on each way out, including the early return.
    const QScopedValueRollback<bool> guard(syncing, true);
    QItemSelectionModel *selection = list->selectionModel();
    const int row = rows->selectedRow();
    if (row < 0) {
        // Nothing is open, or the open item is filtered out. This clears the selection but leaves
        // the current row, so the arrow keys keep their place.
        selection->clearSelection();
        return;
    }
    const QModelIndex index = rows->index(row);
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void ItemList::showFound() {
    // The notice needs a query. A project without items shows an empty list instead, as nothing
    // was searched for.
    const bool nothing = rows->rowCount() == 0 && !rows->query().isEmpty();
    listOrNothing->setCurrentWidget(nothing ? static_cast<QWidget *>(nothingFound) : list);
}

// Returns true when the key is used up here, and false to let the search field handle it.
bool ItemList::findKey(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        // The first Escape empties the field, which brings all rows back; with the field already
        // empty the key is passed on to whatever else listens for it.
        if (find->text().isEmpty())
            return false;
        find->clear();
        return true;
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // With no rows to go to, Down is swallowed and Enter is left to the field.
        if (rows->rowCount() == 0)
            return event->key() == Qt::Key_Down;
        // Into the rows: at the open item where it is found, at the first one otherwise; Enter opens it.
        const int open = rows->selectedRow();
        const QModelIndex index = rows->index(open >= 0 ? open : 0);
        // Moves the current row without selecting it, so Down enters the list and opens nothing.
        list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        list->setFocus(Qt::TabFocusReason);
        // The class name is needed because the local variable open hides the method.
        if (event->key() != Qt::Key_Down)
            ItemList::open(index.row());
        return true;
    }
    default: return false;
    }
}

bool ItemList::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (watched == find)
        return findKey(key) || QWidget::eventFilter(watched, event);
    if (watched == list) {
        const int pressed = key->key();
        if (pressed == Qt::Key_Return || pressed == Qt::Key_Enter || pressed == Qt::Key_Space) {
            // Opens the row the arrow keys stopped at, which need not be the selected one.
            // Returning true keeps the view from handling the key as well.
            open(list->currentIndex().row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tl::screens
