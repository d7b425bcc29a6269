// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The item editor of the workspace: the type of a new item, its title, its content (a masked field for
// a credential, an editor for one's own note, read-only text for someone else's, the files of a bundle),
// the actions on it, and the note that unsaved edits go when the project locks.

#include "model/Model.h"
#include "work/FolderSelection.h"

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace tl::screens {

class ValueText;

inline const QString addNoteText = QStringLiteral("Add a note or paste an AI output.");
inline const QString typeName = QStringLiteral("Type");
inline const QString noteOptionText = QStringLiteral("Note or AI output");
inline const QString passwordOptionText = QStringLiteral("Password");
inline const QString passwordPlaceholder = QStringLiteral("Password or access key");
inline const QString contentName = QStringLiteral("Content");
inline const QString revealText = QStringLiteral("Reveal");
inline const QString hideText = QStringLiteral("Hide");
inline const QString importText = QStringLiteral("Import text…");
inline const QString exportText = QStringLiteral("Save unencrypted copy…");
inline const QString saveChangesText = QStringLiteral("Save changes");
inline const QString discardEditsText = QStringLiteral("Discard edits");
inline const QString downloadText = QStringLiteral("Download…");

// "Title on this Mac" and the locking note, in this system's words.
QString titleName();
QString lockingNoteText();

class ItemEditor : public QWidget {
    Q_OBJECT
public:
    ItemEditor(Model &model, QWidget *parent = nullptr);

private:
    void showDraft();
    void showFiles(const QList<SharedFile> &files);

    Model &model;
    QLabel *intro;
    QWidget *picker;
    QPushButton *noteOption;
    QPushButton *passwordOption;
    QLineEdit *title;
    QLineEdit *secret;
    QPlainTextEdit *editor;
    ValueText *text;
    QWidget *files;
    QVBoxLayout *fileRows;
    QList<SharedFile> shownFiles;
    QPushButton *reveal;
    QPushButton *import;
    QPushButton *exportCopy;
    QPushButton *save;
    QPushButton *discard;
    QLabel *note;
};

} // namespace tl::screens
