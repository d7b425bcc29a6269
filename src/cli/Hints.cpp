// SPDX-License-Identifier: GPL-3.0-or-later
#include "Hints.h"

#include "model/Keys.h"
#include "model/Opening.h"
#include "work/Items.h"
#include "work/Sharing.h"

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

namespace {

struct Hint {
    QString sentence;
    QString terminal;
};

const QList<Hint> &hints() {
    static const QList<Hint> table = {
        {savedOnMacText, u"tessaloom-cli backup PROJECT ITEM"_s},
        {noLocalCopyText,
         u"tessaloom-cli receive PROJECT ITEM --from SIGNING-KEY --confirmed, or tessaloom-cli restore PROJECT ITEM"_s},
        {u"Ask your teammate to click Receive, then send again within 18 seconds."_s,
         u"they run tessaloom-cli receive PROJECT ITEM --from SIGNING-KEY --confirmed"_s},
        {confirmRecipientText, u"add --confirmed once you have checked the device ID with the recipient"_s},
        {verifySenderText, u"add --confirmed once you have checked the signing key with the sender"_s},
        {loadNewestText, u"leave out --revision, or give the newest one"_s},
        {publishFirstText, u"tessaloom-cli publish PROJECT ITEM, then save again"_s},
        {keyUnavailable, u"give the recovery key on standard input"_s},
        {useSavedKey, u"tessaloom-cli open PROJECT without --new-key, with your recovery key on standard input"_s},
        {chooseHowToOpen, u"tessaloom-cli open PROJECT, or tessaloom-cli open PROJECT --new-key on your first visit"_s},
        {u"Refresh before retrying."_s, u"run the command again"_s},
        {u"Refresh to see the updated list."_s, u"tessaloom-cli projects"_s},
        {u"Refresh to check the member list."_s, u"tessaloom-cli members PROJECT"_s},
    };
    return table;
}

} // namespace

QString withTerminalHints(const QString &text) {
    QString out = text;
    for (const Hint &hint : hints()) {
        const qsizetype at = out.indexOf(hint.sentence);
        if (at < 0)
            continue;
        out.insert(at + hint.sentence.size(), u" (in the terminal: "_s + hint.terminal + u')');
    }
    return out;
}

} // namespace tl::cli
