// SPDX-License-Identifier: GPL-3.0-or-later
#include "Letters.h"

#include "Api.h"

namespace tl::service {
namespace {

constexpr const char *joinAction = "Join someone’s project with a key";
constexpr const char *terminalJoin = "tessaloom-cli join ";

} // namespace

std::string escapeHtml(const std::string &text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

Message invitationMessage(const Invitation &invitation) {
    const std::string role = invitation.contributor ? "Can contribute" : "Can view";
    const std::string until = formatTime(invitation.expires);
    Message message;
    message.to = invitation.to;
    message.subject = invitation.inviter + " invited you to \"" + invitation.project + "\" on Tessaloom";
    message.expires = invitation.expires;
    message.text = invitation.inviter + " invited you to the Tessaloom project \"" + invitation.project +
                   "\", with the role " + role + ".\n\n" + "To join, sign in to Tessaloom with this address (" +
                   invitation.to + "), choose \"" + joinAction + "\" and paste the key:\n\n" + invitationKeyLine +
                   invitation.key + "\n\n" + "Or, in a terminal:\n\n    " + terminalJoin + invitation.key + "\n\n" +
                   "The key works once, only for this address, until " + until + ".\n";
    message.html = "<!DOCTYPE html><html><body><p>" + escapeHtml(invitation.inviter) +
                   " invited you to the Tessaloom project <strong>" + escapeHtml(invitation.project) +
                   "</strong>, with the role " + role + ".</p><p>To join, sign in to Tessaloom with this address (" +
                   escapeHtml(invitation.to) + "), choose “" + joinAction + "” and paste the key:</p><p><code>" +
                   escapeHtml(invitation.key) + "</code></p><p>Or, in a terminal: <code>" + terminalJoin +
                   escapeHtml(invitation.key) + "</code></p><p>The key works once, only for this address, until " +
                   until + ".</p></body></html>\n";
    return message;
}

} // namespace tl::service
