// SPDX-License-Identifier: GPL-3.0-or-later
// Password reset by mail: the request answers the same for every address, and the mailed link's page sets a
// new password against a current authenticator code, then ends every session of the account.
#include "Html.h"
#include "Limits.h"
#include "PageSections.h"
#include "Sealing.h"
#include "Secrets.h"

namespace tl::service {
namespace {

// Serves both halves of a password reset. requestReset() takes a typed address, counts the request
// and, when an account exists, issues a link token and mails it. resetPage() shows the form behind
// that link or hands a posted form to setNewPassword(), which works in two write steps with the
// slow hashing between them; the second step checks again what the first one found. Both halves
// read the account through holder(), and answers are sent only after the step that prepared them
// has ended.
constexpr const char *authenticatorHelp = "tessaloom-service account authenticator EMAIL";

// What a reset needs to know of an account. totp stays empty unless ready is true, and lastStep is
// the newest time step already spent, so a code counts only when its step is greater.
struct Holder {
    std::int64_t id = 0;
    std::string totp;
    bool ready = false;
    std::int64_t lastStep = 0;
};

std::optional<Holder> holder(Visit &visit, const std::string &email) {
    auto row = query(visit.call().db(), "SELECT id, totp, totp_ready, last_step FROM accounts WHERE email = ?", email);
    if (!row.executeStep())
        return std::nullopt;
    Holder found{row.getColumn(0).getInt64(), {}, row.getColumn(2).getInt() != 0, row.getColumn(3).getInt64()};
    // A secret is opened only once set-up is complete, so callers must look at ready before they
    // match a code against totp.
    if (found.ready) {
        const auto secret =
            visit.call().backend.store.secrets().open(row.getColumn(1).getString(), totpBinding(found.id));
        // A secret that does not open is a fault of the key or the stored data, not of the
        // visitor, so it is not reported as a missing account. requestReset() comes through here
        // too and then stops before it issues a link.
        if (!secret)
            throw std::runtime_error("An authenticator secret does not open with the secrets key.");
        found.totp = *secret;
    }
    return found;
}

std::string lostAuthenticator() {
    return "<p class=\"secondary\">Lost your authenticator app? It cannot be reset here: ask your administrator, who "
           "sets up a new one with " +
           html::code(authenticatorHelp) + ".</p>\n";
}

// Used for the first view, with an empty state, and again after a refused post, with the errors in
// the state. The form posts back to the path of the same link, so the token in the path is carried
// along and checked anew.
std::string newPasswordPage(Visit &visit, const std::string &email, const FormState &state) {
    const std::string fields =
        html::field(
            {passwordField, "New password", "password", {}, "new-password", passwordHint, state.error(passwordField)}) +
        html::field({againField, "New password again", "password", {}, "new-password", {}, state.error(againField)}) +
        currentCodeField(state);
    const std::string main =
        "<h1>Choose a new password</h1>\n<p>For <strong>" + html::escape(email) + "</strong>.</p>\n" +
        html::paragraph("Setting it signs out every session and remembered computer of your account.") +
        (state.alert.empty() ? "" : html::alert(state.alert)) +
        html::form(std::string(accountPagePath) + resetLinkPath + html::escape(visit.pathToken()), visit.token(),
                   fields, "Set the new password") +
        lostAuthenticator();
    return html::page("Choose a new password", main);
}

std::string changedPage() {
    return html::page("Your password is changed",
                      "<h1>Your password is changed</h1>\n" +
                          html::paragraph("Every session and remembered computer of your account was signed out. "
                                          "Sign in again in the Tessaloom application with your new password.") +
                          "<p><a href=\"" + std::string(accountPagePath) + "\">Back to the account page</a></p>\n");
}

void setNewPassword(Visit &visit) {
    AccountLink link;
    std::optional<Holder> account;
    std::optional<std::int64_t> step;
    std::string page;
    // Checked under the write lock, so that a wrong code counts before anything else is tried.
    visit.call().step(Access::write, [&] {
        // A write step may run again from its start: nothing is kept from an undone run.
        page.clear();
        // Without this, a step matched in an undone run could survive into a run that never
        // reaches totpMatch(), for instance because the account is no longer ready.
        step.reset();
        visit.requireToken();
        link = requireLink(visit, LinkPurpose::reset);
        // Attempts are counted for the address stored with the link, not for anything typed into
        // the form.
        const Tried attempt = tried(visit.call(), resetScope, link.email);
        requireAllowed(visit.call(), attempt);
        account = holder(visit, link.email);
        if (!account)
            throw PageRefusal(status::notFound, "This link does not work any more",
                              "The account of this link does not exist any more.");
        // Password errors and the code are judged in the same pass, so a wrong code counts even
        // when the passwords are faulty too. A right code is not spent here: last_step changes
        // only in the second step, so it can be sent again with corrected passwords.
        FormState state;
        state.errors = passwordErrors(visit.field(passwordField), visit.field(againField), link.email);
        if (!account->ready) {
            state.alert = "This account’s authenticator is not set up yet, so its password cannot be reset here. "
                          "Ask your administrator.";
        } else {
            step = totpMatch(account->totp, typedCode(visit), visit.now());
            // With lastStep 33, a code of step 32 or 33 is refused although it matches, and one of
            // step 34 passes. This keeps a code from being used twice.
            if (!step || *step <= account->lastStep) {
                recordFailure(visit.call(), attempt);
                state.errors[codeField] = "This code does not match, or was used already. Type the code your "
                                          "app shows now.";
            }
        }
        // Later code dereferences step whenever page is empty, so failed() has to be true for a
        // state that holds only an alert as well as for one with field errors.
        if (state.failed())
            page = newPasswordPage(visit, link.email, state);
    });
    if (!page.empty())
        return visit.answer(status::unprocessable, page);
    // Argon2 is slow and memory-hungry by design, so it runs between the steps and does not hold
    // up other writers.
    const std::string hash = hashPassword(visit.field(passwordField));
    visit.call().step(Access::write, [&] {
        // Again under the lock: the link may have been used, or the code taken, meanwhile.
        link = requireLink(visit, LinkPurpose::reset);
        const auto now = holder(visit, link.email);
        // The id is compared as well as the address, so the password cannot land on another
        // account that has taken over the address. The step is compared with the fresh lastStep,
        // because another request may have spent the same code during the hashing.
        if (!now || now->id != account->id || *step <= now->lastStep)
            throw PageRefusal(status::conflict, "The password was not changed",
                              "The link or the code was used meanwhile. Ask for a new link.");
        Link &db = visit.call().db();
        // Password and last_step change in one statement, so the code is spent exactly when the
        // password is set.
        execute(db, "UPDATE accounts SET password = ?, last_step = ? WHERE id = ?", hash, *step, account->id);
        endAccountSessions(db, account->id);
        // Removing the links of this address is what makes the mailed link work only once.
        dropLinks(db, link.email);
        forgetFailures(visit.call(), tried(visit.call(), resetScope, link.email));
    });
    visit.answer(status::ok, changedPage());
}

} // namespace

// The form's target ends in the fragment that matches this section's id, so the browser comes back
// to this part of the page after a refused post.
std::string resetSection(const std::string &token, const FormState &state, std::int64_t lifetime) {
    return "<section id=\"reset\" aria-labelledby=\"reset-title\">\n<h2 id=\"reset-title\">Reset your "
           "password</h2>\n" +
           html::paragraph("Type the address of your account. A link to choose a new password is mailed to it; the "
                           "link works once, for " +
                           lifetimeText(lifetime) +
                           ". You will also need a current code from your authenticator app.") +
           (state.alert.empty() ? "" : html::alert(state.alert)) +
           html::form(std::string(accountPagePath) + "/reset#reset", token, emailAddressField(state, "email"),
                      "Send me a reset link", "reset") +
           lostAuthenticator() + "</section>\n";
}

void requestReset(Visit &visit) {
    visit.call().step(Access::read, [&] { visit.requireToken(); });
    const TypedAddress typed = typedAddress(visit);
    // A malformed address can be refused openly, since this is decided before any account is
    // looked up.
    if (!typed.error.empty()) {
        Overview refused;
        refused.reset.values[emailField] = visit.field(emailField);
        refused.reset.errors[emailField] = typed.error;
        return showOverview(visit, refused, status::unprocessable);
    }
    visit.call().step(Access::write, [&] {
        // Every request counts, whatever the address: mail is sent, and the answer must not tell them apart.
        const Tried attempt = tried(visit.call(), resetMailScope, typed.email);
        // Requests for mail are counted under their own scope, apart from the code attempts that
        // setNewPassword() counts under resetScope.
        requireAllowed(visit.call(), attempt);
        recordFailure(visit.call(), attempt);
        const auto account = holder(visit, typed.email);
        // Leaves only the step; the visitor still gets the same closing answer as for a known
        // address.
        if (!account)
            return;
        const std::int64_t lifetime = visit.options().resetLifetime;
        const std::string token = issueLink(visit.call().db(), LinkPurpose::reset, typed.email, visit.now(), lifetime);
        const std::string page = setting(visit.call().db(), accountPageSetting).value_or(std::string());
        sendMessage(visit.call(),
                    linkMessage(LinkPurpose::reset, typed.email, linkAddress(page, LinkPurpose::reset, token),
                                visit.now(), visit.now() + lifetime));
    });
    answerMailed(visit, "If an account exists, a link is on its way.",
                 "The link works once, for " + lifetimeText(visit.options().resetLifetime) +
                     ". If nothing arrives, check the address and ask again.");
}

void resetPage(Visit &visit) {
    if (visit.posted())
        return setNewPassword(visit);
    // Showing the form needs only a read step and does not use up the link. The page is assigned
    // whole, so a repeated run simply replaces it.
    std::string page;
    visit.call().step(Access::read,
                      [&] { page = newPasswordPage(visit, requireLink(visit, LinkPurpose::reset).email, {}); });
    visit.answer(status::ok, page);
}

} // namespace tl::service
