// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The item editor of the workspace: the type of a new item, its title, its content (a masked field for
// a credential, an editor for one's own note, read-only text for someone else's, the files of a bundle),
// the actions on it, and the note that unsaved edits go when the project locks.
//
// A credential's value keeps its one field when it is revealed (the field shows what it masked), and
// the heading of a new item stays while it is typed: nothing moves under the person's hands. Ctrl+C
// in the editor of a credential copies the credential through the copy operation (after owner
// authentication, concealed, cleared 30 seconds later), unless text is selected in the title; the value
// field never puts its text on the clipboard by itself. "Generate password" fills the value with a
// password of the options under it, as typing would.

#include "model/Model.h"
#include "vault/Text.h"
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

inline constexpr Text addNoteText{QT_TRANSLATE_NOOP("Tessaloom", "Add a note or paste an AI output.")};
inline constexpr Text typeName{QT_TRANSLATE_NOOP("Tessaloom", "Type")};
inline constexpr Text noteOptionText{QT_TRANSLATE_NOOP("Tessaloom", "Note or AI output")};
inline constexpr Text passwordOptionText{QT_TRANSLATE_NOOP("Tessaloom", "Password")};
inline constexpr Text passwordPlaceholder{QT_TRANSLATE_NOOP("Tessaloom", "Password or access key")};
inline constexpr Text contentName{QT_TRANSLATE_NOOP("Tessaloom", "Content")};
inline constexpr Text revealText{QT_TRANSLATE_NOOP("Tessaloom", "Reveal")};
inline constexpr Text hideText{QT_TRANSLATE_NOOP("Tessaloom", "Hide")};
inline constexpr Text importText{QT_TRANSLATE_NOOP("Tessaloom", "Import text…")};
inline constexpr Text exportText{QT_TRANSLATE_NOOP("Tessaloom", "Save unencrypted copy…")};
inline constexpr Text saveChangesText{QT_TRANSLATE_NOOP("Tessaloom", "Save changes")};
inline constexpr Text discardEditsText{QT_TRANSLATE_NOOP("Tessaloom", "Discard edits")};
inline constexpr Text downloadText{QT_TRANSLATE_NOOP("Tessaloom", "Download…")};
inline constexpr Text copyText{QT_TRANSLATE_NOOP("Tessaloom", "Copy")};
inline constexpr Text copyCredentialName{QT_TRANSLATE_NOOP("Tessaloom", "Copy credential")};
inline constexpr Text copyTextName{QT_TRANSLATE_NOOP("Tessaloom", "Copy text")};
inline constexpr Text generatePasswordText{QT_TRANSLATE_NOOP("Tessaloom", "Generate password")};

class PasswordChoices;

class ItemEditor : public QWidget {
    Q_OBJECT
public:
    ItemEditor(Model &model, QWidget *parent = nullptr);

    // The actions the window's menu and keys reach, each as its button does; false when the button is
    // not there or not enabled.
    bool copyValue();
    bool reveal();
    bool save();
    bool generate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTypePicker(QVBoxLayout *column);
    void buildContent(QVBoxLayout *column);
    void buildActions(QVBoxLayout *column);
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
    PasswordChoices *choices;
    QPushButton *revealButton;
    QPushButton *copy;
    QPushButton *generateButton;
    QPushButton *import;
    QPushButton *exportCopy;
    QPushButton *saveButton;
    QPushButton *discard;
    QLabel *note;
};

} // namespace tl::screens
