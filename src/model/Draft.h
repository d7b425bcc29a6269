// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The draft in the editor: the revision it started from (none for a new item), its title, body and kind,
// the project folder chosen for files, whether a credential's value is revealed, and whether it holds
// unsaved edits.

#include "model/Property.h"
#include "vault/Asset.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace tl {

// Holds the editor's state as separate fields, each with a getter and a setter that passes the
// field and its change signal to assign. The fields are not tied together: setting the title or
// body does not touch dirty, so the code that edits or saves must set that itself.
// DeskSession::tick reads dirty and holds back its background refresh while it is true.
class FolderSelection;

class Draft : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString body READ body WRITE setBody NOTIFY bodyChanged)
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(bool reveal READ reveal WRITE setReveal NOTIFY revealChanged)
    Q_PROPERTY(bool dirty READ dirty WRITE setDirty NOTIFY dirtyChanged)

public:
    Draft() = default;

    // Returns a reference to the member, so a later setSelectedItem changes what the caller sees;
    // copy it to keep the old revision. Like folder, it is no Q_PROPERTY and is reached from C++
    // only.
    const std::optional<Asset> &selectedItem() const { return mSelectedItem; }
    void setSelectedItem(const std::optional<Asset> &value) {
        assign(this, mSelectedItem, value, &Draft::selectedItemChanged);
    }
    const QString &title() const { return mTitle; }
    void setTitle(const QString &value) { assign(this, mTitle, value, &Draft::titleChanged); }
    const QString &body() const { return mBody; }
    void setBody(const QString &value) { assign(this, mBody, value, &Draft::bodyChanged); }
    const QString &kind() const { return mKind; }
    void setKind(const QString &value) { assign(this, mKind, value, &Draft::kindChanged); }
    const std::shared_ptr<FolderSelection> &folder() const { return mFolder; }
    void setFolder(const std::shared_ptr<FolderSelection> &value) {
        assign(this, mFolder, value, &Draft::folderChanged);
    }
    bool reveal() const { return mReveal; }
    void setReveal(bool value) { assign(this, mReveal, value, &Draft::revealChanged); }
    bool dirty() const { return mDirty; }
    void setDirty(bool value) { assign(this, mDirty, value, &Draft::dirtyChanged); }

Q_SIGNALS:
    void selectedItemChanged();
    void titleChanged();
    void bodyChanged();
    void kindChanged();
    void folderChanged();
    void revealChanged();
    void dirtyChanged();

private:
    std::optional<Asset> mSelectedItem;
    QString mTitle;
    QString mBody;
    QString mKind = kindNote;
    // Shared ownership: the folder selection lives on while another holder keeps it, even after
    // the draft lets go.
    std::shared_ptr<FolderSelection> mFolder;
    bool mReveal = false;
    bool mDirty = false;
};

} // namespace tl
