// SPDX-License-Identifier: GPL-3.0-or-later
// The texts that name this machine or its key store, in a Linux desktop's words.

#include "platform/MachineTexts.h"

namespace tl {

// The extern declarations in the included header give these const objects external linkage;
// without them each would be private to this file and its users elsewhere would not link.
// QT_TRANSLATE_NOOP only marks a literal for extraction and leaves the source string in place, so
// a lookup needs the same context, and rewording a text here detaches its existing translations.
const Text notRememberedText{
    QT_TRANSLATE_NOOP("Tessaloom", "Couldn’t remember this computer. Sign in again next time.")};

const Text savedHereText{QT_TRANSLATE_NOOP(
    "Tessaloom", "Saved on this computer. Choose Back up to keep an online copy if your project allows it.")};
const Text openKeySavedText{QT_TRANSLATE_NOOP("Tessaloom", "Project open. Your key is saved on this computer.")};
// The project is open in this case too; only storing the key failed, so the text names the
// recovery key as the way in next time.
const Text openKeyNotSavedText{QT_TRANSLATE_NOOP(
    "Tessaloom", "Project open. The keyring couldn’t save your key. Use your saved recovery key next time.")};
const Text openLocksText{QT_TRANSLATE_NOOP("Tessaloom", "Project open. It locks when your computer sleeps.")};
// Ends in a colon and a space because the folder's path follows directly; a translation has to
// keep that ending.
const Text unreadableFolderText{
    QT_TRANSLATE_NOOP("Tessaloom", "The project’s folder on this computer can’t be read: ")};
const Text rememberKeyText{QT_TRANSLATE_NOOP("Tessaloom", "Remember my personal key in the keyring")};
// The adjacent literals join into one source string, so the space that ends a piece is what keeps
// “never” and “announced” apart.
const Text publishFirstText{QT_TRANSLATE_NOOP("Tessaloom", "This revision is saved on this computer but was never "
                                                           "announced. Discard edits, open the item again and choose "
                                                           "Publish update, then edit it.")};
// OwnerAuthPolkit::actionFor compares a reason word for word with its table, as written or
// translated. This text must stay equal to the row that leads to com.tessaloom.store-project-key;
// with one character changed, the reason falls through to generalAction.
const Text storeKeyReason{QT_TRANSLATE_NOOP("Tessaloom", "Store this project key on your computer")};
const Text storedKeyText{QT_TRANSLATE_NOOP("Tessaloom", "Stored on this computer.")};

const Text onThisComputerText{QT_TRANSLATE_NOOP("Tessaloom", "On this computer")};
// Singular and plural are separate texts because %1 is a plain placeholder: 1 reads “for 1 day”
// here, 30 reads “for 30 days” in the next.
const Text rememberDayText{QT_TRANSLATE_NOOP("Tessaloom", "Remember this computer for %1 day")};
const Text rememberDaysText{QT_TRANSLATE_NOOP("Tessaloom", "Remember this computer for %1 days")};
const Text privateComputerText{QT_TRANSLATE_NOOP("Tessaloom", "Only choose this on a private computer.")};
const Text setUpComputerText{QT_TRANSLATE_NOOP("Tessaloom", "Set up this computer")};
const Text firstKeyText{
    QT_TRANSLATE_NOOP("Tessaloom", "Each person has their own recovery key. If this is your first time here, "
                                   "create yours now. You’ll need it to open this project on another computer.")};
const Text keyOpensText{QT_TRANSLATE_NOOP("Tessaloom",
                                          "This secret key opens your project if you switch computers or lose access "
                                          "to this one. Copy it somewhere safe and label it “%1”.")};
const Text savedKeyFailedText{
    QT_TRANSLATE_NOOP("Tessaloom", "This computer couldn’t open your saved key. Try again or use your recovery key.")};
const Text noSavedCopyText{QT_TRANSLATE_NOOP(
    "Tessaloom", "This computer has no saved copy to check against. Confirm the key before continuing.")};
const Text useThisComputerText{QT_TRANSLATE_NOOP("Tessaloom", "Use this computer instead")};
const Text rememberInKeyStoreText{QT_TRANSLATE_NOOP("Tessaloom", "Remember on this computer using the keyring")};
const Text keyStoreUnavailableText{QT_TRANSLATE_NOOP(
    "Tessaloom", "The keyring is unavailable. You’ll need your saved key each time you open this project.")};
const Text localTitleText{QT_TRANSLATE_NOOP("Tessaloom", "Title on this computer")};
const Text lockingNoteText{QT_TRANSLATE_NOOP(
    "Tessaloom",
    "Save before locking. Unpublished edits will be cleared when this computer sleeps or your session ends.")};
const Text anotherComputerText{
    QT_TRANSLATE_NOOP("Tessaloom", "Next, save your recovery key so you can open this project on another computer.")};
const Text draftBeforeSleepText{QT_TRANSLATE_NOOP("Tessaloom", "Save your draft before this computer sleeps.")};
const Text chooseExistingFolderText{QT_TRANSLATE_NOOP(
    "Tessaloom", "Open project files to choose an existing folder on this computer or work with shared files.")};

} // namespace tl
