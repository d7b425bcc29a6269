// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/overview/Organise.h"

#include "screens/theme/Theme.h"
#include "screens/widgets/Picker.h"
#include "vault/Asset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {
constexpr int fieldWidth = 460;
} // namespace

QString Organise::identity(const ProjectDirectory::Item &item) {
    // The four parts side by side, as one text; a unit separator keeps "ab"+"c" apart from "a"+"bc".
    return item.id + u'\x1f' + item.folder.value_or(QString()) + u'\x1f' + item.label.value_or(QString()) + u'\x1f' +
           (item.output ? u"true"_s : u"false"_s);
}

Organise::Organise(ProjectDirectory::Item given, const QList<ProjectDirectory::Folder> &folderList, Save action,
                   QWidget *parent)
    : QWidget(parent), item(std::move(given)), folders(folderList), save(std::move(action)), self(identity(item)),
      chosenFolder(item.folder.value_or(QString())), typedLabel(item.label.value_or(QString())), marked(item.output) {
    setObjectName(u"organise"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // The field's name stays in sight above it: the label it holds may be empty or typed over.
    auto *fieldName = new QLabel(displayLabelText, this);
    theme::text(fieldName, TextStyle::caption);
    theme::secondary(fieldName);
    labelField = new QLineEdit(typedLabel, this);
    labelField->setAccessibleName(displayLabelText);
    labelField->setMaximumWidth(fieldWidth);
    fieldName->setBuddy(labelField);
    connect(labelField, &QLineEdit::textEdited, this, [this](const QString &text) { typedLabel = text; });
    auto *labelColumn = new QVBoxLayout;
    labelColumn->setSpacing(4);
    labelColumn->addWidget(fieldName);
    labelColumn->addWidget(labelField);
    column->addLayout(labelColumn);

    if (item.kind != kindCredential) {
        auto *line = new QHBoxLayout;
        line->setSpacing(12);
        auto *caption = new QLabel(folderPickerText, this);
        folderPicker = new Picker(this);
        folderPicker->setAccessibleName(folderPickerText);
        folderPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        folderPicker->setMaximumWidth(fieldWidth);
        caption->setBuddy(folderPicker);
        showFolders();
        connect(folderPicker, &QComboBox::activated, this,
                [this](int index) { chosenFolder = folderPicker->itemData(index).toString(); });
        line->addWidget(caption);
        line->addWidget(folderPicker);
        line->addStretch(1);
        column->addLayout(line);

        outputToggle = new QCheckBox(aiOutputText, this);
        outputToggle->setChecked(marked);
        connect(outputToggle, &QCheckBox::toggled, this, [this](bool on) { marked = on; });
        column->addWidget(outputToggle, 0, Qt::AlignLeft);
    }

    auto *button = new QPushButton(saveDetailsText, this);
    connect(button, &QPushButton::clicked, this, [this] {
        // A credential's folder and mark are not offered here: they go as the form started with them.
        save(item.id, typedLabel, chosenFolder, marked);
    });
    connect(labelField, &QLineEdit::returnPressed, button, &QPushButton::click);
    auto *actions = new QHBoxLayout;
    actions->addWidget(button);
    actions->addStretch(1);
    column->addLayout(actions);
}

void Organise::setFolders(const QList<ProjectDirectory::Folder> &list) {
    if (list == folders)
        return;
    folders = list;
    showFolders();
}

void Organise::showFolders() {
    if (!folderPicker)
        return;
    folderPicker->clear();
    folderPicker->addItem(noFolderText, QString());
    for (const ProjectDirectory::Folder &folder : std::as_const(folders))
        folderPicker->addItem(folder.label, folder.id);
    folderPicker->setCurrentIndex(folderPicker->findData(chosenFolder));
}

} // namespace tl::screens
