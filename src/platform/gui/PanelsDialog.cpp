// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gui/PanelsDialog.h"
#include "vault/Text.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {

constexpr Text openTitle{QT_TRANSLATE_NOOP("Tessaloom", "Open")};
constexpr Text chooseFolderTitle{QT_TRANSLATE_NOOP("Tessaloom", "Choose a Folder")};
constexpr Text saveTitle{QT_TRANSLATE_NOOP("Tessaloom", "Save")};
const QString messageName = u"panelMessage"_s;

// Application-modal and without a parent: no window closing underneath can delete the dialog while
// it is awaited.
std::unique_ptr<QFileDialog> makeDialog(const QString &title) {
    auto dialog = std::make_unique<QFileDialog>(nullptr, title);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setDirectory(QDir::homePath());
    return dialog;
}

QCoro::Task<std::optional<QString>> choose(QFileDialog *dialog) {
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    const QStringList chosen = dialog->selectedFiles();
    if (result != QDialog::Accepted || chosen.size() != 1)
        co_return std::nullopt;
    co_return chosen.constFirst();
}

} // namespace

QCoro::Task<std::optional<QString>> PanelsDialog::open(OpenPanelRequest request) {
    auto dialog = makeDialog(request.directories ? chooseFolderTitle : openTitle);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (request.directories) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog->setFileMode(QFileDialog::ExistingFile);
        if (!request.nameFilters.isEmpty())
            dialog->setNameFilters(request.nameFilters);
    }
    co_return co_await choose(dialog.get());
}

QCoro::Task<std::optional<QString>> PanelsDialog::save(SavePanelRequest request) {
    auto dialog = makeDialog(saveTitle);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog, because a native one has no place for the message.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    // What is saved never replaces a file: the write refuses an existing one and says so, so the
    // dialog must not offer to replace it first.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog->selectFile(request.suggestedName);
    if (!request.message.isEmpty()) {
        auto *label = new QLabel(request.message, dialog.get());
        label->setObjectName(messageName);
        label->setWordWrap(true);
        if (auto *grid = qobject_cast<QGridLayout *>(dialog->layout()))
            grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
        else
            dialog->setLabelText(QFileDialog::FileName, request.message);
    }
    co_return co_await choose(dialog.get());
}

} // namespace tl
