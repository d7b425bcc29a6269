// SPDX-License-Identifier: GPL-3.0-or-later
// The everyday work in the workspace, through the real widgets: finding an item, the keyboard path
// through the list, copying a credential without showing it, the keys that travel, generating a
// password, and the messages: failures drawn as failures, kept through the automatic check.

#include "ItemsFixture.h"

#include "model/Copier.h"
#include "model/Find.h"
#include "platform/ClipboardSystem.h"
#include "platform/ClockMemory.h"
#include "screens/items/DeviceDetails.h"
#include "screens/items/ItemEditor.h"
#include "screens/items/PasswordChoices.h"
#include "screens/items/SharingPanel.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/Keys.h"
#include "screens/widgets/StatusLabel.h"
#include "work/Copy.h"
#include "work/Generate.h"
#include "work/OpenProject.h"
#include "work/Sharing.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>

using namespace Qt::Literals::StringLiterals;

namespace tl::test {
namespace {

using namespace screens;
using Outcome = OwnerAuthMemory::Outcome;

// An unusual text, so that finding it in a label or an unmasked field can mean just one thing: the
// credential was shown.
const QString routerValue = u"hunter2-router-value"_s;

// Helpers for tests that work through real key events, focus and clipboards. Most take a widget or
// a window and keep no state of their own.
class ItemsEveryday : public ItemsScreenTest {
protected:
    // A set, so the order of the rows is left out of the comparison. Two items with one title
    // would merge, so the tests give each item a title of its own.
    static QSet<QString> titles(const Window &window) {
        QSet<QString> shown;
        for (const auto &[title, detail] : rows(window))
            shown.insert(title);
        return shown;
    }
    // Keyboard focus goes to widgets of the active window, so tests that check focus or send
    // shortcuts call this first. A failed ASSERT leaves this helper, not the test that called it.
    static void activate(Window &window) {
        window.root().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window.root()));
    }
    // Types text as a keyboard would, one character an event (QTest's clicks know ASCII alone).
    static void typeKeys(QWidget *widget, const QString &text) {
        // The text travels in the event while the key itself is unknown, which is enough for a
        // line edit to insert it. A decomposed é goes as two events, first e and then the
        // combining accent.
        for (const QChar c : text) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(widget, &down);
            QApplication::sendEvent(widget, &up);
        }
    }
    static void press(QWidget *widget, QKeyCombination keys) {
        QTest::keyClick(widget, keys.key(), keys.keyboardModifiers());
    }
    // Whether a visible label or field of the window shows text.
    static bool showsText(const Window &window, const QString &text) {
        // Part of a label's text is enough, so a value placed inside a longer message is found
        // too.
        for (QLabel *label : window.root().findChildren<QLabel *>())
            if (label->isVisible() && label->text().contains(text))
                return true;
        // A masked field has the value in text() by design, so it counts as showing it just when
        // its echo mode is Normal.
        for (QLineEdit *field : window.root().findChildren<QLineEdit *>())
            if (field->isVisible() && field->echoMode() == QLineEdit::Normal && field->text().contains(text))
                return true;
        return false;
    }
};

