// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/items/ItemEditor.h"

#include "platform/MachineTexts.h"
#include "screens/items/PasswordChoices.h"
#include "screens/theme/Icons.h"
#include "screens/theme/StyleParts.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/Bind.h"
#include "screens/widgets/FlowLayout.h"
#include "screens/widgets/Keys.h"
#include "screens/widgets/ValueText.h"
#include "vault/Problem.h"
#include "work/Copy.h"
#include "work/Generate.h"
#include "work/Items.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {

// Builds the editing pane for the draft held by the model and keeps it in step with that draft.
// Input flows one way: a field, segment or button changes the draft or starts a model operation,
// the draft signals the change, and showDraft works out again what is visible, enabled and
// labelled. The widgets keep no item state of their own apart from the list of bundle files last
// drawn. The build methods have to run before showDraft, which uses the widgets they create, and
// the content has to be built before the actions, which connect to the password choices.
constexpr int editorMinimumHeight = 140;
constexpr int actionGap = 10;

// A button that runs a model operation through run.
template <typename Operation>
QPushButton *operationButton(const QString &label, Model &model, Operation operation, QWidget *parent) {
    // The operation is copied into the click handler, while the model is held by reference and so
    // has to outlive the button. With parent as the context object, the connection ends when the
    // parent is destroyed.
    auto *button = new QPushButton(label, parent);
    QObject::connect(button, &QPushButton::clicked, parent, [&model, operation] {
        // The operation is wrapped again because run passes in just the Cancel; the wrapper adds
        // the model and moves the token on.
        model.run([&model, operation](Cancel cancel) { return operation(model, std::move(cancel)); });
    });
    return button;
}

} // namespace

