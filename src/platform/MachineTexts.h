// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The texts that name this machine or its key store, in the words of the system the build is for: on a
// Linux desktop "this computer" and "the keyring" (the Secret Service's collection, which desktops show
// as a keyring). Each is written where it is defined exactly as it is shown, in MachineTextsLinux.cpp,
// which platform/CMakeLists.txt builds; a build for another system defines the same texts in that
// system's words in a file of its own. The model, the work layer, the screens and the terminal client
// all take these texts from here.

#include "vault/Text.h"

namespace tl {

// The model.
extern const Text notRememberedText;

// The work layer.
extern const Text savedHereText;
// A save that stopped between writing its revision here and announcing it (the process was killed, the
// announcement failed): the revision is the newest, but the project does not list it yet.
extern const Text publishFirstText;
extern const Text openKeySavedText;
extern const Text openKeyNotSavedText;
extern const Text openLocksText;
// Followed by the folder's path.
extern const Text unreadableFolderText;
extern const Text rememberKeyText;
extern const Text storeKeyReason;
extern const Text storedKeyText;

// The screens and the terminal client.
extern const Text onThisComputerText;
// "… for %1 day" and "… for %1 days".
extern const Text rememberDayText;
extern const Text rememberDaysText;
extern const Text privateComputerText;
extern const Text setUpComputerText;
extern const Text firstKeyText;
// %1: the project's name.
extern const Text keyOpensText;
extern const Text savedKeyFailedText;
extern const Text noSavedCopyText;
extern const Text useThisComputerText;
extern const Text rememberInKeyStoreText;
extern const Text keyStoreUnavailableText;
extern const Text localTitleText;
extern const Text lockingNoteText;
extern const Text anotherComputerText;
extern const Text draftBeforeSleepText;
extern const Text chooseExistingFolderText;

} // namespace tl