// Types each query into the find field and compares the rows left over, while the credential saved
// last stays open throughout. Narrowing the list must touch neither the draft nor its selected
// item.
TEST_F(ItemsEveryday, FindNarrowsTheRowsAndKeepsTheOpenItem) {
    Window &owner = atProjectItems();
    // The two spellings of é differ as strings: one code point here, e followed by U+0301 in the
    // next title. They match each other only if both sides are normalized before they are
    // compared.
    const QString composed = u"Caf\u00e9 Wi-Fi"_s;
    const QString decomposed = u"Cafe\u0301 guests"_s;
    // The sharp s has to match ss, which is a change of length. Comparing character by character
    // in lower case would miss it.
    const QString street = u"Stra\u00dfe 12"_s;
    saveItem(owner, kindNote, composed, u"a"_s);
    saveItem(owner, kindNote, decomposed, u"b"_s);
    saveItem(owner, kindNote, street, u"c"_s);
    const Asset router = saveItem(owner, kindCredential, u"Router admin"_s, routerValue);
    // The loop below relies on this item being the open one, so the test stops here if it is not.
    ASSERT_EQ(*owner.m().draft().selectedItem(), router);
    auto *find = owner.find<QLineEdit>(findItemText);
    ASSERT_TRUE(find);
    const QSet<QString> all{composed, decomposed, street, u"Router admin"_s};

    // The queries differ from the titles in case, in normalization or in length. The last two put
    // the open item inside and outside the rows found.
    const struct {
        const char *name;
        QString query;
        QSet<QString> found;
    } cases[] = {
        {"nothing typed", QString(), all},
        {"part of a word in another case", u"WI-FI"_s, {composed}},
        {"composed, finding both forms", u"caf\u00e9"_s, {composed, decomposed}},
        {"decomposed, finding both forms", u"CAFE\u0301"_s, {composed, decomposed}},
        {"sharp s as SS", u"strasse"_s, {street}},
        {"the open item", u"rout"_s, {u"Router admin"_s}},
        {"nothing found", u"printer"_s, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Focus and a full selection first, so that the new query replaces the previous one
        // instead of being added to it.
        find->setFocus(Qt::OtherFocusReason);
        find->selectAll();
        // An empty query would send no key at all and leave the old text standing; Backspace
        // removes the selection.
        if (c.query.isEmpty())
            QTest::keyClick(find, Qt::Key_Backspace);
        else
            typeKeys(find, c.query);
        EXPECT_EQ(titles(owner), c.found);
        EXPECT_EQ(owner.shows(noMatchingItemsText), c.found.isEmpty());
        // The open item stays open, and selected where it is found.
        EXPECT_EQ(*owner.m().draft().selectedItem(), router);
        // Negative when the open item is not among the rows. For rout it is a real row, for
        // printer it is negative although the credential is still open.
        const int row = itemList(owner)->items()->selectedRow();
        EXPECT_EQ(row >= 0, c.found.contains(u"Router admin"_s));
        if (row >= 0) {
            // The model's idea of the selected row and the view's own selection are two things and
            // could drift apart as rows come and go.
            EXPECT_TRUE(itemList(owner)->view()->selectionModel()->isRowSelected(row));
        }
        shot(owner, QString::fromLatin1(c.name).replace(u' ', u'-'));
    }
    // Escape empties the field, and every row is back.
    QTest::keyClick(find, Qt::Key_Escape);
    // Nothing was selected before the key, so it is Escape itself that clears the query, here
    // printer, and with it the empty list.
    EXPECT_TRUE(find->text().isEmpty());
    EXPECT_EQ(titles(owner), all);
}

// Keeps two notions apart: the current row, which the arrows move, and the open item, which
// changes on a deliberate action. Each step checks one while the other is known.
TEST_F(ItemsEveryday, TheKeyboardMovesThroughTheRowsAndOpensOne) {
    Window &owner = atProjectItems();
    for (const QString &title : {u"First"_s, u"Second"_s, u"Third"_s})
        saveItem(owner, kindNote, title, u"text of "_s + title);
    // Saving leaves the last item open; without this the check that focus opens nothing would find
    // a title already there.
    owner.m().clear();
    activate(owner);
    QListView *view = itemList(owner)->view();
    ItemListModel *items = itemList(owner)->items();
    // Asks for a selected item first, so the title of a new, unsaved draft would not count as
    // something opened.
    const auto opened = [&]() -> QString {
        const std::optional<Asset> &open = owner.m().draft().selectedItem();
        return open ? owner.m().draft().title() : QString();
    };

    // The arrows move the current row and open nothing; Enter and Space open it.
    view->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(opened().isEmpty()) << "taking the focus opens nothing";
    // Home gives the following steps a known start, wherever the current row was when the view
    // took the focus.
    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_EQ(view->currentIndex().row(), 0);
    QTest::keyClick(view, Qt::Key_Down);
    const int second = view->currentIndex().row();
    EXPECT_EQ(second, 1);
    EXPECT_TRUE(opened().isEmpty());
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(owner.settle());
    // The expected title is read from the model's row and not written out, so the test does not
    // depend on the order in which the three items are listed.
    EXPECT_EQ(opened(), items->index(second).data().toString());
    QTest::keyClick(view, Qt::Key_Up);
    // The current row is now 0 while the item of row 1 stays open, so Space next has something to
    // change.
    EXPECT_EQ(opened(), items->index(second).data().toString());
    QTest::keyClick(view, Qt::Key_Space);
    ASSERT_TRUE(owner.settle());
    EXPECT_EQ(opened(), items->index(0).data().toString());
    EXPECT_TRUE(view->selectionModel()->isRowSelected(0));
    shot(owner, u"keyboard"_s);

    // A screen reader selects a row, or performs its cell's own action: either opens it.
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(view);
    ASSERT_TRUE(table && table->tableInterface());
    // No keyboard or mouse is involved: the selection comes straight through the accessibility
    // interface, so a list that reacted to key and click events alone would leave the first item
    // open.
    EXPECT_TRUE(table->tableInterface()->selectRow(2));
    ASSERT_TRUE(owner.settle());
    EXPECT_EQ(opened(), items->index(2).data().toString());
    // A row other than the one just opened, so that the action has a visible effect.
    QAccessibleInterface *cell = table->tableInterface()->cellAt(1, 0);
    ASSERT_TRUE(cell && cell->actionInterface());
    cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    ASSERT_TRUE(owner.settle());
    EXPECT_EQ(opened(), items->index(1).data().toString());

    // From the find field: Down into the rows found, Enter opens the first.
    auto *find = owner.find<QLineEdit>(findItemText);
    find->setFocus(Qt::OtherFocusReason);
    // Of First, Second and Third just the last contains thi, so the first row found is known.
    QTest::keyClicks(find, u"thi"_s);
    QTest::keyClick(find, Qt::Key_Return);
    ASSERT_TRUE(owner.settle());
    EXPECT_EQ(opened(), u"Third"_s);
    // Waits, because the focus may move to the view after the operation has settled. On failure
    // the message tells which widget has the keyboard and whether the window lost its activation.
    EXPECT_TRUE(spin([&] { return QApplication::focusWidget() == view; }))
        << "the keyboard is on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing")
        << ", the window " << (owner.root().isActiveWindow() ? "active" : "inactive");
}