ItemEditor::ItemEditor(Model &model, QWidget *parent) : QWidget(parent), model(model) {
    setObjectName(u"itemEditor"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    intro = new QLabel(addNoteText, this);
    intro->setWordWrap(true);
    theme::text(intro, TextStyle::headline);
    column->addWidget(intro);

    // buildActions connects to choices, which buildContent creates, so these calls cannot be
    // reordered freely. The same order stacks the parts from top to bottom in the column.
    buildTypePicker(column);
    buildContent(column);
    buildActions(column);

    // One handler serves every signal that can change what is shown. It reads the whole state
    // afresh, so it does not matter which signal came or in what order several arrive.
    bind::follow(this,
                 {&model.draft(), &Draft::selectedItemChanged, &Draft::kindChanged, &Draft::bodyChanged,
                  &Draft::revealChanged, &Draft::dirtyChanged, &model, &Model::vaultChanged, &Model::stateChanged,
                  &Model::localChanged},
                 [this] { showDraft(); });

    // Ctrl+C anywhere in the editor of a credential; the fields give it way below (eventFilter).
    auto *copyKeys = new QShortcut(QKeySequence::Copy, this);
    // The shortcut works while the editor or one of its children has the focus, and leaves Ctrl+C
    // alone elsewhere in the window.
    copyKeys->setContext(Qt::WidgetWithChildrenShortcut);
    connect(copyKeys, &QShortcut::activated, this, &ItemEditor::copyValue);
    // With a note open the shortcut is off, so Ctrl+C in the text editor copies the selected text
    // as usual.
    bind::follow(copyKeys, {&model.draft(), &Draft::kindChanged},
                 [copyKeys, &model] { copyKeys->setEnabled(model.draft().kind() == kindCredential); });
    // A line edit claims Ctrl+C for itself while shortcuts are being resolved, which would keep
    // the shortcut above from running. The filter steps in before the two fields see the key.
    title->installEventFilter(this);
    secret->installEventFilter(this);
}

// Goes through the button, so menu, keys and mouse share one path and one set of conditions. True
// means that the button was clicked, not that the operation it started succeeded. isVisible also
// needs every parent to be shown, so the answer is false while the whole editor is hidden.
bool ItemEditor::copyValue() {
    if (!copy->isVisible() || !copy->isEnabled())
        return false;
    copy->click();
    return true;
}

bool ItemEditor::reveal() {
    if (!revealButton->isVisible() || !revealButton->isEnabled())
        return false;
    revealButton->click();
    return true;
}

bool ItemEditor::save() {
    if (!saveButton->isVisible() || !saveButton->isEnabled())
        return false;
    saveButton->click();
    return true;
}

bool ItemEditor::generate() {
    if (!generateButton->isVisible() || !generateButton->isEnabled())
        return false;
    generateButton->click();
    return true;
}

bool ItemEditor::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    // Two kinds of event matter here: ShortcutOverride, in which a field may claim a key before
    // shortcuts run, and the KeyPress that follows. Everything else, and every key while a note is
    // open, takes the normal path.
    if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || model.draft().kind() != kindCredential)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // The value field's text reaches the clipboard only through the copy operation: Ctrl+C there is
    // the editor's shortcut, and cutting does nothing.
    if (watched == secret && key->matches(QKeySequence::Cut))
        return true;
    // The value field gives Ctrl+C up in every case, the title just when nothing is selected in
    // it. With "Bank" selected in the title "Bank login", Ctrl+C copies "Bank"; with no selection
    // it copies the credential.
    const bool toTheEditor = watched == secret || !title->hasSelectedText();
    if (type == QEvent::ShortcutOverride && key->matches(QKeySequence::Copy) && toTheEditor) {
        // Not taken by the field: the editor's shortcut runs.
        event->ignore();
        // Returning true keeps the event from the field, which would otherwise accept it and take
        // the key for itself.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The type: chosen once, before typing, as a row of two segments.
void ItemEditor::buildTypePicker(QVBoxLayout *column) {
    // A member cannot be named in a lambda capture, so a local reference stands in for it.
    // Capturing it by reference refers to the Model itself and stays valid after this method
    // returns.
    Model &model = this->model;
    picker = new QWidget(this);
    picker->setObjectName(u"typePicker"_s);
    picker->setAccessibleName(typeName);
    auto *segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(6);
    auto *typeLabel = new QLabel(typeName, picker);
    theme::secondary(typeLabel);
    noteOption = new QPushButton(noteOptionText, picker);
    passwordOption = new QPushButton(passwordOptionText, picker);
    // A button group is exclusive by default: checking one segment unchecks the other. Both then
    // emit toggled, which is why the handlers below act on the one that was switched on and ignore
    // the other.
    auto *group = new QButtonGroup(picker);
    for (QPushButton *option : {noteOption, passwordOption}) {
        option->setCheckable(true);
        theme::setRole(option, style::Role::segment);
        group->addButton(option);
    }
    // Toggled, not clicked, so that assistive technology can choose a type too. Showing the model's
    // kind toggles them as well, and writes back the kind it shows.
    connect(noteOption, &QPushButton::toggled, this, [&model](bool on) {
        if (on)
            model.draft().setKind(kindNote);
    });
    connect(passwordOption, &QPushButton::toggled, this, [&model](bool on) {
        if (on)
            model.draft().setKind(kindCredential);
    });
    segments->addWidget(typeLabel);
    segments->addWidget(noteOption);
    segments->addWidget(passwordOption);
    segments->addStretch(1);
    column->addWidget(picker);
}

// The title, and the content as one of four widgets by the case: the files of a bundle, the masked
// value of a credential, the editor of the issuer's note, or the text of someone else's.
void ItemEditor::buildContent(QVBoxLayout *column) {
    Model &model = this->model;
    title = new QLineEdit(this);
    title->setPlaceholderText(localTitleText);
    title->setAccessibleName(localTitleText);
    // Typing goes through editTitle, and a change of the draft's title comes back through the
    // getter, so the draft stays the one source of the text.
    bind::field(
        title, {&model.draft(), &Draft::titleChanged}, [&model] { return model.draft().title(); },
        [&model](const QString &value) { editTitle(model, value); });
    column->addWidget(title);

    files = new QWidget(this);
    files->setObjectName(u"bundleFiles"_s);
    fileRows = new QVBoxLayout(files);
    fileRows->setContentsMargins(0, 0, 0, 0);
    fileRows->setSpacing(6);
    column->addWidget(files);

    secret = new QLineEdit(this);
    secret->setEchoMode(QLineEdit::Password);
    // The standard menu of a line edit offers Cut and Copy, which would put a revealed value on
    // the clipboard past the copy operation.
    secret->setContextMenuPolicy(Qt::NoContextMenu);
    secret->setPlaceholderText(passwordPlaceholder);
    secret->setAccessibleName(passwordPlaceholder);
    // This field and the multi-line editor below are bound to the same body. showDraft shows at
    // most one of them, so there is a single text to edit whichever type is chosen.
    bind::field(
        secret, {&model.draft(), &Draft::bodyChanged}, [&model] { return model.draft().body(); },
        [&model](const QString &value) { editBody(model, value); });
    column->addWidget(secret);

    choices = new PasswordChoices(this);
    column->addWidget(choices);

    editor = new QPlainTextEdit(this);
    editor->setAccessibleName(contentName);
    editor->setMinimumHeight(editorMinimumHeight);
    // Tab moves on to the next widget instead of putting a tab character into the note.
    editor->setTabChangesFocus(true);
    theme::text(editor, TextStyle::monospaced);
    bind::editor(
        editor, {&model.draft(), &Draft::bodyChanged}, [&model] { return model.draft().body(); },
        [&model](const QString &value) { editBody(model, value); });
    column->addWidget(editor);

    text = new ValueText(this, 24);
    text->setAccessibleName(contentName);
    theme::text(text, TextStyle::monospaced);
    // The text is refreshed here while it is on show; isVisibleTo asks whether it would be visible
    // within the editor, even if the editor itself is hidden. While it is hidden, showDraft
    // supplies the value before showing it.
    bind::follow(text, {&model.draft(), &Draft::bodyChanged}, [this, &model] {
        if (text->isVisibleTo(this))
            text->setValue(model.draft().body());
    });
    column->addWidget(text);
}

// The actions on the item, and the note that unsaved edits go when the project locks.
void ItemEditor::buildActions(QVBoxLayout *column) {
    Model &model = this->model;
    auto *actions = new FlowLayout(actionGap);
    revealButton = operationButton(revealText, model, revealCredential, this);
    revealButton->setToolTip(withKeys(revealText, revealKeys));
    // The tl:: is needed: inside this class a plain copyValue would name the member that clicks
    // this button. The same holds for tl::save below.
    copy = operationButton(copyText, model, tl::copyValue, this);
    copy->setIcon(icons::icon(u"doc.on.doc"));
    copy->setToolTip(withKeys(copyText, copyKeys));
    generateButton = new QPushButton(generatePasswordText, this);
    generateButton->setIcon(icons::icon(u"wand.and.stars"));
    connect(generateButton, &QPushButton::clicked, this, [this, &model] {
        // Filling the password runs directly in the click handler and not through model.run, so a
        // Failure has to be caught here and handed to the model; an exception must not leave a
        // slot.
        try {
            fillPassword(model, choices->options());
        } catch (const Failure &failure) {
            model.fail(failure.text());
        }
    });
    // Whether this button is enabled follows the chosen options alone. showDraft changes just its
    // visibility, so the state survives a switch to another item and back.
    connect(choices, &PasswordChoices::optionsChanged, this, [this] { generateButton->setEnabled(choices->usable()); });
    import = operationButton(importText, model, importFile, this);
    exportCopy = operationButton(exportText, model, exportContent, this);
    saveButton = operationButton(saveChangesText, model, tl::save, this);
    saveButton->setToolTip(withKeys(saveChangesText, saveKeys));
    theme::primary(saveButton);
    discard = new QPushButton(discardEditsText, this);
    theme::destructive(discard);
    connect(discard, &QPushButton::clicked, this, [&model] { model.clear(); });
    for (QPushButton *button : {revealButton, copy, generateButton, import, exportCopy})
        actions->add(button);
    // "Save changes", then "Discard edits": the edit is kept first.
    actions->add(saveButton, FlowLayout::Side::trailing);
    actions->add(discard, FlowLayout::Side::trailing);
    column->addLayout(actions);

    note = new QLabel(lockingNoteText, this);
    note->setWordWrap(true);
    theme::text(note, TextStyle::caption);
    theme::secondary(note);
    column->addWidget(note);
}

// Safe to run at any time and any number of times: it derives everything from the model and writes
// to the draft just through the segments, which hand back the kind already set.
void ItemEditor::showDraft() {
    const bool selected = model.draft().selectedItem().has_value();
    const bool dirty = model.draft().dirty();
    const bool own = mine(model);
    const bool credential = model.draft().kind() == kindCredential;
    // Before a state has arrived nobody counts as the owner, so the Password segment stays hidden
    // unless the draft is already a credential.
    const bool owner = model.state() && model.state()->owner;

    // Kept while a new item is typed: the editor does not move up under the first character.
    intro->setVisible(!selected);

    // The order of these two calls does not matter. In an exclusive group, unchecking the checked
    // button has no effect; for a credential the first call does nothing and the second one,
    // checking Password, unchecks Note.
    noteOption->setChecked(model.draft().kind() == kindNote);
    passwordOption->setChecked(credential);
    // A member saves notes only; a credential they received still shows its type.
    passwordOption->setVisible(owner || credential);
    // The type can be changed on an untouched new item. An opened item or unsaved typing fixes it.
    picker->setEnabled(!selected && !dirty);
    // Someone else's title is a value to read and copy, drawn as text: not a dead field in grey.
    title->setReadOnly(!own);

    // Just a note is tried as a bundle, so a credential whose text happens to look like one is
    // still treated as a credential. Without a value here the body is shown as plain content.
    const std::optional<QList<SharedFile>> bundle =
        model.draft().kind() == kindNote ? SharedFile::decode(model.draft().body()) : std::nullopt;
    files->setVisible(bundle.has_value());
    // Called without a bundle too: the empty list clears the rows of the one shown before.
    showFiles(bundle.value_or(QList<SharedFile>()));
    // A credential keeps its one field, revealed or not: the same height either way.
    secret->setVisible(!bundle && credential);
    secret->setEchoMode(model.draft().reveal() ? QLineEdit::Normal : QLineEdit::Password);
    secret->setEnabled(own);
    choices->setVisible(credential && own);
    // Editor and read-only text exclude each other. For a note that is no bundle, own set to true
    // shows the editor and own set to false shows the text; for a bundle or a credential both are
    // hidden.
    editor->setVisible(!bundle && !credential && own);
    const bool readOnly = !bundle && !credential && !own;
    // Set before the widget is shown, because its own follower skips changes of the body while it
    // is hidden.
    if (readOnly)
        text->setValue(model.draft().body());
    text->setVisible(readOnly);

    revealButton->setVisible(credential);
    revealButton->setText(model.draft().reveal() ? hideText : revealText);
    copy->setVisible(!bundle);
    // An empty body leaves nothing to copy. The disabled button also makes copyValue() return
    // false.
    copy->setEnabled(!model.draft().body().isEmpty());
    copy->setAccessibleName(credential ? copyCredentialName : copyTextName);
    generateButton->setVisible(credential && own);
    import->setVisible(!credential && own);
    import->setEnabled(!dirty);
    // selected is tested before selectedItem is dereferenced on the next line, and has to stay in
    // front of it. Unsaved edits hide the button, so an export does not compete with a newer text
    // on screen.
    exportCopy->setVisible(model.draft().kind() == kindNote && selected && !dirty &&
                           model.local().contains(*model.draft().selectedItem()));
    saveButton->setVisible(own);
    saveButton->setEnabled(dirty);
    discard->setVisible(dirty);
    note->setVisible(dirty);
}

void ItemEditor::showFiles(const QList<SharedFile> &list) {
    // showDraft runs on many signals, most of which leave the files alone. Without this test each
    // one would rebuild the rows and lose the keyboard focus or a text selection in them.
    if (list == shownFiles)
        return;
    shownFiles = list;
    // takeAt hands over the layout item, to be deleted here, and gives null once the layout is
    // empty. Deleting the item does not delete its widget; that goes through deleteLater, as one
    // of its buttons may still be handling a click.
    while (QLayoutItem *item = fileRows->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (const SharedFile &file : list) {
        auto *row = new QWidget(files);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto *path = new QLabel(file.path, row);
        // The path is data from the note. Left to detect the format, a label could draw a file
        // named "<b>a</b>.txt" as bold text instead of showing its name.
        path->setTextFormat(Qt::PlainText);
        path->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        path->setWordWrap(true);
        theme::text(path, TextStyle::monospaced);
        auto *download = new QPushButton(downloadText, row);
        download->setAccessibleDescription(file.path);
        // The file is captured by value, because the loop variable refers into a list that may be
        // gone by the time of the click.
        connect(download, &QPushButton::clicked, this, [this, file] {
            // The operation given to run takes the model and its own copy of the file, not this or
            // the row, so it does not depend on a row that may be rebuilt meanwhile.
            Model &m = model;
            m.run([&m, file](Cancel cancel) { return exportBundleFile(m, file, std::move(cancel)); });
        });
        line->addWidget(path, 1);
        line->addWidget(download);
        fileRows->addWidget(row);
    }
}

} // namespace tl::screens
