// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/items/ItemList.h"

#include "platform/MachineTexts.h"
#include "screens/theme/StyleParts.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/Bind.h"
#include "work/Items.h"
#include "work/OpenProject.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {

constexpr qsizetype shortIdLength = 12;
constexpr int rowPaddingX = 10;
constexpr int rowPaddingY = 7;
constexpr int lineGap = 2;
constexpr int trailingInset = 8;
constexpr int rowRadius = 8;

QFont titleFont() {
    QFont font = theme::font(TextStyle::body);
    font.setWeight(QFont::Bold);
    return font;
}

} // namespace

QString storageLine(const Status &status) {
    if (status.mode == u"private"_s)
        return localCopiesText;
    return status.storageConfigured ? backupsOnRequestText : backupOfflineText;
}

QString itemDetail(const Asset &asset, bool stored) {
    return asset.kind + u" · v"_s + QString::number(asset.revision) + u" · "_s +
           (stored ? onThisComputerText : updateAvailableText);
}

// ---------------------------------------------------------------------------------------------------

ItemListModel::ItemListModel(Model &model, QObject *parent) : QAbstractListModel(parent), model(model) {
    reload();
    connect(&model, &Model::stateChanged, this, &ItemListModel::schedule);
    connect(&model, &Model::localChanged, this, &ItemListModel::schedule);
    connect(&model, &Model::vaultChanged, this, &ItemListModel::schedule);
    connect(&model.draft(), &Draft::selectedItemChanged, this, &ItemListModel::showSelected);
}

int ItemListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows.size()); }

QVariant ItemListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rows.size())
        return {};
    const Asset &asset = rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole: return titleOf(asset);
    case DetailRole:
    case Qt::AccessibleDescriptionRole: return itemDetail(asset, rows.stored(index.row()));
    case StoredRole: return rows.stored(index.row());
    case SelectedRole: return model.draft().selectedItem() && model.draft().selectedItem()->item == asset.item;
    default: return {};
    }
}

int ItemListModel::selectedRow() const {
    if (!model.draft().selectedItem())
        return -1;
    for (int row = 0; row < rows.size(); ++row)
        if (rows[row].item == model.draft().selectedItem()->item)
            return row;
    return -1;
}

void ItemListModel::schedule() {
    if (pending)
        return;
    pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            pending = false;
            reload();
        },
        Qt::QueuedConnection);
}

void ItemListModel::reload() {
    Newest next = model.vault() ? Newest(model) : Newest();
    // A revision that was not stored before may be now.
    untitled.clear();

    if (next.size() != rows.size()) {
        beginResetModel();
        rows = std::move(next);
        shownSelected.clear();
        if (const int row = selectedRow(); row >= 0)
            shownSelected.insert(row);
        endResetModel();
        return;
    }
    int first = -1, last = -1;
    for (int row = 0; row < next.size(); ++row) {
        if (rows[row] != next[row] || rows.stored(row) != next.stored(row)) {
            if (first < 0)
                first = row;
            last = row;
        }
    }
    rows = std::move(next);
    if (first >= 0)
        Q_EMIT dataChanged(index(first), index(last));
    showSelected();
}

void ItemListModel::showSelected() {
    // Only the row of the item that was open and the row of the one open now change.
    QSet<int> now;
    if (const int row = selectedRow(); row >= 0)
        now.insert(row);
    for (const int row : shownSelected + now)
        if (shownSelected.contains(row) != now.contains(row))
            Q_EMIT dataChanged(index(row), index(row), {SelectedRole});
    shownSelected = now;
}

QString ItemListModel::titleOf(const Asset &asset) const {
    if (const auto kept = titles.constFind(asset); kept != titles.constEnd())
        return *kept;
    std::optional<QString> title;
    if (model.vault()) {
        const Vault &vault = *model.vault();
        title = vault.title(asset);
        // Not among what the history verified: the local store once, for this revision.
        if (!title && !untitled.contains(asset)) {
            untitled.insert(asset);
            try {
                const QByteArray box = vault.local(asset);
                ++opened;
                title = vault.open(asset, box).title;
            } catch (const std::exception &) {
            }
        }
    }
    if (!title)
        return asset.item.left(shortIdLength);
    titles.insert(asset, *title);
    return *title;
}

// ---------------------------------------------------------------------------------------------------

QSize ItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
    const int height = QFontMetrics(titleFont()).height() + lineGap +
                       QFontMetrics(theme::font(TextStyle::caption)).height() + 2 * rowPaddingY;
    return QSize(option.rect.width() > 0 ? option.rect.width() : 180, height);
}

void ItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The colours come from the column the list stands in.
    const QPalette &palette =
        option.widget && option.widget->parentWidget() ? option.widget->parentWidget()->palette() : option.palette;
    const bool enabled = option.state & QStyle::State_Enabled;
    const bool selected = index.data(ItemListModel::SelectedRole).toBool();
    const bool hovered = enabled && (option.state & QStyle::State_MouseOver);
    const QRectF box = QRectF(option.rect).adjusted(0.5, 1.5, -0.5, -1.5);
    if (selected || hovered) {
        QPainterPath path;
        path.addRoundedRect(box, rowRadius, rowRadius);
        const QColor tint = selected ? theme::withOpacity(theme::accent(), theme::navActiveTint)
                                     : theme::withOpacity(palette.color(QPalette::Text), 0.05);
        painter->fillPath(path, tint);
    }
    if (option.state & QStyle::State_HasFocus && enabled) {
        QPainterPath path;
        path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), rowRadius, rowRadius);
        painter->setPen(QPen(theme::accent(), 1.5));
        painter->drawPath(path);
    }

    const QRect text = option.rect.adjusted(rowPaddingX, rowPaddingY, -rowPaddingX, -rowPaddingY);
    QColor ink = palette.color(QPalette::Text);
    QColor quiet = theme::secondaryText(palette);
    if (!enabled) {
        ink = theme::withOpacity(ink, 0.5);
        quiet = theme::withOpacity(quiet, 0.6);
    }
    const QFont bold = titleFont();
    const QFontMetrics boldMetrics(bold);
    painter->setFont(bold);
    painter->setPen(ink);
    const QString title = boldMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width());
    painter->drawText(QRect(text.left(), text.top(), text.width(), boldMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, title);
    const QFont caption = theme::font(TextStyle::caption);
    const QFontMetrics captionMetrics(caption);
    painter->setFont(caption);
    painter->setPen(quiet);
    const QString detail =
        captionMetrics.elidedText(index.data(ItemListModel::DetailRole).toString(), Qt::ElideRight, text.width());
    painter->drawText(
        QRect(text.left(), text.top() + boldMetrics.height() + lineGap, text.width(), captionMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, detail);
    painter->restore();
}

// ---------------------------------------------------------------------------------------------------

ItemList::ItemList(Model &model, QWidget *parent) : QWidget(parent), model(model) {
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
    bind::enabled(add, {&model.draft(), &Draft::dirtyChanged}, [&model] { return !model.draft().dirty(); });
    header->addWidget(heading, 1);
    header->addWidget(add);
    column->addLayout(header);

    rows = new ItemListModel(model, this);
    list = new QListView(this);
    list->setObjectName(u"items"_s);
    list->setAccessibleName(projectItemsText);
    list->setModel(rows);
    list->setItemDelegate(new ItemDelegate(list));
    list->setUniformItemSizes(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFrameShape(QFrame::NoFrame);
    list->setMouseTracking(true);
    list->viewport()->setAttribute(Qt::WA_Hover);
    list->setAttribute(Qt::WA_MacShowFocusRect, false);
    list->viewport()->setAutoFillBackground(false);
    theme::setRole(list, style::Role::plain);
    list->installEventFilter(this);
    connect(list, &QListView::clicked, this, [this](const QModelIndex &index) { open(index.row()); });
    bind::enabled(list, {&model.draft(), &Draft::dirtyChanged}, [&model] { return !model.draft().dirty(); });
    // A reload with another number of rows starts the view afresh; the place the person scrolled to stays.
    auto scrolled = std::make_shared<int>(0);
    connect(rows, &QAbstractItemModel::modelAboutToBeReset, this,
            [this, scrolled] { *scrolled = list->verticalScrollBar()->value(); });
    connect(rows, &QAbstractItemModel::modelReset, this, [this, scrolled] {
        list->doItemsLayout();
        list->verticalScrollBar()->setValue(*scrolled);
    });
    column->addWidget(list, 1);

    auto *role = new QLabel(this);
    role->setObjectName(u"itemListRole"_s);
    theme::text(role, TextStyle::caption);
    bind::text(role, {&model, &Model::stateChanged},
               [&model] { return model.state() && model.state()->owner ? tr("Project owner") : tr("Project member"); });
    auto *storage = new QLabel(this);
    storage->setObjectName(u"itemListStorage"_s);
    storage->setWordWrap(true);
    theme::text(storage, TextStyle::caption);
    theme::secondary(storage);
    bind::text(storage, {&model, &Model::stateChanged},
               [&model] { return model.state() ? storageLine(*model.state()) : QString(); });
    auto *refreshButton = new QPushButton(refreshText, this);
    refreshButton->setToolTip(tr("Check the project’s status now"));
    connect(refreshButton, &QPushButton::clicked, this,
            [&model] { model.run([&model](Cancel cancel) { return refresh(model, std::move(cancel)); }); });
    column->addWidget(role);
    column->addWidget(storage);
    column->addWidget(refreshButton, 0, Qt::AlignLeft);
}

void ItemList::open(int row) {
    if (model.draft().dirty() || row < 0 || row >= rows->rowCount())
        return;
    const Asset asset = rows->asset(row);
    Model &m = model;
    m.run([&m, asset](Cancel) -> QCoro::Task<void> {
        read(m, asset);
        co_return;
    });
}

bool ItemList::eventFilter(QObject *watched, QEvent *event) {
    if (watched == list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            open(list->currentIndex().row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tl::screens