// Goes from a refused copy to an approved one, then through the shortcut in three places, and ends
// with a note as the contrast: no prompt, no concealed marker, no clearing. The clipboard and the
// clock are in memory, so the time limit is tested without waiting.
TEST_F(ItemsEveryday, ACredentialIsCopiedWithoutBeingShown) {
    Window &owner = atProjectItems();
    saveItem(owner, kindCredential, u"Router admin"_s, routerValue);
    activate(owner);
    ClipboardMemory &board = owner.platform().board;
    board.copyElsewhere(u"what was there"_s);

    // Refused: the clipboard stays as it was, and the refusal is drawn as a failure.
    owner.platform().auth.reasons.clear();
    owner.platform().auth.outcomes = {Outcome::refuse};
    ASSERT_TRUE(owner.click(copyCredentialName));
    ASSERT_TRUE(owner.settle());
    // The owner is asked before the clipboard is touched: the prompt is recorded although the
    // contents are unchanged.
    EXPECT_EQ(owner.platform().auth.reasons, QStringList{copyReason});
    EXPECT_EQ(board.contents, u"what was there"_s);
    ASSERT_TRUE(owner.status());
    EXPECT_EQ(owner.status()->text(), localAuthenticationText);
    EXPECT_EQ(owner.status()->accessibleDescription(), failureDescription);
    shot(owner, u"refused"_s);

    // Approved: on the clipboard with the concealed markers, said in the status line, never shown.
    ASSERT_TRUE(owner.click(copyCredentialName));
    ASSERT_TRUE(owner.settle());
    EXPECT_EQ(board.contents, routerValue);
    EXPECT_TRUE(board.concealed);
    EXPECT_EQ(owner.m().message(), copiedCredentialText);
    // Copying is kept apart from revealing: the draft's reveal flag stays off and the field stays
    // masked, although the value has been used.
    EXPECT_FALSE(owner.m().draft().reveal());
    EXPECT_EQ(owner.find<QLineEdit>(passwordPlaceholder)->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(showsText(owner, routerValue));
    shot(owner, u"copied"_s);
    // Tests both sides of the limit. With 30 seconds, the copy is still there after 29 and gone
    // after one more.
    owner.platform().time.advance(copyLifetime - 1s);
    EXPECT_EQ(board.contents, routerValue);
    owner.platform().time.advance(1s);
    EXPECT_TRUE(board.contents.isEmpty()) << "cleared 30 seconds later";

    // Ctrl+C in the list, in the title without a selection and in the value field: the same copy. A
    // copy made meanwhile by the person stays.
    QWidget *view = itemList(owner)->view();
    auto *title = owner.find<QLineEdit>(localTitleText);
    auto *value = owner.find<QLineEdit>(passwordPlaceholder);
    // The casts give the braces a single element type, which the loop needs to deduce its list.
    for (QWidget *where : {view, static_cast<QWidget *>(title), static_cast<QWidget *>(value)}) {
        SCOPED_TRACE(where->metaObject()->className());
        // Put back in every round; if the shortcut did nothing, this text would remain and the
        // comparison below would fail.
        board.copyElsewhere(u"before"_s);
        where->setFocus(Qt::OtherFocusReason);
        // A selection in the title would turn the shortcut into the field's own copy, which is the
        // case tested after this loop.
        title->deselect();
        press(where, copyKeys);
        ASSERT_TRUE(owner.settle());
        EXPECT_EQ(board.contents, routerValue);
        EXPECT_TRUE(board.concealed);
        board.copyElsewhere(u"a link the person copied"_s);
        // The full lifetime passes with another text on the clipboard, so a clear that did not
        // compare first would wipe it.
        owner.platform().time.advance(copyLifetime);
        EXPECT_EQ(board.contents, u"a link the person copied"_s);
    }
    // Text selected in the title is the title's to copy, as in any field.
    title->setFocus(Qt::OtherFocusReason);
    title->selectAll();
    press(title, copyKeys);
    ASSERT_TRUE(owner.settle());
    // Two clipboards tell the cases apart. The field's own copy goes to the desktop's, and the one
    // in memory keeps its text, so no credential was copied.
    EXPECT_EQ(board.contents, u"a link the person copied"_s);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"Router admin"_s);

    // A note is copied at once, as it is, and stays.
    saveItem(owner, kindNote, u"Plan"_s, u"meet at nine"_s);
    owner.platform().auth.reasons.clear();
    ASSERT_TRUE(owner.click(copyTextName));
    ASSERT_TRUE(owner.settle());
    EXPECT_TRUE(owner.platform().auth.reasons.isEmpty());
    EXPECT_EQ(board.contents, u"meet at nine"_s);
    EXPECT_FALSE(board.concealed);
    EXPECT_EQ(owner.m().message(), copiedItemText);
    // Twice the lifetime, well past the moment when a credential would be gone.
    owner.platform().time.advance(copyLifetime * 2);
    EXPECT_EQ(board.contents, u"meet at nine"_s);
}

