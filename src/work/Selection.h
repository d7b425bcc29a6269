// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Choosing a project folder and saving its ticked files, each as its own item.

#include "model/Model.h"
#include "platform/Cancel.h"
#include "vault/Text.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace tl {

inline constexpr Text folderCancelledText{QT_TRANSLATE_NOOP("Tessaloom", "Folder selection cancelled.")};
inline constexpr Text reviewFilesText{
    QT_TRANSLATE_NOOP("Tessaloom", "Review files. No access is granted until you choose a recipient.")};

using SaveAction = std::function<QCoro::Task<void>(Cancel)>;

// "Choose an existing folder…": an open panel for one directory, then the scan.
QCoro::Task<void> chooseFolder(Model &model, Cancel cancel);

// Saves every selected file as a new item of its own through save, in path order, stopping when the
// project, the session or the generation changes between files. Does nothing unless a project is
// selected and open (vault and status) in a signed-in session.
QCoro::Task<void> saveSelection(Model &model, SaveAction save, Cancel cancel);

// "Saved " + count + " encrypted files. Use Project overview to organise them."
QString savedFilesText(qsizetype count);

} // namespace tl
