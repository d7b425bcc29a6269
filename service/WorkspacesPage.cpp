// SPDX-License-Identifier: GPL-3.0-or-later
// The page's "Your projects" section: the signed-in person's projects and the invitations waiting for them,
// behind the page's own sign-in (address, password and a current code in one form).
#include "Html.h"
#include "Limits.h"
#include "PageSections.h"
#include "Sealing.h"
#include "Secrets.h"

namespace tl::service {
namespace {

// Renders the projects section of the account page and handles its sign-in and sign-out posts. The
// section shows either the sign-in form or two tables read from the database, depending on whether
// the caller passes an account. Signing in takes a read step for the form token, a write step that
// opens an Attempt and loads the account's row, the password hash outside any step, and a second
// write step that checks the code and starts the session. What the person typed wrong travels in a
// FormState, which redraws the page; success ends in a redirect. Text from the database is escaped
// where it enters the HTML.
constexpr const char *wrongSignIn = "The address, the password or the code is wrong.";
constexpr const char *joinHelp = "To join, open Tessaloom, choose “Join someone’s project with a key” and paste the "
                                 "key from the invitation’s mail.";

// Ownership outranks the contributor flag, so an owner reads "Owner" whatever the membership row
// says. Invitations pass false for owner and can only give the other two texts.
std::string roleText(bool owner, bool contributor) {
    return owner ? "Owner" : contributor ? "Can contribute" : "Can view";
}

// Rows come from the members table, so a project is listed only if the account has a membership
// row, even for its owner. The owner is recognised by comparing the project's owner id (column 1)
// with the account's id; the column numbers below follow the order of the SELECT.
std::string projectsTable(Visit &visit, const Account &account) {
    auto rows = query(visit.call().db(),
                      "SELECT p.name, p.owner, p.active, m.contributor FROM members m JOIN projects p ON p.id = "
                      "m.project WHERE m.account = ? ORDER BY m.seq",
                      account.id);
    std::string body;
    while (rows.executeStep())
        body += "<tr><td>" + html::escape(rows.getColumn(0).getString()) + "</td><td>" +
                roleText(rows.getColumn(1).getInt64() == account.id, rows.getColumn(3).getInt() != 0) + "</td><td>" +
                (rows.getColumn(2).getInt() != 0 ? "Active" : "Paused") + "</td></tr>\n";
    // Each row adds text, so an empty body means that the query found nothing, and no table head
    // is drawn.
    if (body.empty())
        return html::paragraph("You are not in any project yet. Create one in the Tessaloom application, or join "
                               "one with an invitation’s key.");
    return "<table>\n<thead><tr><th scope=\"col\">Project</th><th scope=\"col\">Your role</th><th "
           "scope=\"col\">State</th></tr></thead>\n<tbody>\n" +
           body + "</tbody>\n</table>\n";
}

// Invitations are matched by mail address, not by account id. One is listed while it is unused and
// expires strictly later than now: with expires 1000 it shows at 999 and is gone at 1000. The NOT
// EXISTS part hides invitations to projects the account is already a member of.
std::string invitationsTable(Visit &visit, const Account &account) {
    auto rows = query(visit.call().db(),
                      "SELECT p.name, i.contributor, i.expires FROM invitations i JOIN projects p ON p.id = i.project "
                      "WHERE i.email = ? AND i.used = 0 AND i.expires > ? AND NOT EXISTS (SELECT 1 FROM members m "
                      "WHERE m.project = i.project AND m.account = ?) ORDER BY i.created",
                      account.email, visit.now(), account.id);
    std::string body;
    while (rows.executeStep())
        body += "<tr><td>" + html::escape(rows.getColumn(0).getString()) + "</td><td>" +
                roleText(false, rows.getColumn(1).getInt() != 0) + "</td><td>" +
                html::escape(formatTime(rows.getColumn(2).getInt64())) + "</td></tr>\n";
    if (body.empty())
        return html::paragraph("No invitations are waiting for you.");
    return "<table>\n<thead><tr><th scope=\"col\">Project</th><th scope=\"col\">Role</th><th scope=\"col\">Key works "
           "until</th></tr></thead>\n<tbody>\n" +
           body + "</tbody>\n</table>\n" + html::paragraph(joinHelp);
}

// The token goes into the form because pageSignIn requires it before it looks at the fields. An
// error in the state appears at its field, the alert above the whole form.
std::string signInForm(const std::string &token, const FormState &state) {
    const std::string fields =
        emailAddressField(state, "username") +
        html::field({passwordField, "Password", "password", {}, "current-password", {}, state.error(passwordField)}) +
        currentCodeField(state);
    return (state.alert.empty() ? "" : html::alert(state.alert)) +
           html::form(std::string(accountPagePath) + "/sign-in#workspaces", token, fields, "Sign in", "sign-in");
}

// What a sign-in needs of one account row. lastStep is the time step of the last code accepted on
// this page, and ready mirrors totp_ready, without which no code is accepted.
struct Candidate {
    Account account;
    std::string password;
    std::string totp; // sealed
    bool ready = false;
    std::int64_t lastStep = 0;
};

// Run once before the password hash and once after it, so that the second write step judges
// current data. The braces fill Account from the first three columns and the other members in
// declaration order: a change to the SELECT or to Candidate must keep both in line.
std::optional<Candidate> candidate(Visit &visit, const std::string &email) {
    auto row =
        query(visit.call().db(),
              "SELECT id, email, admin, password, totp, totp_ready, last_step FROM accounts WHERE email = ?", email);
    if (!row.executeStep())
        return std::nullopt;
    return Candidate{{row.getColumn(0).getInt64(), row.getColumn(1).getString(), row.getColumn(2).getInt() != 0},
                     row.getColumn(3).getString(),
                     row.getColumn(4).getString(),
                     row.getColumn(5).getInt() != 0,
                     row.getColumn(6).getInt64()};
}

// Redraws the whole page, not just the section, with the given state in its sign-in form.
void refuseSignIn(Visit &visit, FormState state) {
    Overview refused;
    refused.signIn = std::move(state);
    showOverview(visit, refused, status::unprocessable);
}

} // namespace

// The account decides between two shapes: without one the section holds the sign-in form, with one
// both tables and the sign-out form. FormState matters only in the first. The section's id is the
// target of the redirects below.
std::string workspacesSection(Visit &visit, const std::string &token, const std::optional<Account> &account,
                              const FormState &state) {
    std::string html = "<section id=\"workspaces\" aria-labelledby=\"workspaces-title\">\n<h2 "
                       "id=\"workspaces-title\">Your projects</h2>\n";
    if (!account)
        return html +
               html::paragraph("You are not signed in on this page. Sign in here to see your projects and the "
                               "invitations waiting for you. This page keeps its own sign-in: it does not sign you "
                               "in to the application, nor does the application sign you in here.") +
               signInForm(token, state) + "</section>\n";
    return html + "<p>Signed in on this page as <strong>" + html::escape(account->email) +
           "</strong>.</p>\n<h3>Projects you are in</h3>\n" + projectsTable(visit, *account) +
           "<h3>Invitations waiting for you</h3>\n" + invitationsTable(visit, *account) +
           html::paragraph("Projects are created, opened and shared in the Tessaloom application.") +
           "<form method=\"post\" action=\"" + std::string(accountPagePath) +
           "/sign-out\">\n<input type=\"hidden\" name=\"" + formTokenField + "\" value=\"" + html::escape(token) +
           "\">\n<button class=\"quiet\" type=\"submit\">Sign out of this page</button>\n</form>\n</section>\n";
}

void pageSignIn(Visit &visit) {
    visit.call().step(Access::read, [&] { visit.requireToken(); });
    const TypedAddress typed = typedAddress(visit);
    const std::string password = visit.field(passwordField);
    const std::string code = typedCode(visit);
    FormState state;
    // Only the address is put back into the form; the password and the code have to be typed
    // again.
    state.values[emailField] = visit.field(emailField);
    if (!typed.error.empty())
        state.errors[emailField] = typed.error;
    if (password.empty())
        state.errors[passwordField] = "Type your password.";
    if (code.empty())
        state.errors[codeField] = "Type the code your authenticator app shows now.";
    // The checks above gather their errors first, so the person sees them together. This return
    // comes before the Attempt is made, so an incomplete form never reaches the hash.
    if (state.failed())
        return refuseSignIn(visit, state);
    // Both outlive the first write step, since the hash and the second step need them. Assigning
    // and emplacing replace what an earlier run of the step left behind.
    std::optional<Candidate> found;
    std::optional<Attempt> attempt;
    visit.call().step(Access::write, [&] {
        attempt.emplace(visit.call(), tried(visit.call(), signInScope, typed.email));
        found = candidate(visit, typed.email);
    });
    // The slow hash runs outside any step; an unknown address takes as long.
    const auto checked = visit.call().backend.checkPassword(found ? &found->password : nullptr, password);
    // An empty result means that the password was not judged at all, which differs from a false
    // one; the attempt is therefore not settled either way.
    if (!checked)
        throw PageRefusal(status::unavailable, "Too many sign-ins at once", "Try again in a moment.");
    bool signedIn = false;
    visit.call().step(Access::write, [&] {
        signedIn = false; // a write step may run again from its start
        // The attempt is settled on the password alone, before the code is looked at. Testing
        // found as well keeps an unknown address from ever counting as a success.
        attempt->settle(*checked && found);
        if (!*checked || !found)
            return;
        // The row is read again because it may have changed while the hash ran. The id must match
        // too: an address removed and registered anew meanwhile belongs to another account.
        const auto now = candidate(visit, typed.email);
        if (!now || !now->ready || now->account.id != found->account.id)
            return;
        const auto secret = visit.call().backend.store.secrets().open(now->totp, totpBinding(now->account.id));
        // The person typed nothing wrong here, so this is raised as an error and not shown as a
        // refused sign-in.
        if (!secret)
            throw std::runtime_error("An authenticator secret does not open with the secrets key.");
        const auto step = totpMatch(*secret, code, visit.now());
        // Each step's code works once. With lastStep 100, a code of step 100 is refused although
        // it matches, and one of step 101 is accepted and stored. The password was right at this
        // point, so the failure has to be recorded separately.
        if (!step || *step <= now->lastStep) {
            recordFailure(visit.call(), tried(visit.call(), signInScope, typed.email));
            return;
        }
        forgetFailures(visit.call(), tried(visit.call(), signInScope, typed.email));
        // Storing the step and starting the session belong to the same write step, so a second
        // sign-in with this code finds the step already used.
        execute(visit.call().db(), "UPDATE accounts SET last_step = ? WHERE id = ?", *step, now->account.id);
        visit.startPageSession(now->account);
        signedIn = true;
    });
    // One text covers an unknown address, a wrong password, an authenticator not set up and a
    // wrong or used code, so the answer does not tell which it was.
    if (!signedIn) {
        state.alert = wrongSignIn;
        return refuseSignIn(visit, state);
    }
    visit.redirect(std::string(accountPagePath) + "#workspaces");
}

// The token is required in the same step and before the session ends, so the order of the two
// calls matters.
void pageSignOut(Visit &visit) {
    visit.call().step(Access::write, [&] {
        visit.requireToken();
        visit.endPageSession();
    });
    visit.redirect(std::string(accountPagePath) + "#workspaces");
}

} // namespace tl::service
