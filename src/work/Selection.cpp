// SPDX-License-Identifier: GPL-3.0-or-later
#include "Selection.h"

#include "work/FolderSelection.h"

#include <QCoreApplication>
#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace tl {

QString savedFilesText(qsizetype count) {
    return QCoreApplication::translate("Tessaloom", "Saved %1 encrypted files. Use Project overview to organise them.")
        .arg(count);
}

QCoro::Task<void> chooseFolder(Model &model, Cancel cancel) {
    OpenPanelRequest request;
    request.directories = true;
    const std::optional<QString> chosen = co_await model.platform().panels().open(std::move(request));
    // A cancel that came while the panel was open ends here, before the draft or the message
    // changes.
    cancel.check();
    // No choice and an empty path count alike, and the folder chosen earlier stays in the draft.
    if (!chosen || chosen->isEmpty()) {
        model.setMessage(folderCancelledText);
        co_return;
    }
    // Dropped first, so that if building the new selection throws, the old one is not left behind.
    model.draft().setFolder(nullptr);
    model.draft().setFolder(std::make_shared<FolderSelection>(*chosen));
    model.setMessage(reviewFilesText);
}

QCoro::Task<void> saveSelection(Model &model, SaveAction save, Cancel cancel) {
    // Without an open vault and a status the save saves nothing, and there would be nothing to count.
    if (!model.selected() || !model.session().client() || !model.vault() || !model.state() || !model.draft().folder())
        co_return;
    // Copied before the first wait, since the model can change during a save; each save is
    // followed by a comparison with these.
    const QString project = model.selected()->id;
    const QString token = model.session().client()->token;
    const QUuid generation = model.generation();

    FolderSelection remaining = *model.draft().folder();
    // Fixed before the loop, which shrinks the selection: with a, b and c ticked, the draft's
    // folder holds b and c after the first save and is null after the third, while the count stays
    // 3.
    const QStringList paths = sortedPaths(remaining.selected);

    for (const QString &path : std::as_const(paths)) {
        cancel.check();
        // Bundled before the clear, so a failure here leaves the editor as it was.
        const Content snapshot = remaining.with({path}).bundle();
        model.clear();
        // The save action receives only the cancel, so the file reaches it through the draft.
        model.draft().setTitle(path);
        model.draft().setBody(snapshot.text);
        model.draft().setDirty(true);
        co_await save(cancel);
        // The session was locked, reset or switched while saving: no later file goes elsewhere.
        if (cancel.cancelled() || model.generation() != generation || !model.selected() ||
            model.selected()->id != project || !model.session().client() || model.session().client()->token != token)
            throw Cancelled();
        remaining.selected.remove(path);
        model.draft().setFolder(remaining.selected.isEmpty() ? nullptr : std::make_shared<FolderSelection>(remaining));
    }
    model.setMessage(savedFilesText(paths.size()));
}

} // namespace tl