// The desktop's own clipboard (offscreen, it keeps every format): the markers are there, and the clear
// comes only while the clipboard still holds the copy.
TEST(ItemsClipboard, TheDesktopClipboardIsClearedOnlyOfItsOwnCopy) {
    ClipboardSystem clipboard;
    ClockMemory clock;
    // Declared after the clipboard and the clock it is given, and so destroyed before them.
    Copier copier(clipboard, clock);
    QClipboard *desktop = QGuiApplication::clipboard();
    copier.copySecret(routerValue);
    // The data belongs to the clipboard and may go once its contents change, so everything is read
    // from it before the clock moves.
    const QMimeData *data = desktop->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->text(), routerValue);
    EXPECT_EQ(data->data(ClipboardSystem::passwordHintType), ClipboardSystem::passwordHintValue);
    EXPECT_TRUE(data->hasFormat(ClipboardSystem::concealedType));
    clock.advance(copyLifetime);
    EXPECT_TRUE(desktop->text().isEmpty());

    copier.copySecret(routerValue);
    // Replaces the copy before its time is up, so the clear that falls due next finds a text that
    // is not its own.
    desktop->setText(u"the person's own copy"_s);
    clock.advance(copyLifetime);
    EXPECT_EQ(desktop->text(), u"the person's own copy"_s);
    // The desktop clipboard is shared by all tests of the process; it is left empty for the next
    // one.
    desktop->clear();
}

