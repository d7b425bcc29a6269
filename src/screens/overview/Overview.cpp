// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/overview/Overview.h"

#include "platform/MachineTexts.h"
#include "screens/shell/ScreenFactory.h"
#include "screens/theme/Icons.h"
#include "screens/theme/StyleParts.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/Make.h"
#include "screens/widgets/StorageChoice.h"
#include "work/OpenProject.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {

QWidget *storageBox(StorageChoice choice, QWidget *parent) {
    auto *box = new QWidget(parent);
    box->setObjectName(u"storageBox"_s);
    theme::tinted(box);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(6);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(8);
    auto *image = new QLabel(box);
    const int size = QFontMetrics(theme::font(TextStyle::headline)).height();
    image->setPixmap(
        icons::pixmap(screens::symbol(choice), theme::accentText(box->palette()), size, box->devicePixelRatioF()));
    auto *name = new QLabel(title(choice), box);
    theme::text(name, TextStyle::headline);
    heading->addWidget(image);
    heading->addWidget(name, 1);
    auto *words = new QLabel(explanation(choice), box);
    words->setWordWrap(true);
    theme::secondary(words);
    column->addLayout(heading);
    column->addWidget(words);
    return box;
}

} // namespace

void openSelected(Model &model) {
    model.run([&model](Cancel cancel) -> QCoro::Task<void> {
        if (model.selected())
            co_await openProject(model, *model.selected(), std::move(cancel));
    });
}

Overview::Overview(Model &model, const Client &client, const Project &project, QWidget *parent)
    : QScrollArea(parent), shown(project) {
    setObjectName(u"overview"_s);
    setAccessibleName(tr("Project overview"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    theme::setRole(this, style::Role::plain);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(18);

    // Header: the folder symbol, the name and the role, and "Open project files".
    auto *header = new QHBoxLayout;
    header->setSpacing(14);
    auto *symbol = new QLabel(content);
    const int symbolSize = QFontMetrics(theme::font(TextStyle::largeTitle)).height();
    symbol->setPixmap(icons::pixmap(u"folder.fill", theme::accentText(palette()), symbolSize, devicePixelRatioF()));
    auto *names = new QVBoxLayout;
    names->setSpacing(5);
    auto *name = new QLabel(project.name, content);
    name->setObjectName(u"overviewName"_s);
    name->setTextFormat(Qt::PlainText);
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    name->setWordWrap(true);
    theme::text(name, TextStyle::title, QFont::Bold);
    auto *role = new QLabel(project.owner ? tr("Project owner") : tr("Project member"), content);
    theme::secondary(role);
    names->addWidget(name);
    names->addWidget(role);
    QPushButton *open = make::primaryButton(tr("Open project files"), content);
    connect(open, &QPushButton::clicked, this, [&model] { openSelected(model); });
    header->addWidget(symbol, 0, Qt::AlignTop);
    header->addLayout(names, 1);
    header->addWidget(open, 0, Qt::AlignTop);
    column->addLayout(header);

    auto *hint = new QLabel(chooseExistingFolderText, content);
    hint->setWordWrap(true);
    theme::secondary(hint);
    column->addWidget(hint);

    if (const std::optional<StorageChoice> choice = storageChoice(project.storage))
        column->addWidget(storageBox(*choice, content));

    if (project.owner) {
        column->addWidget(makeProjectControls(model, client, project, content));
    } else {
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        auto *people = new QLabel(content);
        people->setPixmap(icons::pixmap(u"person.2", palette().color(QPalette::Text), 18, devicePixelRatioF()));
        auto *words = new QLabel(ownerManagesText, content);
        words->setWordWrap(true);
        line->addWidget(people);
        line->addWidget(words, 1);
        column->addLayout(line);
    }
    column->addStretch(1);
    setWidget(content);
}

} // namespace tl::screens
