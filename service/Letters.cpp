// SPDX-License-Identifier: GPL-3.0-or-later
#include "Letters.h"

#include "Api.h"
#include "Html.h"

namespace tl::service {
namespace {

// Writes the invitation message, giving the same facts as plain text and as HTML. The names of the
// menu entry and the terminal command are constants shared by both bodies, so the two stay in
// step.
constexpr const char *joinAction = "Join someone’s project with a key";
constexpr const char *terminalJoin = "tessaloom-cli join ";

} // namespace

Message invitationMessage(const Invitation &invitation) {
    // Both wordings are fixed here, which is why the role enters the HTML without escaping.
    const std::string role = invitation.contributor ? "Can contribute" : "Can view";
    const std::string until = formatTime(invitation.expires);
    Message message;
    message.to = invitation.to;
    message.subject = invitation.inviter + " invited you to \"" + invitation.project + "\" on Tessaloom";
    message.expires = invitation.expires;
    // Plain text takes the values as they are; escaping here would show references such as &amp;
    // to the reader. The key follows invitationKeyLine on the same line.
    message.text = invitation.inviter + " invited you to the Tessaloom project \"" + invitation.project +
                   "\", with the role " + role + ".\n\n" + "To join, sign in to Tessaloom with this address (" +
                   invitation.to + "), choose \"" + joinAction + "\" and paste the key:\n\n" + invitationKeyLine +
                   invitation.key + "\n\n" + "Or, in a terminal:\n\n    " + terminalJoin + invitation.key + "\n\n" +
                   "The key works once, only for this address, until " + until + ".\n";
    // The inviter, project, address and key come from the invitation, so each is escaped here. A
    // change to the wording above has to be repeated in this body.
    message.html = "<!DOCTYPE html><html><body><p>" + html::escape(invitation.inviter) +
                   " invited you to the Tessaloom project <strong>" + html::escape(invitation.project) +
                   "</strong>, with the role " + role + ".</p><p>To join, sign in to Tessaloom with this address (" +
                   html::escape(invitation.to) + "), choose “" + joinAction + "” and paste the key:</p><p><code>" +
                   html::escape(invitation.key) + "</code></p><p>Or, in a terminal: <code>" + terminalJoin +
                   html::escape(invitation.key) + "</code></p><p>The key works once, only for this address, until " +
                   until + ".</p></body></html>\n";
    return message;
}

} // namespace tl::service