// Contrasts with the credential: the device ID and the signing key are public, so they are copied
// without a prompt, unmarked and with no time limit.
TEST_F(ItemsEveryday, TheKeysThatTravelAreCopiedByAClick) {
    Window &owner = atProjectItems();
    ClipboardMemory &board = owner.platform().board;
    ASSERT_TRUE(owner.click(deviceDetailsText));
    const struct {
        QString button;
        QString value;
        QString said;
    } cases[] = {
        {copyDeviceIdText, owner.m().vault()->device(), copiedDeviceIdText},
        {copySigningKeyText, owner.m().vault()->issuer(), copiedSigningKeyText},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button.toStdString());
        owner.platform().auth.reasons.clear();
        ASSERT_TRUE(owner.click(c.button));
        // Read without a settle: the copy is made within the click, with no operation to wait for.
        EXPECT_EQ(board.contents, c.value);
        EXPECT_FALSE(board.concealed);
        EXPECT_EQ(owner.m().message(), c.said);
        EXPECT_TRUE(owner.platform().auth.reasons.isEmpty()) << "public keys need no authentication";
        owner.platform().time.advance(copyLifetime * 2);
        EXPECT_EQ(board.contents, c.value) << "never cleared";
    }
    shot(owner, u"device-details"_s);
}

