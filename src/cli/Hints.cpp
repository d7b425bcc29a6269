// SPDX-License-Identifier: GPL-3.0-or-later
#include "Hints.h"

#include "model/Keys.h"
#include "model/Opening.h"
#include "work/Items.h"
#include "work/Sharing.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

namespace {

// Adds to a message the terminal's way of doing each step that the message words for the window. A
// fixed table pairs a sentence with its terminal wording, and withTerminalHints walks the table in
// order, inserting that wording straight after the sentence it finds. Matching is by exact text,
// so a table sentence has to read the same as in the message, translation included; a message with
// no known sentence comes back unchanged.
struct Hint {
    QString sentence;
    QString terminal;
};

// Built on the first call and kept, so its translations are those of the translator installed at
// that moment; a later change of language does not reach them. The sentences spelled out here must
// change together with the messages that contain them, or their hints silently stop appearing.
const QList<Hint> &hints() {
    static const QList<Hint> table = {
        {savedHereText, QCoreApplication::translate("Tessaloom", "tessaloom-cli backup PROJECT ITEM")},
        {noLocalCopyText,
         QCoreApplication::translate("Tessaloom", "tessaloom-cli receive PROJECT ITEM --from SIGNING-KEY --confirmed, "
                                                  "or tessaloom-cli restore PROJECT ITEM")},
        {QCoreApplication::translate("Tessaloom",
                                     "Ask your teammate to click Receive, then send again within 18 seconds."),
         QCoreApplication::translate("Tessaloom",
                                     "they run tessaloom-cli receive PROJECT ITEM --from SIGNING-KEY --confirmed")},
        {confirmRecipientText,
         QCoreApplication::translate("Tessaloom",
                                     "add --confirmed once you have checked the device ID with the recipient")},
        {verifySenderText, QCoreApplication::translate(
                               "Tessaloom", "add --confirmed once you have checked the signing key with the sender")},
        {loadNewestText, QCoreApplication::translate("Tessaloom", "leave out --revision, or give the newest one")},
        {publishFirstText,
         QCoreApplication::translate("Tessaloom", "tessaloom-cli publish PROJECT ITEM, then save again")},
        {keyUnavailable, QCoreApplication::translate("Tessaloom", "give the recovery key on standard input")},
        {useSavedKey,
         QCoreApplication::translate(
             "Tessaloom", "tessaloom-cli open PROJECT without --new-key, with your recovery key on standard input")},
        {chooseHowToOpen,
         QCoreApplication::translate(
             "Tessaloom", "tessaloom-cli open PROJECT, or tessaloom-cli open PROJECT --new-key on your first visit")},
        {QCoreApplication::translate("Tessaloom", "Refresh before retrying."),
         QCoreApplication::translate("Tessaloom", "run the command again")},
        {QCoreApplication::translate("Tessaloom", "Refresh to see the updated list."),
         QCoreApplication::translate("Tessaloom", "tessaloom-cli projects")},
        {QCoreApplication::translate("Tessaloom", "Refresh to check the member list."),
         QCoreApplication::translate("Tessaloom", "tessaloom-cli members PROJECT")},
    };
    return table;
}

} // namespace

// A text with two known sentences gets two hints, but a sentence that occurs twice gets one, at
// its first place. Untranslated, "Refresh before retrying." becomes "Refresh before retrying. (in
// the terminal: run the command again)".
QString withTerminalHints(const QString &text) {
    QString out = text;
    for (const Hint &hint : hints()) {
        // Searched in out, not in text: earlier insertions have shifted what follows them, so an
        // offset taken from text could land inside another sentence.
        const qsizetype at = out.indexOf(hint.sentence);
        if (at < 0)
            continue;
        out.insert(at + hint.sentence.size(),
                   QCoreApplication::translate("Tessaloom", " (in the terminal: ") + hint.terminal + u')');
    }
    return out;
}

} // namespace tl::cli
