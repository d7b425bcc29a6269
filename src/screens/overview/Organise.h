// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The details form of one item: its display label, and for a note or AI output its folder and the AI
// output mark. "Save details" sends all four values; a credential sends the folder and mark it came
// with. The form belongs to one state of its item (see identity): the panel builds a new form when a
// read of the directory changes the item's folder, label or mark, and keeps this one, with what the
// person typed, otherwise.

#include "client/Directory.h"
#include "vault/Text.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace tl::screens {

inline constexpr Text displayLabelText{QT_TRANSLATE_NOOP("Tessaloom", "Display label visible to Tessaloom")};
inline constexpr Text folderPickerText{QT_TRANSLATE_NOOP("Tessaloom", "Folder")};
inline constexpr Text noFolderText{QT_TRANSLATE_NOOP("Tessaloom", "No folder")};
inline constexpr Text aiOutputText{QT_TRANSLATE_NOOP("Tessaloom", "AI output")};
inline constexpr Text saveDetailsText{QT_TRANSLATE_NOOP("Tessaloom", "Save details")};

class Organise : public QWidget {
    Q_OBJECT
public:
    // Sends the item's id with its label, folder and mark.
    using Save = std::function<void(const QString &item, const QString &label, const QString &folder, bool output)>;

    Organise(ProjectDirectory::Item item, const QList<ProjectDirectory::Folder> &folders, Save save,
             QWidget *parent = nullptr);

    // The item's id, folder, label and mark as the directory gave them, in one text.
    static QString identity(const ProjectDirectory::Item &item);
    const QString &identity() const { return self; }

    // New folders of the directory; the chosen one stays chosen.
    void setFolders(const QList<ProjectDirectory::Folder> &folders);

    const QString &folder() const { return chosenFolder; }
    const QString &label() const { return typedLabel; }
    bool output() const { return marked; }

private:
    void showFolders();

    ProjectDirectory::Item item;
    QList<ProjectDirectory::Folder> folders;
    Save save;
    QString self;
    QString chosenFolder;
    QString typedLabel;
    bool marked;
    QLineEdit *labelField = nullptr;
    QComboBox *folderPicker = nullptr;
    QCheckBox *outputToggle = nullptr;
};

} // namespace tl::screens