// A generated password must be an edit like any other: it makes the draft dirty, stays masked and
// is saved in the normal way. The test generates twice, with the default options and with letters
// alone.
TEST_F(ItemsEveryday, GeneratePasswordFillsTheValueAsTypingWould) {
    Window &owner = atProjectItems();
    owner.m().clear();
    ASSERT_TRUE(owner.click(passwordOptionText));
    auto *value = owner.find<QLineEdit>(passwordPlaceholder);
    ASSERT_TRUE(value);
    // Taken in window coordinates before the first click, to show later that generating did not
    // push the field down.
    const int valueTop = value->mapTo(&owner.root(), QPoint(0, 0)).y();
    ASSERT_TRUE(owner.click(generatePasswordText));
    const QString first = owner.m().draft().body();
    EXPECT_EQ(first.size(), passwordDefaultLength);
    EXPECT_EQ(value->text(), first);
    EXPECT_EQ(value->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(owner.m().draft().dirty());
    EXPECT_EQ(value->mapTo(&owner.root(), QPoint(0, 0)).y(), valueTop) << "the editor did not move";

    // The options: the length and the kinds, with the strength they give.
    ASSERT_TRUE(owner.click(passwordChoicesText));
    auto *length = owner.find<QSpinBox>(passwordLengthName);
    ASSERT_TRUE(length);
    EXPECT_EQ(length->minimum(), passwordShortest);
    EXPECT_EQ(length->maximum(), passwordLongest);
    length->setValue(12);
    owner.find<QCheckBox>(digitChoiceName)->setChecked(false);
    owner.find<QCheckBox>(symbolChoiceText)->setChecked(false);
    // Matches the controls as just set: 12 characters, both kinds of letters on, digits and
    // symbols off. The expected text comes from the same function for those options, so a label
    // that lagged behind the controls would fail.
    EXPECT_TRUE(owner.shows(strengthText(PasswordOptions{12, true, true, false, false})));
    shot(owner, u"options"_s);
    ASSERT_TRUE(owner.click(generatePasswordText));
    const QString letters = owner.m().draft().body();
    EXPECT_EQ(letters.size(), 12);
    // With digits and symbols switched off every character has to be a letter; a single other one
    // means that the boxes were ignored.
    EXPECT_TRUE(std::all_of(letters.begin(), letters.end(), [](QChar c) { return c.isLetter(); }))
        << letters.toStdString();
    EXPECT_NE(letters, first);
    // No kind chosen: nothing to generate, and the rule says why.
    owner.find<QCheckBox>(upperChoiceName)->setChecked(false);
    owner.find<QCheckBox>(lowerChoiceName)->setChecked(false);
    // The last of the four kinds has just been switched off. The rule is shown and the button
    // disabled, so no click can ask for a password made of nothing.
    EXPECT_TRUE(owner.shows(QString(passwordClassRule)));
    EXPECT_FALSE(owner.find<QPushButton>(generatePasswordText)->isEnabled());
    // The password went to the value alone: no message, no label, never revealed.
    for (const QString &password : {first, letters}) {
        EXPECT_FALSE(owner.m().message().contains(password));
        // Both passwords are looked for at the end, so one that had leaked into a label and stayed
        // there is found as well.
        EXPECT_FALSE(showsText(owner, password));
    }
    EXPECT_FALSE(owner.m().draft().reveal());
    // Saved as any typed value would be.
    owner.type(localTitleText, u"Mail"_s);
    ASSERT_TRUE(owner.click(saveChangesText));
    ASSERT_TRUE(owner.settle());
    EXPECT_EQ(owner.m().message(), savedHereText);
}

TEST_F(ItemsEveryday, NothingMovesWhileTheFirstCharactersAreTyped) {
    Window &owner = atProjectItems();
    owner.m().clear();
    auto *title = owner.find<QLineEdit>(localTitleText);
    ASSERT_TRUE(title);
    // The first character makes the draft dirty, which brings in the controls for unsaved edits.
    // This position shows whether they take their room from the title.
    const QPoint before = title->mapTo(&owner.root(), QPoint(0, 0));
    title->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(title, u"R"_s);
    // Lets the layout run; compared at once, the position could still be the old one even if the
    // field were about to move.
    pump();
    EXPECT_TRUE(owner.shows(addNoteText)) << "the heading stays";
    EXPECT_EQ(title->mapTo(&owner.root(), QPoint(0, 0)), before);
    EXPECT_EQ(QApplication::focusWidget(), title);
}

// A failure has to stay readable until the person acts. The automatic check comes first and must
// leave it alone; a refresh the person asks for then replaces it.
TEST_F(ItemsEveryday, FailuresAreDrawnAsFailuresAndOutlastTheAutomaticCheck) {
    Window &owner = atProjectItems();
    saveItem(owner, kindCredential, u"Router admin"_s, routerValue);
    owner.platform().auth.outcomes = {Outcome::fail};
    ASSERT_TRUE(owner.click(copyCredentialName));
    ASSERT_TRUE(owner.settle());
    // The cast gives null for a plain label, and the next line stops the test before failure() is
    // called on it.
    auto *status = qobject_cast<StatusLabel *>(owner.status());
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->failure());
    EXPECT_EQ(status->text(), ownerAuthUnavailableText);
    EXPECT_EQ(status->accessibleDescription(), failureDescription);
    // The expected colour is worked out from the label's own palette, so the same comparison holds
    // after the switch to the dark one below.
    EXPECT_EQ(status->palette().color(QPalette::WindowText), theme::failureText(status->palette()));

    // The automatic check writes its own caption beside Refresh and leaves the failure where it is.
    owner.root().session().tick();
    // The background check has a flag of its own, separate from busy(), which the end of this step
    // expects to be off.
    ASSERT_TRUE(spin([&] { return !owner.m().checking(); }));
    EXPECT_EQ(owner.m().message(), ownerAuthUnavailableText);
    EXPECT_TRUE(status->failure());
    auto *checked = owner.root().findChild<QLabel *>(u"lastCheck"_s);
    ASSERT_TRUE(checked && checked->isVisible());
    EXPECT_TRUE(checked->text().startsWith(checkedAtText));
    EXPECT_FALSE(owner.m().busy());
    shot(owner, u"failure-light"_s);
    QApplication::setPalette(darkPalette());
    pump();
    // A colour fixed when the failure was first drawn would still be the light theme's here; it
    // has to follow the change of palette.
    EXPECT_EQ(status->palette().color(QPalette::WindowText), theme::failureText(status->palette()));
    shot(owner, u"failure-dark"_s);
    // The palette belongs to the whole application and would otherwise colour the tests that run
    // after this one.
    QApplication::setPalette(QApplication::style()->standardPalette());
    pump();

    // The person's next action replaces it; an ordinary message is drawn as before.
    ASSERT_TRUE(owner.click(refreshText));
    ASSERT_TRUE(owner.settle());
    EXPECT_FALSE(status->failure());
    EXPECT_EQ(status->accessibleDescription(), statusDescription);
}

TEST_F(ItemsEveryday, AKeyThatIsNotOneIsRefusedBeforeAnything) {
    Window &owner = atProjectItems();
    // A credential at revision 2 from another issuer, set into the draft by hand, so that the
    // field for the sender's signing key is offered.
    const Asset received{QString(32, u'c'), kindCredential, QString(64, u'e'), 2};
    owner.m().clear();
    owner.m().draft().setSelectedItem(received);
    owner.m().draft().setKind(received.kind);
    pump();
    // A device ID where the sender's signing key belongs, pasted with spaces and a line end around it.
    auto *pasted = owner.find<QLineEdit>(pasteSigningText);
    ASSERT_TRUE(pasted);
    // Two spaces, the ID of 128 characters and a line end are put on the clipboard. The message
    // expected below speaks of 128, so the characters around the ID are not counted.
    QGuiApplication::clipboard()->setText(u"  "_s + owner.m().vault()->device() + u"\n"_s);
    pasted->setFocus(Qt::OtherFocusReason);
    pasted->paste();
    // Proves that the paste reached the model; with an empty key the refusal below could have
    // another cause.
    ASSERT_FALSE(owner.m().sharing().peerKey().isEmpty());
    // Confirmed beforehand, so that the length of the key is what is left to refuse.
    owner.m().sharing().setConfirmed(true);
    owner.platform().auth.reasons.clear();
    ASSERT_TRUE(owner.click(actionReceive));
    ASSERT_TRUE(owner.settle());
    EXPECT_EQ(owner.m().message(), u"This is as long as a device ID (128 characters); a signing key has 64."_s);
    EXPECT_TRUE(owner.m().failed());
    EXPECT_TRUE(owner.platform().auth.reasons.isEmpty()) << "refused before the owner is asked";
    shot(owner, u"refused-key"_s);
}

} // namespace
} // namespace tl::test
